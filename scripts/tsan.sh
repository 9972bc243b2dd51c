#!/usr/bin/env bash
# Builds the core, shell and platform tests with ThreadSanitizer into build-tsan/
# and runs them (the position queue and the sound output threads).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
cmake -S . -B build-tsan -G Ninja -DTARLO_TSAN=ON -DTARLO_BUILD_BENCH=OFF "$@"
cmake --build build-tsan --parallel "$(jobs)" --target core_tests shell_tests platform_tests
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/scripts/tsan.supp"
./build-tsan/core_tests
./build-tsan/shell_tests
./build-tsan/platform_tests
