#!/usr/bin/env bash
# Runs the whole test suite of build/ through CTest. Build first with setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${TARLO_BUILD_DIR:-build}"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600
