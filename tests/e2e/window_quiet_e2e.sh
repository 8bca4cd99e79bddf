#!/usr/bin/env bash
# End to end: what the window prints on standard error under Xvfb when the sound devices can't be
# used. Each run opens the window, presses R (the microphone can't be opened: the "No microphone" box),
# Enter (closes the box), then Ctrl+Q (quits, status 0). Without --verbose, standard error holds none of
# the libraries' lines (ALSA's "ALSA lib ...", SDL's notes): only zanifon's own "zanifon: ..." lines,
# which still come through (the first-frame line of ZANIFON_EXIT_AFTER_FIRST_FRAME, printed after an
# audio device was opened and closed). With --verbose or ZANIFON_VERBOSE=1 the libraries' lines come
# through.
#
#   bash tests/e2e/window_quiet_e2e.sh ZANIFON_BINARY
#
# Exit 0 passed, 1 failed, 77 skipped (xvfb-run or xdotool missing).
set -euo pipefail

zanifon=${1:?usage: window_quiet_e2e.sh ZANIFON_BINARY}

source "$(dirname "$0")/e2e-lib.sh"
e2e_require xvfb-run Xvfb xdotool
[ -x "$zanifon" ] || { echo "FAIL: $zanifon: no such program"; exit 1; }
e2e_in_xvfb "$@"
e2e_workdir quiet
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.err; do
    [ -e "$log" ] && { echo "--- $log:"; cat "$log"; }
  done
  exit 1
}
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset ZANIFON_VERBOSE ZANIFON_EXIT_AFTER_FIRST_FRAME

# The lines of a run's standard error that are not zanifon's own.
foreign() { grep -v '^zanifon: ' "$1" || true; }

# run NAME [ARGUMENT...]: the window, R, Enter, Ctrl+Q; standard error into $work/NAME.err.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name-root"
  "$zanifon" --root "$work/$name-root" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  app_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1) ||
    fail "$name: no window appeared within 20 s"
  sleep 0.5
  # Typed through the X server (XTEST) like a keyboard; with no window manager the window under the
  # pointer has the keyboard.
  xdotool mousemove --window "$window" 100 100
  xdotool key r
  sleep 0.5
  xdotool key Return
  sleep 0.3
  xdotool key ctrl+q
  local status=0
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$name: Ctrl+Q did not end zanifon"
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" = 0 ] || fail "$name: zanifon exited with status $status"
}

# No sound card: ALSA has plenty to say when asked to open its default device.
no_card=0
if ! grep -q '[0-9] \[' /proc/asound/cards 2>/dev/null; then no_card=1; fi

export SDL_AUDIODRIVER=alsa
run alsa
[ -z "$(foreign "$work/alsa.err")" ] || fail "alsa: library lines on standard error: $(foreign "$work/alsa.err" | head -n 3)"
run alsa-verbose --verbose
if [ "$no_card" = 1 ]; then
  grep -q '^ALSA lib' "$work/alsa-verbose.err" || fail "alsa --verbose: no ALSA lines came through"
  ZANIFON_VERBOSE=1 run alsa-environment
  grep -q '^ALSA lib' "$work/alsa-environment.err" || fail "ZANIFON_VERBOSE=1: no ALSA lines came through"
else
  echo "note: this machine has a sound card; ALSA stays quiet either way, --verbose is not checked"
fi

export SDL_AUDIODRIVER=no-such-driver
run bogus
[ -z "$(foreign "$work/bogus.err")" ] || fail "bogus driver: library lines on standard error"

# SDL's disk driver notes every device it opens; the app's own line after that open still comes out.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/speaker.raw SDL_DISKAUDIOFILEIN=/dev/null
for verbose in "" --verbose; do
  ZANIFON_EXIT_AFTER_FIRST_FRAME=1 timeout 20 "$zanifon" --root "$work/alsa-root" $verbose \
    >/dev/null 2>"$work/disk$verbose.err" || fail "disk$verbose: zanifon failed"
  grep -q '^zanifon: first frame presented' "$work/disk$verbose.err" || fail "disk$verbose: our own line is missing"
done
[ -z "$(foreign "$work/disk.err")" ] || fail "disk: the driver's notes on standard error"
grep -q 'disk i/o audio driver' "$work/disk--verbose.err" || fail "disk --verbose: the driver's notes are missing"
echo "PASS"
