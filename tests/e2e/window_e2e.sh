#!/usr/bin/env bash
# End to end: the real SDL build in a real X window (Xvfb), clicked with xdotool like a finger and typed
# to like a keyboard, with SDL's disk audio driver as microphone and loudspeaker. The microphone hears
# speech made by espeak-ng. Two runs on one ROOT:
#
#  1. The window resized to 240 x 400 (scale 1): record, stop, "High pitch", "Save sound"; the proposed
#     name replaced (tap the field, Ctrl+A, type), Enter saves to the phone. Screenshots of the idle
#     screen, of the recording at 29 and 28 seconds left and after the render must equal the headless
#     snapshots (tests/snapshots) pixel for pixel, the waveform strip left out after the render (other
#     speech, other waveform).
#  2. With --card CARD, at the size the window opens at: record, stop, "Robot voice", save under a typed
#     name with "Save to memory card" (enabled, as the card's Media/Sounds is made at start). The idle
#     and recording screenshots are compared exactly where the window shows the screen as 1x pixels
#     replicated, and loosely where it draws at its scale natively (window_shot_compare --loose).
#
# Each saved file: 22050 Hz mono 16-bit PCM (soxi), as long as the recording was, not silent; the
# high-pitch file's median pitch about 1.7 times the speech's (aubiopitch); its row in ROOT/content.db
# with the app's metadata (sqlite3).
#
#   bash tests/e2e/window_e2e.sh ZANIFON_BINARY WINDOW_SHOT_COMPARE [FAILURE_DIR]
#
# FAILURE_DIR receives every screenshot (PNG) and the diff of a mismatch when the test fails;
# ZANIFON_E2E_SHOTS=DIR keeps them after a passing run too.
# Exit 0 passed, 1 failed, 77 skipped (xvfb-run, xdotool, xwd, espeak-ng, sox, aubiopitch or sqlite3
# missing).
set -euo pipefail

zanifon=${1:?usage: window_e2e.sh ZANIFON_BINARY WINDOW_SHOT_COMPARE [FAILURE_DIR]}
compare=${2:?usage: window_e2e.sh ZANIFON_BINARY WINDOW_SHOT_COMPARE [FAILURE_DIR]}
failures=${3:-}
here=$(cd "$(dirname "$0")/../.." && pwd)
snapshots=$here/tests/snapshots

