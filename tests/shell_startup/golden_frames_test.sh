#!/usr/bin/env bash
# The whole show at 4 frames per second with seed 1 at every routine level the
# processor runs: the frames' combined hash must be the checked-in one of
# that level. A changed pixel anywhere in the show fails its level's line.
# With TARLO_GOLDEN_UPDATE=1 the hashes file is rewritten instead (after a
# deliberate change of the pictures or of the generated data).
# TARLO_GOLDEN_LEVELS lists the levels to check instead of asking the
# processor; TARLO_RUN is put before the program (an emulator).
set -euo pipefail
capture=$1 data=$2 work=$3 golden=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$data/tarlo.dat" ] && [ -f "$data/7davora2.xm" ] || fail "generated data missing in $data"
rm -rf "$work"; mkdir -p "$work"

levels=(plain)
if [ -n "${TARLO_GOLDEN_LEVELS:-}" ]; then
  read -r -a levels <<< "$TARLO_GOLDEN_LEVELS"
elif [ "$(uname -m)" = x86_64 ]; then
  flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
  levels+=(sse2)
  [[ " $flags " == *" ssse3 "* ]] && levels+=(ssse3)
  [[ " $flags " == *" ssse3 "* && " $flags " == *" avx2 "* ]] && levels+=(avx2)
fi

status=0
: > "$work/hashes"
for level in "${levels[@]}"; do
  ${TARLO_RUN:-} "$capture" --simd="$level" --data "$data" --fps 4 --seed 1 --frames "$work/$level" --quiet > "$work/$level.log" \
    || fail "capture at $level exited with $?"
  got=$(cd "$work/$level" && sha256sum frame*.png | sha256sum | cut -d' ' -f1)
  frames=$(find "$work/$level" -name 'frame*.png' | wc -l)
  echo "$level $got" >> "$work/hashes"
  want=$(awk -v l="$level" '$1 == l { print $2 }' "$golden")
  if [ "$got" = "$want" ]; then
    echo "$level: $frames frames as checked in"
  else
    echo "MISMATCH at $level: $frames frames hash to $got, checked in: ${want:-none} (frames kept in $work/$level)" >&2
    status=1
    continue
  fi
  rm -rf "${work:?}/$level"
done
if [ "${TARLO_GOLDEN_UPDATE:-0}" = 1 ]; then
  # Levels this processor cannot run keep their lines.
  awk 'NR == FNR { seen[$1] = 1; print; next } !($1 in seen)' "$work/hashes" "$golden" | sort -k1,1 > "$work/new"
  cp "$work/new" "$golden"
  echo "rewrote $golden"
  exit 0
fi
exit $status
