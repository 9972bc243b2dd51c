#!/usr/bin/env bash
# run_brief.sh FUZZER FOUND_DIR SECONDS MAX_LEN [-FLAG | SEED_DIR]...: one
# brief fuzzing run for CTest. New inputs go to FOUND_DIR; seed folders that are
# absent (the shared test data on another machine) are left out; arguments
# starting with "-" go to the fuzzer as they are.
set -euo pipefail
fuzzer=$1 found=$2 seconds=$3 max_len=$4
shift 4
mkdir -p "$found"
flags=() seeds=()
for a in "$@"; do
  case "$a" in
    -*) flags+=("$a") ;;
    *) [ -d "$a" ] && seeds+=("$a") ;;
  esac
done
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")/.." && pwd)/scripts/lsan.supp}"
exec "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "${flags[@]}" "$found" "${seeds[@]}"
