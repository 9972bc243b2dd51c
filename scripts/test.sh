#!/usr/bin/env bash
# Runs the whole test suite of build/ through CTest. Build first with setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# At most eight parallel jobs: the build machine is often shared.
jobs() { local n; n=$(nproc); echo $(( n < 8 ? n : 8 )); }
build_dir="${TARLO_BUILD_DIR:-build}"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(jobs)" --timeout 600
