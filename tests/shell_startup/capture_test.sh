#!/usr/bin/env bash
# The whole show at 4 frames per second, twice with the same seed: every entry
# starts and stops in order, the show ends at order 0x32 with exit code 0, and
# both runs give the same frames.
set -euo pipefail
capture=$1 data=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$data/tarlo.dat" ] && [ -f "$data/7davora2.xm" ] || fail "generated data missing in $data"
rm -rf "$work"; mkdir -p "$work"

for run in 1 2; do
  "$capture" --data "$data" --fps 4 --seed 7 --frames "$work/frames$run" --quiet > "$work/log$run" \
    || fail "run $run exited with $?"
done

expected=""
for i in $(seq 1 14); do expected+="start $i"$'\n'"stop $i"$'\n'; done
got=$(grep -E '^(start|stop) ' "$work/log1" | cut -d' ' -f1,2)
[ "$got"$'\n' = "$expected" ] || fail "entries not started and stopped in order:"$'\n'"$got"
# Each entry starts no earlier than the one before stopped... at the same event.
awk '/^(start|stop) /{ if ($3 + 0 < last - 0.5) bad = 1; last = $3 } END { exit bad }' "$work/log1" \
  || fail "entry times go backwards"
grep -qE '^last stop at 32[0-9a-f]{2}$' "$work/log1" || fail "show did not end at order 0x32: $(grep 'last stop' "$work/log1")"

diff -q "$work/log1" "$work/log2" >/dev/null || fail "the two runs logged differently"
for run in 1 2; do
  (cd "$work/frames$run" && find . -name 'frame*.png' | sort | xargs -r sha256sum) > "$work/sums$run"
done
cmp -s "$work/sums1" "$work/sums2" || fail "the two runs gave different frames"
echo "capture checks passed: $(wc -l < "$work/sums1") frames"
