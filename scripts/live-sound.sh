#!/usr/bin/env bash
# The live show's sound through a real sound server, compared with the
# offline render of the same span.
#
# A private PulseAudio (its own runtime folder, a null sink, nothing of the
# user's) plays the show, which runs on a virtual X display for about 45 s
# while two busy loops share its two cores; the sink's monitor is recorded
# with parec, every chunk stamped with the monotonic clock on arrival. Then
# Escape ends the show. scripts/live_sound_check.py aligns the recording with
# `tarlo-capture --audio` and checks: no 20 ms window below 1 % of the
# offline energy, one alignment throughout (no jump, no drift), each entry's
# start heard within 17 ms of the time the show acted on it, and how long
# Escape takes to silence.
#
#   scripts/live-sound.sh [BUILD_DIR]      (default build/); exit 77: skipped
set -uo pipefail
cd "$(dirname "$0")/.."
source tests/support/xvfb.sh
build=${1:-build}
seconds=${TARLO_LIVE_SECONDS:-45}
for tool in pulseaudio parec pactl Xvfb xdpyinfo xdotool python3 taskset; do
  command -v "$tool" >/dev/null || { echo "live-sound: $tool missing (apt-get install pulseaudio pulseaudio-utils xvfb x11-utils xdotool python3-numpy)"; exit 77; }
done
# Debian's numpy belongs to Debian's python3, which need not be first on PATH.
python=""
for p in python3 /usr/bin/python3; do
  "$p" -c 'import numpy' 2>/dev/null && { python=$p; break; }
done
[ -n "$python" ] || { echo "live-sound: python3-numpy missing"; exit 77; }
[ -x "$build/tarlo" ] && [ -x "$build/tarlo-capture" ] && [ -f "$build/data/tarlo.dat" ] ||
  { echo "live-sound: build $build first (./scripts/setup.sh)"; exit 1; }
build=$(cd "$build" && pwd)

work=$(mktemp -d /tmp/tarlo-live-sound.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${TARLO_LIVE_KEEP:-}" ] && echo "live-sound: files kept in $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "live-sound: FAIL: $*" >&2; exit 1; }

# The sound server, private to this run. A desktop's server runs with
# real-time priority (through rtkit); where this run may, it does too.
export XDG_RUNTIME_DIR=$work/run HOME=$work/home PULSE_SERVER=unix:$work/run/pulse/native
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"; chmod 700 "$XDG_RUNTIME_DIR"
rt=""
chrt -r 15 true 2>/dev/null && rt="chrt -r 15"
$rt pulseaudio --system=false --daemonize=no --exit-idle-time=-1 -n --use-pid-file=false \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=tarlo_live rate=44100" \
  --log-target=file:"$work/pulse.log" --log-level=debug --log-time=1 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(tail -5 "$work/pulse.log")"
pactl set-default-sink tarlo_live

start_xvfb 1024 768 "$work/xvfb.log" || fail "Xvfb did not start: $(tail -5 "$work/xvfb.log")"
pids+=($xvfb_pid)
export SDL_VIDEODRIVER=x11
unset SDL_AUDIODRIVER

# The offline reference, while nothing else runs.
"$build/tarlo-capture" --data "$build/data" --audio "$work/offline.wav" --to $((seconds + 5)) --quiet \
  > "$work/offline.log" 2>&1 || fail "tarlo-capture: $(tail -3 "$work/offline.log")"
"$build/tarlo-play" --offline "$build/data/7davora2.xm" --seconds $((seconds + 5)) > "$work/offline.rows" ||
  fail "tarlo-play --offline failed"

# The recorder: parec's chunks, each stamped on arrival.
"$python" scripts/live_sound_check.py record "$work/live.raw" "$work/live.times" tarlo_live.monitor &
rpid=$!
pids+=($rpid)
# The show starts once the recording runs.
recorded() { [ -f "$work/live.times" ] && [ "$(wc -l < "$work/live.times")" -gt 20 ]; }
for _ in $(seq 100); do recorded && break; sleep 0.1; done
recorded || fail "parec records nothing"

