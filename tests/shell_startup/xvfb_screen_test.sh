#!/usr/bin/env bash
# The show as a user sees it on a virtual X screen, read back from the screen
# itself (xwd), not from the program.
#
# Usage: xvfb_screen_test.sh SHOW DATA WORK CASE WIDTH HEIGHT WM
#   CASE  fullscreen  the picture, enlarged with its shape kept, centred on
#                     the display; SIGTERM then ends the show with 0 within 1 s
#         window      "window": a window of at least 40 % of the screen's width
#                     that the picture fills; then SIGTERM as above
#         escape      Escape pressed the moment the window shows ends the show
#         keys        (1920x1080 only) F11 makes the full-screen show a window,
#                     Alt+Enter makes it full-screen again, the window
#                     manager's Alt+F4 (a close request) ends the show with 0
#         box         a fatal error's message box: SIGTERM ends the program at
#                     once with -1 (255), no process of it left; SIGINT, and
#                     Return (the box's OK), end the next runs the same way
#   WM    openbox, or none (a bare X session)
# The screens it looked at stay in WORK (screen.png). TARLO_STOP_LIMIT_S
# (default 1) is how long the show may take to end on SIGTERM or a close;
# sanitized builds get longer.
set -uo pipefail
stop_limit=${TARLO_STOP_LIMIT_S:-1}
show=$1 data=$2 work=$3 case=$4 width=$5 height=$6 wm=$7
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/xvfb.sh"
for tool in Xvfb xdpyinfo xwd xwininfo xdotool python3; do
  command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
[ "$wm" = none ] || command -v "$wm" >/dev/null || { echo "$wm missing"; exit 77; }
[ "$case" = box ] || [ -f "$data/tarlo.dat" ] || { echo "FAIL: generated data missing"; exit 1; }
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/show.log" ] && sed 's/^/  show: /' "$work/show.log" >&2; exit 1; }

rm -rf "$work"; mkdir -p "$work/run"
if [ "$case" != box ]; then  # no data: the show stops on a fatal error at once
  ln -s "$data/tarlo.dat" "$work/run/tarlo.dat"; ln -s "$data/7davora2.xm" "$work/run/7davora2.xm"
fi
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY
start_xvfb "$width" "$height" "$work/xvfb.log" || fail "no Xvfb started: $(cat "$work/xvfb.log")"
xpid=$xvfb_pid
pids+=($xpid)
if [ "$wm" != none ]; then
  # Not a pipe into grep -q: with pipefail, xprop's broken pipe would fail it.
  wm_up() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]; }
  # On a busy machine the window manager now and then fails to connect at
  # once and gives up: start it again.
  for attempt in 1 2 3; do
    "$wm" >>"$work/wm.log" 2>&1 &
    wpid=$!
    pids+=($wpid)
    for _ in $(seq 300); do wm_up && break; kill -0 "$wpid" 2>/dev/null || break; sleep 0.1; done
    wm_up && break
  done
  wm_up || fail "$wm did not start: $(cat "$work/wm.log")"
fi

args=()
[ "$case" = window ] && args=(window)
# A session of its own: afterwards no process of the show may be left in it.
(cd "$work/run" && exec setsid "$show" "${args[@]}") >"$work/show.log" 2>&1 &
spid=$!
pids+=($spid)

visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# xdotool does not find the message box by its title; xwininfo does.
box_window() { xwininfo -name 'Error!' 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p'; }

# Waits at most $2 seconds of wall time for the show to end; sets code and
# says how long it took.
wait_end() {
  local start now
  start=$(date +%s%N)
  while kill -0 "$spid" 2>/dev/null; do
    now=$(date +%s%N)
    [ $(( now - start )) -le $(( $2 * 1000000000 )) ] || fail "$1: the show still runs $2 s later"
    sleep 0.02
  done
  now=$(date +%s%N)
  echo "$1: ended after $(( (now - start) / 1000000 )) ms"
  wait "$spid"; code=$?
  # A killed helper may take a moment to be gone on a busy machine.
  local left
  for i in $(seq 60); do
    left=$(pgrep -s "$spid" 2>/dev/null | tr '\n' ' ')
    [ -z "$left" ] && break; sleep 0.05
  done
  [ -z "$left" ] || fail "$1: processes of the show left behind: $left $(ps -o pid,stat,args -p ${left// /,} 2>/dev/null)"
}

case $case in
box)
  for how in sigterm sigint return; do
    box=""
    for _ in $(seq 200); do box=$(box_window); [ -n "$box" ] && break; sleep 0.05; done
    [ -n "$box" ] || fail "no message box appeared"
    sleep 0.3
    if [ "$how" = sigterm ]; then
      kill -TERM "$spid"
    elif [ "$how" = sigint ]; then
      kill -INT "$spid"
    else
      eval "$(xdotool getwindowgeometry --shell "$box")"
      xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 )) sleep 0.2 key Return
    fi
    wait_end "message box, $how" "$stop_limit"
    [ "$code" = 255 ] || fail "message box, $how: exit code $code, not 255"
    grep -q '^Error! ' "$work/show.log" || fail "the error was not written to standard error"
    [ "$how" = return ] && break
    (cd "$work/run" && exec setsid "$show") >"$work/show.log" 2>&1 &
    spid=$!; pids+=($spid)
  done
  echo "message box checks passed"
  exit 0 ;;
