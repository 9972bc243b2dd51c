#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each briefly over its
# seeds through CTest, so that the targets keep working: 30 seconds each, or
# TARLO_FUZZ_SECONDS (CI gives less on few cores). Longer sessions:
#   ./build-fuzz/fuzz_png -max_total_time=600 NEW_DIR fuzz/resources/corpus/png build-fuzz/fuzz-seeds/png
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
build_dir="${TARLO_FUZZ_BUILD_DIR:-build-fuzz}"
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ missing (apt-get install clang)" >&2; exit 1; }

export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DTARLO_BUILD_FUZZ=ON -DTARLO_SANITIZE=ON \
  -DTARLO_BUILD_BENCH=OFF -DTARLO_FUZZ_SECONDS="${TARLO_FUZZ_SECONDS:-30}" "$@"
targets=$(ninja -C "$build_dir" -t targets all | sed -n 's/^\(fuzz_[a-z0-9_]*\): CXX_EXECUTABLE.*/\1/p')
cmake --build "$build_dir" --parallel "$(jobs)" --target $targets tarlo_fuzz_seeds
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(jobs)" -R '^fuzz_'
