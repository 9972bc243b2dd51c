#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), then configures
# and builds everything into build/. Extra arguments go to the CMake configure.
set -euo pipefail
cd "$(dirname "$0")/.."
# At most eight parallel jobs: the build machine is often shared.
jobs() { local n; n=$(nproc); echo $(( n < 8 ? n : 8 )); }

packages=(build-essential cmake ninja-build pkg-config
          libfreetype-dev fonts-dejavu-core lib3ds-dev
          libsdl2-dev libopenmpt-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          desktop-file-utils xdotool
          libpixman-1-dev xvfb xauth openbox x11-apps x11-utils
          time python3 ffmpeg
          pulseaudio pulseaudio-utils python3-numpy
          clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup.sh: these packages are missing: ${missing[*]}" >&2
      echo "Run this script as root once (or install sudo) to install them." >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

build_dir="${TARLO_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" --parallel "$(jobs)"
