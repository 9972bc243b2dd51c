#!/usr/bin/env bash
# No DISPLAY, no WAYLAND_DISPLAY, no video driver asked for: one line on
# standard error, nothing on standard output, exit code 1, and no fallback to
# a driver that shows nothing.
set -uo pipefail
show=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$show") >"$work/out" 2>"$work/err"
code=$?
want="no display: set DISPLAY or WAYLAND_DISPLAY"
[ "$code" = 1 ] || { echo "FAIL: exit code $code"; cat "$work/out" "$work/err"; exit 1; }
[ "$(cat "$work/err")" = "$want" ] || { echo "FAIL: standard error was:"; cat "$work/err"; exit 1; }
[ ! -s "$work/out" ] || { echo "FAIL: standard output was:"; cat "$work/out"; exit 1; }
echo "no-display checks passed"
