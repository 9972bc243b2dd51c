#!/usr/bin/env bash
# Cross-builds the project for 64-bit ARM into build-arm64/ and runs the test
# suite there through qemu's user-mode emulator, then captures the whole show
# at 4 fps at the plain level (the only one ARM has) and checks it against
# the x86 golden hashes: the plain level gives the same pictures on both
# processor families. The data is the ARM build's own, generated under the
# emulator: the same bytes as the x86 build's, or the check fails. About a
# minute of the step's time on two cores; --no-golden leaves it out.
#
# Installs what it needs on Debian 12 when missing (as root or through sudo):
# the cross toolchain, qemu-user-static and the :arm64 development packages.
# The benchmarks are not built. Other arguments go to ctest (e.g. -R Routines).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
golden=1
args=()
for a in "$@"; do
  if [ "$a" = --no-golden ]; then golden=0; else args+=("$a"); fi
done

arm_packages=(libsdl2-dev:arm64 libopenmpt-dev:arm64 libpng-dev:arm64 libjpeg62-turbo-dev:arm64
              zlib1g-dev:arm64 libfreetype-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64)
packages=(crossbuild-essential-arm64 qemu-user-static "${arm_packages[@]}")
install_packages arm64.sh "${packages[@]}"

cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=scripts/arm64-toolchain.cmake -DTARLO_BUILD_BENCH=OFF
cmake --build build-arm64 --parallel "$(jobs)"

emulator="qemu-aarch64-static -L /"  # as in scripts/arm64-toolchain.cmake
# Left out where no binfmt handler lets the host start ARM programs: the
# tests that start programs themselves (the tools and their command lines,
# the show under the X display, tarlo-play's exit codes, the death tests that
# start the test program again) and the one that times a wait against the
# wall clock, which the emulator's pace upsets.
skip=()
[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] ||
  skip=(-E '^((capture|show|PackTool|SceneTool|CommandLine|Cases/PlayExit|LiveKeys|Startup)\.|sdl_display\.finds_activates|MusicFade\.WaitsWithoutSpinning)')
(cd build-arm64 && ctest --output-on-failure --parallel "$(jobs)" --timeout 300 "${skip[@]}" ${args[@]+"${args[@]}"})
echo "arm64: build and tests passed"

if [ "$golden" = 1 ]; then
  TARLO_RUN="$emulator" TARLO_GOLDEN_LEVELS=plain \
    tests/shell_startup/golden_frames_test.sh build-arm64/tarlo-capture build-arm64/data build-arm64/golden \
    tests/shell_startup/golden_frames.txt
fi
