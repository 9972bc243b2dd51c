#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), then configures
# and builds everything into build/. Extra arguments go to the CMake configure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

packages=(build-essential cmake ninja-build pkg-config
          libfreetype-dev fonts-dejavu-core lib3ds-dev
          libsdl2-dev libopenmpt-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          desktop-file-utils xdotool
          libpixman-1-dev xvfb xauth openbox x11-apps x11-utils
          time python3 ffmpeg
          pulseaudio pulseaudio-utils python3-numpy
          clang libclang-rt-dev)
install_packages setup.sh "${packages[@]}"

build_dir="${TARLO_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" --parallel "$(jobs)"
