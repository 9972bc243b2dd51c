#!/usr/bin/env bash
# Runs the whole test suite of build/ through CTest. Build first with setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
build_dir="${TARLO_BUILD_DIR:-build}"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(jobs)" --timeout 600
