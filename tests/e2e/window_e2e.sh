#!/usr/bin/env bash
# End to end: the real SDL build in a real X window (Xvfb), clicked with xdotool like a finger, with
# SDL's disk audio driver as microphone and loudspeaker. The microphone hears speech made by espeak-ng;
# the user records it, stops, chooses "High pitch", saves and confirms "Save to phone". The saved file
# must be in ROOT/Media/Sounds/zanifon_1.wav, 22050 Hz mono 16-bit PCM, and not silent (sox).
#
#   bash tests/e2e/window_e2e.sh ZANIFON_BINARY
#
# Exit 0 passed, 1 failed, 77 skipped (xvfb-run, xdotool, espeak-ng or sox missing).
set -euo pipefail

zanifon=${1:?usage: window_e2e.sh ZANIFON_BINARY}
here=$(cd "$(dirname "$0")/../.." && pwd)

for tool in xvfb-run Xvfb xdotool espeak-ng sox soxi; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (bash tools/setup-deps.sh --test)"
    exit 77
  fi
done
[ -x "$zanifon" ] || { echo "FAIL: $zanifon: no such program"; exit 1; }

# CI has no display: the test gives itself one.
if [ -z "${ZANIFON_E2E_IN_XVFB:-}" ]; then
  export ZANIFON_E2E_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x1000x24 -nolisten tcp" bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zanifon-e2e-XXXXXX")
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- zanifon's output:"
  cat "$work/app.log" 2>/dev/null || true
  exit 1
}

# The microphone's input: about 3 s of speech, raw 16-bit 22050 Hz mono, as SDL's disk driver reads it
# (after its end the driver hears silence).
espeak-ng -v en -s 150 -w "$work/speech.wav" "Zanifon makes a high voice out of this sentence."
sox "$work/speech.wav" -t raw -r 22050 -e signed-integer -b 16 -c 1 "$work/mic.raw"
speech_seconds=$(soxi -D "$work/speech.wav")

root=$work/root
mkdir -p "$root"
# The disk driver paces itself in real time (SDL_DISKAUDIODELAY left at its default); a delay of 0
# would let the loudspeaker's file grow without bound.
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILEIN=$work/mic.raw
export SDL_DISKAUDIOFILE=$work/speaker.raw
# Under the sanitizer build: X11 and fontconfig keep allocations to the end on purpose.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# --verbose: the disk driver's own note on opening the microphone's file (held back otherwise) tells
# below that the recording started.
"$zanifon" --root "$root" --verbose >"$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1) ||
  fail "no window appeared within 20 s"
[ -n "$window" ] || fail "no window appeared"
width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
scale=$((width / 240))
[ "$scale" -ge 1 ] || fail "window is $width pixels wide"
sleep 0.5

# A tap at screen point (x, y) of the 240 x 400 phone screen.
tap() {
  xdotool mousemove --window "$window" $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2))
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
# With ZANIFON_E2E_SHOTS=DIR (and ImageMagick's import), a screenshot of the window after each step.
shot() {
  if [ -n "${ZANIFON_E2E_SHOTS:-}" ] && command -v import >/dev/null; then
    mkdir -p "$ZANIFON_E2E_SHOTS"
    import -window "$window" "$ZANIFON_E2E_SHOTS/$1.png" 2>/dev/null || true
  fi
}
alive() { kill -0 "$app_pid" 2>/dev/null || fail "zanifon ended early"; }

# The centre of a control of a popup layout, in screen points: "popup X Y W H" gives the popup,
# the control's own line its place inside it.
layout_centre() {
  awk -v name="$2" '
    $1 == "popup" { px = $2; py = $3 }
    $2 == name { printf "%d %d\n", px + $3 + $5 / 2, py + $4 + $6 / 2; found = 1 }
    END { exit found ? 0 : 1 }' "$1"
}
read -r save_x save_y < <(layout_centre "$here/res/layouts/IDP_POPUP3.res" IDC_BUTTON1) ||
  fail "no IDC_BUTTON1 in res/layouts/IDP_POPUP3.res"

shot 0-start
tap 38 75                                    # "Start recording"
shot 1-recording
sleep "$(awk -v s="$speech_seconds" 'BEGIN { print s + 1.0 }')"
alive
# SDL's disk driver says so when it opens the microphone's file: the recording has started.
grep -q "Reading from file" "$work/app.log" ||
  fail "tapping \"Start recording\" at window ($((38 * scale + scale / 2)), $((75 * scale + scale / 2))) started no recording"
tap 38 75                                    # stop
sleep 1
shot 2-stopped
tap 41 187                                   # "High pitch"
sleep 2
shot 3-high-pitch
alive
tap 198 320                                  # "Save sound"
sleep 1
shot 4-save-popup
tap "$save_x" "$save_y"                      # the save popup's "Save to phone"
sleep 0.5
shot 5-saved

saved=$root/Media/Sounds/zanifon_1.wav
for _ in $(seq 50); do
  [ -s "$saved" ] && break
  sleep 0.2
done
[ -s "$saved" ] || fail "no $saved after saving (files: $(cd "$root" && find . -type f | tr '\n' ' '))"
xdotool key --window "$window" Return        # the "Saved" message
sleep 0.3
kill -TERM "$app_pid"
wait "$app_pid" || fail "zanifon exited with status $?"
app_pid=

rate=$(soxi -r "$saved")
channels=$(soxi -c "$saved")
bits=$(soxi -b "$saved")
encoding=$(soxi -e "$saved")
seconds=$(soxi -D "$saved")
peak=$(sox "$saved" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
echo "saved: $rate Hz, $channels channel(s), $bits bits, $encoding, $seconds s, peak $peak"
[ "$rate" = 22050 ] || fail "rate $rate, not 22050"
[ "$channels" = 1 ] || fail "$channels channels, not 1"
[ "$bits" = 16 ] || fail "$bits bits, not 16"
[ "$encoding" = "Signed Integer PCM" ] || fail "encoding $encoding"
awk -v s="$seconds" -v t="$speech_seconds" 'BEGIN { exit !(s >= t * 0.8) }' ||
  fail "$seconds s saved from $speech_seconds s of speech"
# Normalised speech peaks near 0.8 of full scale; silence would be 0.
awk -v p="$peak" 'BEGIN { exit !(p > 0.1) }' || fail "the saved sound is silent (peak $peak)"
echo "PASS"