escape)
  for _ in $(seq 1000); do [ -n "$(visible_window '^tarlo$')" ] && break; sleep 0.02; done
  [ -n "$(visible_window '^tarlo$')" ] || fail "no visible show window"
  xdotool key Escape
  wait_end "Escape at the first moment" 3
  [ "$code" = 0 ] || fail "Escape: exit code $code"
  echo "early Escape ended the show"
  exit 0 ;;
keys)
  geometry() {
    local w info
    w=$(visible_window '^tarlo$'); [ -n "$w" ] || { echo none; return; }
    info=$(xwininfo -id "$w" 2>/dev/null) || { echo none; return; }
    echo "$(sed -n 's/.*Width: *//p' <<<"$info")x$(sed -n 's/.*Height: *//p' <<<"$info")"
  }
  wait_geometry() {
    local g
    for _ in $(seq $(( $3 * 10 ))); do g=$(geometry); [ "$g" = "$1" ] && return 0; sleep 0.1; done
    fail "$2: the window is $g, not $1"
  }
  wait_geometry "${width}x$height" "at the start" 30
  sleep 1
  xdotool key F11
  wait_geometry 1024x768 "after F11" 10  # the 512x384 mode, twice: the mode stays
  sleep 1
  xdotool key alt+Return
  wait_geometry "${width}x$height" "after Alt+Enter" 10
  sleep 1
  xdotool key alt+F4
  wait_end "Alt+F4" 3
  [ "$code" = 0 ] || fail "closing the window: exit code $code"
  echo "toggle and close keys work"
  exit 0 ;;
esac

# Until a bright effect fills the frame (about 40 s in), look at the screen
# once a second; the mode is 512x384 full-screen, 640x480 in a window.
mode_w=512 mode_h=384
[ "$case" = window ] && mode_w=640 mode_h=480
ok=""
for _ in $(seq 80); do
  sleep 1
  kill -0 "$spid" 2>/dev/null || fail "the show ended early"
  area="0 0 $width $height"
  if [ "$case" = window ]; then
    win=$(visible_window '^tarlo$')
    [ -n "$win" ] || continue
    # xwininfo gives the inside's place exactly; xdotool counts the title twice.
    info=$(xwininfo -id "$win" 2>/dev/null) || continue
    X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info"); Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info"); HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
    area="$X $Y $WIDTH $HEIGHT"
  fi
  xwd -root -silent > "$work/screen.xwd" 2>/dev/null || continue
  report=$(python3 "$here/screen_picture.py" "$work/screen.xwd" $area $mode_w $mode_h) && ok=1
  echo "$SECONDS s: $report" >> "$work/looks.log"
  [ -n "$ok" ] && break
done
python3 "$here/screen_picture.py" "$work/screen.xwd" $area $mode_w $mode_h "$work/screen.png" >/dev/null
echo "$report"
[ -n "$ok" ] || fail "the picture never filled its place: $report"
if [ "$case" = window ]; then
  [ $(( WIDTH * 100 )) -ge $(( width * 40 )) ] || fail "window ${WIDTH}x$HEIGHT is under 40 % of the screen's width"
fi
kill -TERM "$spid"
wait_end SIGTERM "$stop_limit"
[ "$code" = 0 ] || fail "SIGTERM: exit code $code"
echo "screen checks passed"