# The show and two busy loops on the same two cores.
cpus=$(nproc)
cores="$((cpus > 2 ? cpus - 2 : 0)),$((cpus > 1 ? cpus - 1 : 0))"
for _ in 1 2; do taskset -c "$cores" sh -c 'while :; do :; done' & pids+=($!); done
(cd "$build/data" && exec taskset -c "$cores" "$build/tarlo" window verbose) > "$work/show.log" 2>&1 &
spid=$!
pids+=($spid)
for _ in $(seq 600); do grep -q "clock origin" "$work/show.log" && break; sleep 0.1; done
grep -q "clock origin" "$work/show.log" || fail "the music did not start: $(tail -5 "$work/show.log")"
sleep "$seconds"
window=$(xdotool search --onlyvisible --name '^tarlo$' 2>/dev/null | tail -1)
[ -n "$window" ] || fail "no show window"
"$python" -c 'import time; print("%.6f" % time.monotonic())' > "$work/escape.time"
xdotool key --window "$window" Escape
for _ in $(seq 100); do kill -0 "$spid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$spid" 2>/dev/null && fail "Escape did not end the show"
wait "$spid"; code=$?
[ "$code" = 0 ] || fail "the show exited with $code: $(tail -5 "$work/show.log")"
sleep 1
kill "$rpid"; wait "$rpid"
cat "$work/show.log"
echo "server underruns: $(grep -c "Implicit underrun" "$work/pulse.log")"
"$python" scripts/live_sound_check.py check "$work"

# Then pause and seek as a viewer does, on the same server: Space holds the
# sound at once and lets it go on, a seek (Right, Page Down) refills the
# render-ahead buffer, and none of that counts as an underrun.
parec -d tarlo_live.monitor --format=s16le --rate=44100 --channels=2 > "$work/keys.raw" &
kpid=$!
pids+=($kpid)
(cd "$build/data" && exec "$build/tarlo" window verbose --from 30) > "$work/keys.log" 2>&1 &
spid=$!
pids+=($spid)
for _ in $(seq 600); do grep -q "clock origin" "$work/keys.log" && break; sleep 0.1; done
sleep 4
window=$(xdotool search --onlyvisible --name '^tarlo$' 2>/dev/null | tail -1)
[ -n "$window" ] || fail "no show window for the keys"
for step in space 2 space 2 Right 2 Next 3 Escape; do
  case $step in [0-9]*) sleep "$step" ;; *) xdotool key --window "$window" "$step" ;; esac
done
for _ in $(seq 100); do kill -0 "$spid" 2>/dev/null || break; sleep 0.1; done
wait "$spid"; code=$?
kill "$kpid"; wait "$kpid" 2>/dev/null
[ "$code" = 0 ] || fail "the show with keys exited with $code: $(tail -5 "$work/keys.log")"
grep -q "sound: 0 underruns" "$work/keys.log" || fail "pause or seek counted underruns: $(grep underrun "$work/keys.log")"
"$python" - "$work/keys.raw" <<'PY' || fail "pause and seek as heard"
import sys
import numpy as np
a = np.fromfile(sys.argv[1], dtype="<i2").reshape(-1, 2).astype(np.float64)
win = 4410  # 0.1 s
level = np.sqrt((a[: len(a) // win * win, 0].reshape(-1, win) ** 2).mean(axis=1))
loud = level > 100
# The pause: the longest run of silent windows ended by sound again.
longest = run = 0
for l in loud[int(np.argmax(loud)):]:
    if l:
        longest, run = max(longest, run), 0
    else:
        run += 1
print("keys: longest silence %.1f s inside the show, %d sounding windows" % (longest / 10, loud.sum()))
# Space held it for 2 s; a seek's refill is a few milliseconds.
sys.exit(0 if 17 <= longest <= 23 and loud.sum() > 50 else 1)
PY
echo "live-sound: pause and seek checks passed"