source "$(dirname "$0")/e2e-lib.sh"
e2e_require xvfb-run Xvfb xdotool xwd espeak-ng sox soxi aubiopitch sqlite3
[ -x "$zanifon" ] || { echo "FAIL: $zanifon: no such program"; exit 1; }
[ -x "$compare" ] || { echo "FAIL: $compare: no such program"; exit 1; }
e2e_in_xvfb "$@"
e2e_workdir e2e
shots=$work/shots
mkdir -p "$shots"
keep_shots() {
  [ -n "$1" ] || return 0
  mkdir -p "$1" && cp "$shots"/*.png "$1"/ 2>/dev/null && echo "screenshots: $1" || true
}
fail() {
  echo "FAIL: $*"
  echo "--- zanifon's output:"
  cat "$work/app.log" 2>/dev/null || true
  if [ -n "$failures" ]; then
    rm -rf "$failures"
    keep_shots "$failures"
  fi
  exit 1
}
# Microseconds of the wall clock (bash's EPOCHREALTIME; its separator follows the locale).
now_us() { echo "${EPOCHREALTIME//[.,]/}"; }

# The microphone's input: about 3 s of speech, raw 16-bit 22050 Hz mono, as SDL's disk driver reads it
# (after its end the driver hears silence). Each run's microphone reads it from its start.
espeak-ng -v en -s 150 -w "$work/speech.wav" "Zanifon makes a high voice out of this sentence."
sox "$work/speech.wav" -t raw -r 22050 -e signed-integer -b 16 -c 1 "$work/mic.raw"
speech_seconds=$(soxi -D "$work/speech.wav")

root=$work/root
card=$work/card
mkdir -p "$root" "$card"
# The disk driver paces itself in real time (SDL_DISKAUDIODELAY left at its default); a delay of 0
# would let the loudspeaker's file grow without bound.
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILEIN=$work/mic.raw
export SDL_DISKAUDIOFILE=$work/speaker.raw
# Under the sanitizer build: X11 and fontconfig keep allocations to the end on purpose.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The centre of a control of a popup layout, in screen points: "popup X Y W H" gives the popup,
# the control's own line its place inside it.
layout_centre() {
  awk -v name="$2" '
    $1 == "popup" { px = $2; py = $3 }
    $2 == name { printf "%d %d\n", px + $3 + $5 / 2, py + $4 + $6 / 2; found = 1 }
    END { exit found ? 0 : 1 }' "$1"
}
popup=$here/res/layouts/IDP_POPUP3.res
read -r field_x field_y < <(layout_centre "$popup" IDC_EDITFIELD1) || fail "no IDC_EDITFIELD1 in $popup"
read -r card_x card_y < <(layout_centre "$popup" IDC_BUTTON2) || fail "no IDC_BUTTON2 in $popup"

# The window's layout, read from X: the screen at the largest whole scale that fits, centred.
window=
geometry() {
  local shell
  shell=$(xdotool getwindowgeometry --shell "$window") || fail "the window is gone"
  win_w=$(sed -n 's/^WIDTH=//p' <<<"$shell")
  win_h=$(sed -n 's/^HEIGHT=//p' <<<"$shell")
  scale=$((win_w / 240 < win_h / 400 ? win_w / 240 : win_h / 400))
  [ "$scale" -ge 1 ] || fail "the window is $win_w x $win_h, smaller than the screen"
  left=$(((win_w - 240 * scale) / 2))
  top=$(((win_h - 400 * scale) / 2))
}
# A tap at screen point (x, y) of the 240 x 400 phone screen: the middle of the window pixels showing it.
tap() {
  xdotool mousemove --window "$window" $((left + $1 * scale + scale / 2)) $((top + $2 * scale + scale / 2))
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
alive() { kill -0 "$app_pid" 2>/dev/null || fail "zanifon ended early"; }

# shot NAME: a screenshot of the window, kept as shots/NAME.xwd and shots/NAME.png.
shot() {
  xwd -id "$window" -silent -out "$shots/$1.xwd" || fail "xwd could not read the window"
  "$compare" "$shots/$1.xwd" --png "$shots/$1.png" || fail "window_shot_compare could not read shot $1"
}
# shows NAME REF [options]: whether shot NAME shows snapshot REF (the comparison's line in shots/NAME.txt).
shows() {
  local name=$1 ref=$2 status=0
  shift 2
  "$compare" "$shots/$name.xwd" --ref "$snapshots/$ref.png" --diff "$shots/$name.$ref.diff.png" "$@" \
    >"$shots/$name.txt" || status=$?
  [ "$status" -le 1 ] || fail "window_shot_compare could not compare shot $name with $ref"
  return "$status"
}
said() { echo "$1 ($2): $(cat "$shots/$1.txt")"; }
# wait_shot NAME REF SECONDS [options]: the window comes to show snapshot REF within SECONDS.
wait_shot() {
  local name=$1 ref=$2 end=$(($(now_us) + $3 * 1000000))
  shift 3
  while shot "$name" && ! shows "$name" "$ref" "$@"; do
    alive
    [ "$(now_us)" -lt "$end" ] || fail "the window did not come to show the snapshot $ref in time: $(cat "$shots/$name.txt")"
    sleep 0.1
  done
  said "$name" "$ref"
}

start_app() {
  "$zanifon" --root "$root" --verbose "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1) ||
    fail "no window appeared within 20 s"
  [ -n "$window" ] || fail "no window appeared"
}
# close_message: Enter closes the "Saved" message box.
close_message() {
  xdotool key Return
  sleep 0.3
}

# record PREFIX MODE: taps "Start recording", lets the microphone play the speech and a second of
# silence, taps stop. Meanwhile the window must show the recording screens of 29 and 28 seconds left
# (digits and the indicator's long and short frame). MODE "exact" tells them apart; "loose" takes a
# recording screen of any second, the difference of a few digit and indicator pixels being below what
# a loose comparison sees. Sets recorded_seconds to the time between the two taps.
record() {
  local prefix=$1 mode=$2 i=0 seen_odd= seen_even=
  tap 38 75                                  # "Start recording"
  local start end
  start=$(now_us)
  end=$((start + $(awk -v s="$speech_seconds" 'BEGIN { printf "%d", (s + 1.0) * 1000000 }')))
  while [ "$(now_us)" -lt "$end" ]; do
    if [ -n "$seen_odd" ] && [ -n "$seen_even" ]; then
      sleep 0.1
      continue
    fi
    i=$((i + 1))
    shot "$prefix-recording-$i"
    if [ "$mode" = exact ]; then
      if [ -z "$seen_odd" ] && shows "$prefix-recording-$i" recording-odd; then
        seen_odd=$i
      elif [ -z "$seen_even" ] && shows "$prefix-recording-$i" recording-even; then
        seen_even=$i
      fi
    elif shows "$prefix-recording-$i" recording-odd --loose || shows "$prefix-recording-$i" recording-even --loose; then
      seen_odd=$i seen_even=$i
    fi
    sleep 0.15
  done
  alive
  # SDL's disk driver says so when it opens the microphone's file: the recording has started.
  grep -q "Reading from file" "$work/app.log" ||
    fail "tapping \"Start recording\" at window ($((left + 38 * scale + scale / 2)), $((top + 75 * scale + scale / 2))) started no recording"
  if [ "$mode" = exact ]; then
    [ -n "$seen_odd" ] || fail "no screenshot of the recording matched the snapshot recording-odd (29 s left)"
    [ -n "$seen_even" ] || fail "no screenshot of the recording matched the snapshot recording-even (28 s left)"
    said "$prefix-recording-$seen_odd" recording-odd
    said "$prefix-recording-$seen_even" recording-even
  else
    [ -n "$seen_odd" ] || fail "no screenshot of the recording matched a recording snapshot"
    said "$prefix-recording-$seen_odd" recording
  fi
  tap 38 75                                  # stop
  recorded_seconds=$(awk -v a="$start" -v b="$(now_us)" 'BEGIN { printf "%.3f", (b - a) / 1e6 }')
  sleep 1
}

# save_as PREFIX NAME: "Save sound", the proposed name in the field replaced by NAME. Keys go where
# the pointer is (Xvfb without a window manager): on the window, since the last tap.
save_as() {
  tap 198 320                                # "Save sound"
  sleep 0.5
  shot "$1-save-popup"
  tap "$field_x" "$field_y"                  # the name field takes the focus
  sleep 0.2
  xdotool key ctrl+a                         # the whole proposed name selected: typing replaces it
  xdotool type --delay 20 "$2"
  sleep 0.3
  shot "$1-name-typed"
}

# wait_file PATH: the saved file is there within 10 s.
wait_file() {
  for _ in $(seq 50); do
    [ -s "$1" ] && return 0
    sleep 0.2
  done
  fail "no $1 after saving (files: $(cd "$work" && find root card -type f | tr '\n' ' '))"
}

# check_wav PATH SECONDS: 22050 Hz mono 16-bit PCM, as long as the recording, not silent.
check_wav() {
  local file=$1 recorded=$2
  local rate channels bits encoding seconds peak
  rate=$(soxi -r "$file")
  channels=$(soxi -c "$file")
  bits=$(soxi -b "$file")
  encoding=$(soxi -e "$file")
  seconds=$(soxi -D "$file")
  peak=$(sox "$file" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
  echo "$(basename "$file"): $rate Hz, $channels channel(s), $bits bits, $encoding, $seconds s" \
    "(recorded for $recorded s), peak $peak"
  [ "$rate" = 22050 ] || fail "$file: rate $rate, not 22050"
  [ "$channels" = 1 ] || fail "$file: $channels channels, not 1"
  [ "$bits" = 16 ] || fail "$file: $bits bits, not 16"
  [ "$encoding" = "Signed Integer PCM" ] || fail "$file: encoding $encoding"
  awk -v s="$seconds" -v t="$speech_seconds" 'BEGIN { exit !(s >= t * 0.8) }' ||
    fail "$file: $seconds s saved from $speech_seconds s of speech"
  # The microphone delivers blocks of 8192 samples in real time, and the recording keeps the whole
  # blocks that arrived between the tap that starts it and the tap that stops it. The taps' times
  # are taken by this script after each xdotool call (0.1 s after the press that the app acts on):
  # the file is at most 0.2 s longer than that time, and shorter by less than a block (0.37 s) and
  # the device's start (0.25 s).
  local samples
  samples=$(soxi -s "$file")
  [ $((samples % 8192)) = 0 ] || fail "$file: $samples samples, no whole number of 8192-sample blocks"
  awk -v s="$seconds" -v t="$recorded" 'BEGIN { d = s - t; exit !(d <= 0.2 && d > -(8192 / 22050 + 0.25)) }' ||
    fail "$file: $seconds s long, but the recording lasted $recorded s"
  # Normalised speech peaks near 0.8 of full scale; silence would be 0.
  awk -v p="$peak" 'BEGIN { exit !(p > 0.1) }' || fail "$file: the saved sound is silent (peak $peak)"
}

# check_row PATH APP_PATH: the content database has the file's row, with the app's metadata.
check_row() {
  local file=$1 app_path=$2 db=$root/content.db row
  [ -f "$db" ] || fail "no $db after saving"
  row=$(sqlite3 -separator '|' "$db" \
    "SELECT host_path, content_type, author, description, keyword, size_bytes, duration_ms, created_at
     FROM content WHERE path = '$app_path'") || fail "sqlite3 could not read $db"
  echo "content.db row of $app_path: $row"
  [ -n "$row" ] || fail "no row for $app_path in $db (rows: $(sqlite3 "$db" 'SELECT path FROM content' | tr '\n' ' '))"
  [ "$(wc -l <<<"$row")" -eq 1 ] || fail "more than one row for $app_path"
  local host_path type author description keyword size duration created
  IFS='|' read -r host_path type author description keyword size duration created <<<"$row"
  [ "$host_path" = "$file" ] || fail "row of $app_path: host_path $host_path, not $file"
  [ "$type" = audio ] || fail "row of $app_path: content_type $type"
  [ "$author" = Zanifon ] || fail "row of $app_path: author '$author', not 'Zanifon'"
  [ "$description" = "Zanifon app" ] || fail "row of $app_path: description '$description', not 'Zanifon app'"
  [ "$keyword" = Zanifon ] || fail "row of $app_path: keyword '$keyword', not 'Zanifon'"
  [ "$size" = "$(stat -c %s "$file")" ] || fail "row of $app_path: size_bytes $size, the file has $(stat -c %s "$file")"
  # Whole milliseconds of the samples, rounded down.
  local samples
  samples=$(soxi -s "$file")
  [ "$duration" = $((samples * 1000 / 22050)) ] ||
    fail "row of $app_path: duration_ms $duration for $samples samples at 22050 Hz"
  [[ $created =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$ ]] ||
    fail "row of $app_path: created_at '$created' is no UTC ISO 8601 time"
}

# The median of the frames' fundamental (aubio's yinfft) over the voiced frames of a file: frames
# quieter than -40 dB are left out, and so are answers outside 50 to 1000 Hz, which the detector
# gives for fricatives and noise (several kHz); speech's fundamental lies well inside.
median_pitch() {
  aubiopitch -i "$1" -p yinfft -s -40 | awk '$2 > 50 && $2 < 1000 { print $2 }' | sort -g |
    awk '{ f[NR] = $1 } END { if (NR < 20) exit 1; print f[int((NR + 1) / 2)] }'
}

# ---- run 1: at 1x, high pitch saved to the phone under a typed name ----
start_app
# 240 x 400: the scale 1, where the window's pixels are the headless screen's, whatever the window
# would draw at larger scales.
xdotool windowsize "$window" 240 400
geometry
[ "$win_w" = 240 ] && [ "$win_h" = 400 ] || fail "the window is $win_w x $win_h after resizing it to 240 x 400"
wait_shot 1-idle idle 5
record 1 exact
shot 1-stopped
tap 41 187                                   # "High pitch"
alive
wait_shot 1-high-pitch high-pitch 10 --exclude 70,35,161,77
high_name="my high voice"
save_as 1 "$high_name"
xdotool key Return                           # Enter in the name field: "Save to phone"
saved=$root/Media/Sounds/$high_name.wav
wait_file "$saved"
sleep 0.3
shot 1-saved
[ "$(ls "$root/Media/Sounds")" = "$high_name.wav" ] ||
  fail "Media/Sounds holds $(ls "$root/Media/Sounds" | tr '\n' ' '), not just $high_name.wav"
close_message
# Back to the screen as it was before saving.
wait_shot 1-after-save high-pitch 3 --exclude 70,35,161,77
kill -TERM "$app_pid"
wait "$app_pid" || fail "zanifon exited with status $? on SIGTERM"
app_pid=
high_recorded=$recorded_seconds

check_wav "$saved" "$high_recorded"
check_row "$saved" "/Media/Sounds/$high_name.wav"
speech_pitch=$(median_pitch "$work/speech.wav") || fail "aubiopitch found too few voiced frames in the speech"
high_pitch=$(median_pitch "$saved") || fail "aubiopitch found too few voiced frames in $saved"
ratio=$(awk -v h="$high_pitch" -v s="$speech_pitch" 'BEGIN { printf "%.3f", h / s }')
echo "median pitch: speech $speech_pitch Hz, high pitch $high_pitch Hz, ratio $ratio"
# The shift is 1.7 (918.64 cents). The two medians are taken over different frames (the detector
# finds other frames voiced in the shifted sound): `zanifon render --effect high` of this speech
# measures 1.76. 1.55 to 1.9 takes that; no effect (1.0), low pitch (0.75), robot voice (1.12) and
# an octave error of the detector (0.88, 3.5) are outside.
awk -v r="$ratio" 'BEGIN { exit !(r >= 1.55 && r <= 1.9) }' ||
  fail "the high-pitch file's median pitch is $ratio times the speech's, not about 1.7"

# ---- run 2: at the window's own size, robot voice saved to the memory card ----
start_app --card "$card"
[ -d "$card/Media/Sounds" ] || fail "--card $card did not make $card/Media/Sounds"
sleep 0.5
geometry
echo "the window opens at $win_w x $win_h: scale $scale"
wait_shot 2-idle idle 5 --loose
record 2 loose
shot 2-stopped
tap 197 187                                  # "Robot voice"
sleep 2
alive
shot 2-robot-voice
robot_name="robot on card"
save_as 2 "$robot_name"
tap "$card_x" "$card_y"                      # "Save to memory card"
card_saved=$card/Media/Sounds/$robot_name.wav
wait_file "$card_saved"
sleep 0.3
shot 2-saved
[ ! -e "$root/Media/Sounds/$robot_name.wav" ] || fail "the card's file was saved to the phone as well"
close_message
shot 2-after-save
xdotool key ctrl+q                           # quits, as closing the window does
for _ in $(seq 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Ctrl+Q did not end zanifon within 5 s"
wait "$app_pid" || fail "zanifon exited with status $? after Ctrl+Q"
app_pid=

check_wav "$card_saved" "$recorded_seconds"
check_row "$card_saved" "/Storagecard/Media/Sounds/$robot_name.wav"
rows=$(sqlite3 "$root/content.db" 'SELECT count(*) FROM content')
[ "$rows" = 2 ] || fail "content.db has $rows rows after two saves"

keep_shots "${ZANIFON_E2E_SHOTS:-}"
echo "PASS"
