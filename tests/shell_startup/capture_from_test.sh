#!/usr/bin/env bash
# Starting anywhere: the whole show captured once at 4 frames per second, then
# for every entry a capture started with --from at the middle of its span.
# It must report the same entry running and give the same frames as the
# uninterrupted capture at those times, byte for byte, for every effect drawn
# from the music events and the time alone. Three are not: the hive flight
# integrates its flight frame by frame (so it depends on the frame rate, and
# a start has no frames before it), the flare sphere draws random flares per
# frame, and the tube strips draw over the previous frame, whose traces fade
# within a second: there only the running entry is checked, and for the
# strips the last frame. Then a start given as a music position lands on
# that entry's start, and starts past the end are refused.
set -euo pipefail
capture=$1 data=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$data/tarlo.dat" ] && [ -f "$data/7davora2.xm" ] || fail "generated data missing in $data"
rm -rf "$work"; mkdir -p "$work"
fps=4
not_from_time=" 3 13 "   # hive flight, flare sphere
over_last_frame=" 2 "    # tube strips

"$capture" --data "$data" --fps $fps --seed 7 --frames "$work/full" --quiet > "$work/full.log" \
  || fail "uninterrupted capture exited with $?"
first=$(awk '/^first frame at /{print $4}' "$work/full.log")
[ -n "$first" ] || fail "no first frame time in the log"

# Frame number of the uninterrupted capture at show time $1 (frames are 1/fps apart).
frame_at() { awk -v t="$1" -v f="$first" -v r=$fps 'BEGIN { printf "%06d", (t - f) * r + 1.5 }'; }

checked=0 equal=0
for i in $(seq 1 14); do
  start=$(awk -v i=$i '$1=="start" && $2==i {print $3}' "$work/full.log")
  stop=$(awk -v i=$i '$1=="stop" && $2==i {print $3}' "$work/full.log")
  mid=$(awk -v a="$start" -v b="$stop" -v r=$fps 'BEGIN { printf "%.2f", int((a + b) / 2 * r) / r }')
  to=$(awk -v m="$mid" 'BEGIN { printf "%.2f", m + 1 }')
  out="$work/from$i"
  "$capture" --data "$data" --fps $fps --seed 7 --from "$mid" --to "$to" --frames "$out" --quiet > "$out.log" \
    || fail "capture from $mid exited with $?"
  running=$(awk '$1=="start" {print $2}' "$out.log" | head -1)
  [ "$running" = "$i" ] || fail "from $mid (entry $i's middle): entry '$running' runs"
  n=$(ls "$out" | wc -l)
  [ "$n" = 4 ] || fail "from $mid: $n frames, not 4"
  case "$not_from_time" in *" $i "*) continue ;; esac
  frames="1 2 3 4"
  case "$over_last_frame" in *" $i "*) frames=4 ;; esac
  for k in $frames; do
    t=$(awk -v m="$mid" -v k=$k -v r=$fps 'BEGIN { print m + (k - 1) / r }')
    ref="$work/full/frame$(frame_at "$t").png"
    cmp -s "$ref" "$out/frame00000$k.png" || fail "entry $i: frame at $t s differs from the uninterrupted capture's ($ref)"
  done
  checked=$((checked + 1))
done

# A music position: the first frame is that entry's first (0x1D00 starts entry 8).
"$capture" --data "$data" --fps $fps --seed 7 --from 0x1D00 --to 400 --quiet > "$work/pos.log" \
  || fail "capture from 0x1D00 exited with $?"
[ "$(awk '$1=="start" {print $2}' "$work/pos.log" | head -1)" = 8 ] || fail "0x1D00 did not start entry 8"
start8=$(awk '$1=="start" && $2==8 {print $3}' "$work/full.log")
got8=$(awk '$1=="start" && $2==8 {print $3}' "$work/pos.log")
[ "$start8" = "$got8" ] || fail "entry 8 started at $got8 after the seek, at $start8 uninterrupted"

for bad in 1000 7:30 0x3300; do
  if "$capture" --data "$data" --from "$bad" --quiet > "$work/bad.out" 2> "$work/bad.err"; then
    fail "--from $bad accepted"
  fi
  grep -Eq "past the end of the show, which is [0-9]+:[0-9]{2}\.[0-9] long \([0-9]+\.[0-9]{3} s\)" "$work/bad.err" || fail "--from $bad: $(cat "$work/bad.err")"
  [ ! -s "$work/bad.out" ] || fail "--from $bad printed a summary: $(cat "$work/bad.out")"
done
echo "start-anywhere checks passed: frames compared for $checked entries, the others on the right entry"
