#!/usr/bin/env bash
# The show as a user starts it, on a virtual X display of 1024x768 with no
# sound card: S writes the first screenshot, I toggles the overlay, Escape
# ends the show with exit code 0.
set -uo pipefail
show=$1 data=$2 work=$3
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xdpyinfo >/dev/null \
  || { echo "Xvfb, xdotool or xdpyinfo missing"; exit 77; }
source "$(dirname "$0")/../support/xvfb.sh"
[ -f "$data/tarlo.dat" ] || { echo "FAIL: generated data missing"; exit 1; }
fail() { echo "FAIL: $*" >&2; kill "${spid:-}" "${xpid:-}" 2>/dev/null; exit 1; }

rm -rf "$work"; mkdir -p "$work"
ln -s "$data/tarlo.dat" "$work/tarlo.dat"; ln -s "$data/7davora2.xm" "$work/7davora2.xm"
start_xvfb 1024 768 "$work/xvfb.log" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
xpid=$xvfb_pid display=$DISPLAY
# CI runs with the dummy video driver; this test wants the real X11 one.
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

(cd "$work" && exec "$show") > "$work/show.log" 2>&1 &
spid=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^tarlo$' 2>/dev/null | head -1)
  [ -n "$window" ] && break; sleep 0.1
done
[ -n "$window" ] || fail "no visible show window on $display: $(xdotool search --name . 2>/dev/null | head -5 | tr "\n" " ") $(cat "$work/show.log")"
sleep 2
# Each press looks the window up again, so a replaced window would show.
press() {
  local w
  w=$(xdotool search --onlyvisible --name '^tarlo$' 2>/dev/null | tail -1)
  [ -n "$w" ] || fail "show window gone"
  xdotool key --window "$w" "$1"
}
kill -0 "$spid" 2>/dev/null || fail "show ended early: $(cat "$work/show.log")"
press s
for _ in $(seq 50); do [ -s "$work/SCR00001.TGA" ] && break; sleep 0.1; done
size=$(stat -c %s "$work/SCR00001.TGA" 2>/dev/null || echo 0)
[ "$size" = 393234 ] || fail "SCR00001.TGA has $size bytes"
press i; sleep 0.5
press s
for _ in $(seq 50); do [ -s "$work/SCR00002.TGA" ] && break; sleep 0.1; done
[ -s "$work/SCR00002.TGA" ] || fail "second screenshot missing"
press Escape
for _ in $(seq 100); do kill -0 "$spid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$spid" 2>/dev/null && fail "Escape did not end the show"
wait "$spid"; code=$?
kill "$xpid" 2>/dev/null
[ "$code" = 0 ] || fail "exit code $code: $(cat "$work/show.log")"
echo "xvfb show checks passed"
