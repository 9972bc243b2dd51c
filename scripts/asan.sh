#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs it, then captures the whole show at 60 frames per
# second under the sanitizers. Any sanitizer report fails the run.
#   scripts/asan.sh [--tests | --capture] [CMAKE_ARGS...]
# --tests: only the build and the suite; --capture: only the capture (of an
# existing build; CI runs it beside another step, as it draws on one core).
# Other arguments go to the CMake configure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
build_dir="${TARLO_ASAN_BUILD_DIR:-build-asan}"
tests=1 capture=1
case "${1:-}" in
  --tests) capture=0; shift ;;
  --capture) tests=0; shift ;;
esac

# The build runs the data generator, which is sanitized too.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
if [ $tests -eq 1 ]; then
  cmake -S . -B "$build_dir" -G Ninja -DTARLO_SANITIZE=ON -DTARLO_BUILD_BENCH=OFF "$@"
  cmake --build "$build_dir" --parallel "$(jobs)"
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$(jobs)" --timeout 900
fi
[ $capture -eq 1 ] || exit 0

# The long run: every frame of the show, no files written.
log="$build_dir/capture60.log"
if ! "$build_dir/tarlo-capture" --data "$build_dir/data" --fps 60 --seed 1 --quiet > "$log" 2>&1; then
  echo "FAIL: the show at 60 fps under the sanitizers:" >&2
  tail -n 60 "$log" >&2
  exit 1
fi
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"; then
  echo "FAIL: sanitizer report in the 60 fps capture:" >&2
  grep -E -A20 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log" | head -n 60 >&2
  exit 1
fi
echo "60 fps capture under the sanitizers: $(grep -c '^stop ' "$log") entries, no report"
