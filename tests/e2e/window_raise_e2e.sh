#!/usr/bin/env bash
# End to end: one window per storage root, with the real program under Xvfb. A first window opens on
# --root DIR and is minimised (xdotool windowminimize); a second start on the same DIR must end at once
# with status 0 and nothing on standard error, and the first window must be shown again (raised on the
# second start's request). The first window's files are untouched by the second start. Without a
# channel to the first, the second start says so in one line and in a box, and ends with status 1.
#
#   bash tests/e2e/window_raise_e2e.sh ZANIFON_BINARY
#
# Exit 0 passed, 1 failed, 77 skipped (xvfb-run, xdotool or xwininfo missing). The box needs the X
# server's core fonts (xfonts-base) to be drawn.
set -euo pipefail

zanifon=${1:?usage: window_raise_e2e.sh ZANIFON_BINARY}
source "$(dirname "$0")/e2e-lib.sh"
e2e_require xvfb-run Xvfb xdotool xwininfo
[ -x "$zanifon" ] || { echo "FAIL: $zanifon: no such program"; exit 1; }
e2e_in_xvfb "$@"
e2e_workdir raise
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.err; do
    [ -e "$log" ] && { echo "--- $log:"; cat "$log"; }
  done
  exit 1
}
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export SDL_AUDIODRIVER=dummy
# The channel lives in the user's runtime folder: a private one for this test.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/root"

"$zanifon" --root "$work/root" >"$work/first.out" 2>"$work/first.err" &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1) ||
  fail "no first window appeared within 20 s"
sleep 0.3
xdotool windowminimize "$window" || true
for _ in $(seq 30); do
  xdotool search --onlyvisible --pid "$app_pid" >/dev/null 2>&1 || break
  sleep 0.1
done
minimised=1
xdotool search --onlyvisible --pid "$app_pid" >/dev/null 2>&1 && minimised=0
before=$(cd "$work/root" && find . | sort)

status=0
timeout 10 "$zanifon" --root "$work/root" >"$work/second.out" 2>"$work/second.err" || status=$?
[ "$status" = 0 ] || fail "the second start ended with status $status"
[ ! -s "$work/second.err" ] || fail "the second start printed: $(head -n 3 "$work/second.err")"
[ "$(cd "$work/root" && find . | sort)" = "$before" ] || fail "the second start changed the first's folder"
if [ "$minimised" = 1 ]; then
  shown=0
  for _ in $(seq 50); do
    if xdotool search --onlyvisible --pid "$app_pid" >/dev/null 2>&1; then shown=1; break; fi
    sleep 0.1
  done
  [ "$shown" = 1 ] || fail "the first window was not brought back"
else
  echo "note: without a window manager the window could not be minimised; only the answer is checked"
fi
kill -0 "$app_pid" 2>/dev/null || fail "the first window ended"
kill -TERM "$app_pid"; wait "$app_pid" 2>/dev/null || true

# Without a runtime folder there is no channel: the second start can't reach the first, says so in one
# line and in a box on the display, and ends with status 1 once the box is closed.
unset XDG_RUNTIME_DIR
"$zanifon" --root "$work/root" >"$work/first2.out" 2>"$work/first2.err" &
app_pid=$!
timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" >/dev/null 2>&1 || fail "no first window appeared (no channel)"
# The box is a window of its own named "Zanifon" (no class, unlike the main window).
boxes() { xwininfo -root -tree 2>/dev/null | grep -c '"Zanifon": ()' || true; }
windows_before=$(boxes)
"$zanifon" --root "$work/root" >"$work/third.out" 2>"$work/third.err" &
third=$!
box=
for _ in $(seq 100); do
  if [ "$(boxes)" -gt "$windows_before" ]; then
    box=$(xwininfo -root -tree 2>/dev/null | grep '"Zanifon": ()' | tail -n 1 | awk '{print $1}')
    break
  fi
  kill -0 "$third" 2>/dev/null || break
  sleep 0.1
done
[ -n "$box" ] || fail "no box said Zanifon is already running"
# Its one button, OK, lies centred at its bottom: clicked like a mouse through the X server.
geometry=$(xwininfo -id "$box")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
sleep 0.3
xdotool mousemove --window "$box" $((width / 2)) $((height - 22)) click 1
for _ in $(seq 50); do
  kill -0 "$third" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$third" 2>/dev/null && { kill -TERM "$third"; fail "closing the box did not end the second start"; }
status=0
wait "$third" || status=$?
[ "$status" = 1 ] || fail "the second start without a channel ended with status $status"
[ "$(cat "$work/third.err")" = "zanifon: $work/root: Zanifon is already running there" ] ||
  fail "the second start's line: $(cat "$work/third.err")"
echo "PASS"
