# Sourced by the tests and scripts that show the program on a virtual X screen.
#
# start_xvfb WIDTH HEIGHT LOG
#   starts a private Xvfb of that size, waits until it takes connections,
#   exports DISPLAY and sets xvfb_pid; returns 1 when none starts.
#
# -displayfd: the server takes the first free number itself (under its lock
# file), so servers started side by side never share one. -noreset: without
# it the server resets when its last client leaves, which the readiness probe
# below is, and refuses whoever connects meanwhile.
start_xvfb() {
  local width=$1 height=$2 log=$3 numberfile attempt
  numberfile=$(mktemp)
  # A loaded machine can take many seconds to bring a server up: wait long,
  # and try again when one ends without a number.
  for attempt in 1 2 3; do
    : >"$numberfile"
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset \
      3>"$numberfile" >>"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 600); do
      [ -s "$numberfile" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$numberfile" ] && break
    kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
  done
  if [ -z "$xvfb_pid" ]; then rm -f "$numberfile"; return 1; fi
  export DISPLAY=":$(tr -d '\n' < "$numberfile")"
  rm -f "$numberfile"
  for _ in $(seq 300); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  kill "$xvfb_pid" 2>/dev/null; xvfb_pid=""; return 1
}
