#!/usr/bin/env bash
# Pause as a viewer sees it: the show started in a window with --from on a virtual X
# display, the overlay on, Space pressed; two grabs of the X screen 2 s
# apart are identical (picture, show time and music position of the overlay
# included), and a second after Space again the screen moves. Run with a
# window manager when one is installed and without.
set -uo pipefail
show=$1 data=$2 work=$3
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xwd >/dev/null \
  && command -v xdpyinfo >/dev/null || { echo "Xvfb, xdotool, xwd or xdpyinfo missing"; exit 77; }
source "$(dirname "$0")/../support/xvfb.sh"
[ -f "$data/tarlo.dat" ] || { echo "FAIL: generated data missing"; exit 1; }
fail() { echo "FAIL: $*" >&2; kill ${spid:-} ${wpid:-} ${xpid:-} 2>/dev/null; exit 1; }

one_run() {  # one_run NAME WM (WM: a window manager command, or "")
  local name=$1 wm=$2 dir="$work/$1"
  mkdir -p "$dir"
  ln -sf "$data/tarlo.dat" "$dir/tarlo.dat"; ln -sf "$data/7davora2.xm" "$dir/7davora2.xm"
  start_xvfb 1024 768 "$dir/xvfb.log" || fail "$name: Xvfb did not start: $(cat "$dir/xvfb.log")"
  xpid=$xvfb_pid
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
  wpid=""
  if [ -n "$wm" ]; then $wm >/dev/null 2>&1 & wpid=$!; sleep 0.5; fi
  (cd "$dir" && exec "$show" window --from 0x1D00) > "$dir/show.log" 2>&1 &
  spid=$!
  local window=""
  # A busy machine can take long to bring the show up.
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^tarlo$' 2>/dev/null | tail -1)
    [ -n "$window" ] && break; sleep 0.1
  done
  [ -n "$window" ] || fail "$name: no visible show window: $(cat "$dir/show.log")"
  sleep 3   # the preload's countdown, then the show
  press() {
    local w
    w=$(xdotool search --onlyvisible --name '^tarlo$' 2>/dev/null | tail -1)
    [ -n "$w" ] || fail "$name: show window gone"
    xdotool key --window "$w" "$1"
  }
  # The pixels only: the dump's colour map carries bytes xwd leaves unset.
  grab() { xwd -root -silent | tail -c $((1024 * 768 * 4)) | md5sum | cut -d' ' -f1; }
  press i; sleep 0.5
  press space; sleep 0.5
  local a b c
  a=$(grab); sleep 2; b=$(grab)
  [ "$a" = "$b" ] || fail "$name: the screen changed while paused"
  # Not a black screen standing still: something is drawn.
  xwd -root -silent > "$dir/paused.xwd"
  [ "$(tr -d '\0' < "$dir/paused.xwd" | wc -c)" -gt 200000 ] || fail "$name: the paused screen is black"
  press space; sleep 1; c=$(grab)
  [ "$a" != "$c" ] || fail "$name: the screen stood still after resuming"
  press Escape
  for _ in $(seq 100); do kill -0 "$spid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$spid" 2>/dev/null && fail "$name: Escape did not end the show"
  wait "$spid"; local code=$?
  [ -n "$wpid" ] && kill "$wpid" 2>/dev/null
  kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null
  [ "$code" = 0 ] || fail "$name: exit code $code: $(cat "$dir/show.log")"
}

rm -rf "$work"; mkdir -p "$work"
one_run bare ""
if command -v openbox >/dev/null; then one_run openbox openbox; else echo "openbox missing: run without a window manager only"; fi
echo "xvfb pause checks passed"
