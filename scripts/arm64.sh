#!/usr/bin/env bash
# Cross-builds the project for 64-bit ARM into build-arm64/ and runs the test
# suite there through qemu's user-mode emulator. With --golden it then
# captures the whole show at 4 fps at the plain level (the only one ARM has)
# from the x86 build's data and checks it against the golden hashes: the
# plain level must give the same pictures on both processor families (three
# frames of entries 7 and 10 still differ by a few pixels).
#
# Installs what it needs on Debian 12 when missing (as root or through sudo):
# the cross toolchain, qemu-user-static and the :arm64 development packages.
# The benchmarks are not built. Other arguments go to ctest (e.g. -R Routines).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs() { local n; n=$(nproc); echo $(( n < 8 ? n : 8 )); }
golden=0
args=()
for a in "$@"; do
  if [ "$a" = --golden ]; then golden=1; else args+=("$a"); fi
done

arm_packages=(libsdl2-dev:arm64 libopenmpt-dev:arm64 libpng-dev:arm64 libjpeg62-turbo-dev:arm64
              zlib1g-dev:arm64 libfreetype-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64)
packages=(crossbuild-essential-arm64 qemu-user-static "${arm_packages[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "arm64.sh: missing packages: ${missing[*]} (run as root once)" >&2; exit 1; }
    sudo="sudo"
  fi
  dpkg --print-foreign-architectures | grep -qx arm64 || $sudo dpkg --add-architecture arm64
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=scripts/arm64-toolchain.cmake -DTARLO_BUILD_BENCH=OFF
cmake --build build-arm64 --parallel "$(jobs)"

emulator="qemu-aarch64-static -L /"  # as in scripts/arm64-toolchain.cmake
# Left out where no binfmt handler lets the host start ARM programs: the
# tests that start programs themselves (tools, death tests, scripts, the X
# display, the tools' command lines, tarlo-play's exit codes, the live keys)
# and, since user-mode emulation makes them crawl past their time limits, the
# ones with sound, producer or death-test threads (every module load also
# starts the search of its row map on a thread of its own).
skip=()
[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] ||
  skip=(-E '^((capture|show|install|sdl_display|pump_or_exit|SoundLibrary|DummyDrivers|BadInput|PackTool|SceneTool|ProcessEntryDeathTest|SyncQueue|Startup|CommandLine|LiveKeys|Cases/PlayExit|Outputs/ShortModule|SoundSeek|MusicFade|Music|ShowEnd|SampleRing|FatalDeathTest)\.|Xm/RealModule\.OfflineSync)')
(cd build-arm64 && ctest --output-on-failure --parallel "$(jobs)" --timeout 300 "${skip[@]}" ${args[@]+"${args[@]}"})
echo "arm64: build and tests passed"

if [ "$golden" = 1 ]; then
  # The x86 build provides the reference data.
  [ -f build/data/tarlo.dat ] || ./scripts/setup.sh
  TARLO_RUN="$emulator" TARLO_GOLDEN_LEVELS=plain \
    tests/shell_startup/golden_frames_test.sh build-arm64/tarlo-capture build/data build-arm64/golden \
    tests/shell_startup/golden_frames.txt
fi
