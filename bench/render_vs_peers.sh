#!/usr/bin/env bash
# Times `zanifon render` as a whole process (start, decode, recording chain, render, write) for each
# effect against peers doing the same pitch change on the same 30-second speech file, and the window's
# start to first frame under Xvfb, all in ONE interleaved run: every round runs each command once, in
# turn (zanifon high, sox high, soundstretch high, rubberband high, zanifon low, ..., the window), so a
# drift of the machine's speed moves them all alike.
#   high: factor 1.7 = +9.1864 semitones = 918.64 cents; low: factor 0.7 = -6.1748 semitones.
#   robot: no peer has one; its time is set against the peers' high-pitch runs as a yardstick.
#   window: `zanifon --root DIR` with ZANIFON_EXIT_AFTER_FIRST_FRAME=1, which ends the process right
#   after the first frame reached the X server: its time is start to first frame.
# Prints each command's median wall time with min and max, its peak resident memory (median and
# largest), zanifon's time over each peer's taken pair by pair within a round (median, min, max), and
# the window's thread count at its first frame. Target: zanifon no slower than sox, at most 30 MB.
#
#   bash bench/render_vs_peers.sh [ZANIFON_BINARY] [RUNS]
#
# Default binary: build/app/zanifon; default runs: 11 (after 2 not counted). Needs cc, espeak-ng and
# sox; soundstretch, rubberband (Debian rubberband-cli) and Xvfb are used when installed, otherwise
# their rows are skipped with a note (bash tools/setup-deps.sh --bench installs them all). The timer
# is bench/interleave.c, built here.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
zanifon=${1:-$here/build/app/zanifon}
runs=${2:-11}

die() { echo "render_vs_peers: $*" >&2; exit 1; }
[ -x "$zanifon" ] || die "$zanifon: no such program (build it: cmake --build build --target zanifon)"
for tool in cc espeak-ng sox soxi; do
  command -v "$tool" >/dev/null || die "$tool is not installed (bash tools/setup-deps.sh --bench)"
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number, not '$runs'"

work=$(mktemp -d "${TMPDIR:-/tmp}/zanifon-bench-XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/bench/bench-lib.sh"
# The shared timer (bench/interleave.c): runs the commands in turn, round after round.
bench_tools

bench_speech
in=$work/speech.wav
echo "zanifon: $zanifon"
echo "input: $(soxi -D "$in") s of speech, $(soxi -r "$in") Hz, $(soxi -c "$in") channel(s), $(soxi -b "$in") bits"

# The commands of one round, as interleave's arguments; names[i] is command i.
names=()
args=()
add() {
  local name=$1
  shift
  [ ${#names[@]} -gt 0 ] && args+=(::)
  names+=("$name")
  args+=("$@")
}
index_of() {
  local i
  for i in "${!names[@]}"; do [ "${names[$i]}" = "$1" ] && echo "$i" && return; done
  echo -1
}

peers=(sox)
if command -v soundstretch >/dev/null; then peers+=(soundstretch); else
  echo "note: soundstretch is not installed; its rows are skipped (Debian package soundstretch)"; fi
if command -v rubberband >/dev/null; then peers+=(rubberband); else
  echo "note: rubberband is not installed; its rows are skipped (Debian package rubberband-cli)"; fi
echo "sox: $(sox --version 2>&1 | sed -n 's/.*SoX v/v/p')"
command -v soundstretch >/dev/null && echo "soundstretch: $(soundstretch 2>&1 | sed -n 's/.*SoundStretch \(v[0-9.]*\).*/\1/p')"
command -v rubberband >/dev/null && echo "rubberband: $(rubberband --version 2>&1 | head -n 1) (its default engine)"

for effect in high low robot; do
  add "zanifon $effect" "$zanifon" render --effect "$effect" "$in" "$work/out-zanifon-$effect.wav"
  [ "$effect" = robot ] && continue
  semitones=9.1864 cents=918.64
  [ "$effect" = low ] && semitones=-6.1748 cents=-617.48
  for peer in "${peers[@]}"; do
    out=$work/out-$peer-$effect.wav
    case $peer in
      sox) add "sox $effect" sox "$in" "$out" pitch "$cents" ;;
      soundstretch) add "soundstretch $effect" soundstretch "$in" "$out" "-pitch=$semitones" ;;
      rubberband) add "rubberband $effect" rubberband -p "$semitones" "$in" "$out" ;;
    esac
  done
done

# The window under its own Xvfb on a free display (-displayfd picks one and writes its number).
# -noreset, as a desktop's X server runs: otherwise the server starts itself over (its keymap
# compiled again by xkbcomp, about 15 ms of processor time) each time the window, its only client,
# has closed, right while the next command of the round runs.
threads=
if command -v Xvfb >/dev/null; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 1024x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  if [ -s "$work/display" ]; then
    display=:$(head -n 1 "$work/display")
    mkdir -p "$work/root"
    window=(env "DISPLAY=$display" ZANIFON_EXIT_AFTER_FIRST_FRAME=1 "$zanifon" --root "$work/root")
    # One run outside the timer, for its own line: the threads and peak memory at the first frame.
    if "${window[@]}" >"$work/window.log" 2>&1; then
      threads=$(sed -n 's/.*first frame presented.*threads \([0-9]*\).*/\1/p' "$work/window.log")
      add "window first frame" "${window[@]}"
    else
      echo "note: the window did not open under Xvfb ($display); its row is skipped:"
      sed 's/^/  /' "$work/window.log" | tail -n 5
    fi
  else
    echo "note: Xvfb did not start; the window's row is skipped"
  fi
else
  echo "note: Xvfb is not installed; the window's row is skipped (Debian package xvfb)"
fi

# zanifon over each peer, pair by pair: high and low against the same effect, robot against high.
ratio_args=()
ratio_names=()
for effect in high low robot; do
  against=$effect
  [ "$effect" = robot ] && against=high
  for peer in "${peers[@]}"; do
    ratio_args+=(-r "$(index_of "zanifon $effect")/$(index_of "$peer $against")")
    ratio_names+=("zanifon $effect / $peer $against")
  done
done

echo "runs: $runs rounds of ${#names[@]} commands in turn, after 2 not counted"
mapfile -t rows < <("$work/interleave" "${ratio_args[@]}" "$runs" 2 "${args[@]}")
[ ${#rows[@]} -eq $((${#names[@]} + ${#ratio_names[@]})) ] || die "the timer failed (see above)"

printf '\n%-22s %10s %10s %10s %12s %12s\n' command "median ms" "min ms" "max ms" "peak MB med" "peak MB max"
for i in "${!names[@]}"; do
  read -r _ _ med min max kb_med kb_max <<<"${rows[$i]}"
  awk -v n="${names[$i]}" -v a="$med" -v b="$min" -v c="$max" -v d="$kb_med" -v e="$kb_max" \
    'BEGIN { printf "%-22s %10.1f %10.1f %10.1f %12.1f %12.1f\n", n, a, b, c, d / 1024, e / 1024 }'
done
printf '\n%-34s %8s %8s %8s\n' "time ratio (within each round)" median min max
for i in "${!ratio_names[@]}"; do
  read -r _ _ _ med min max <<<"${rows[$((${#names[@]} + i))]}"
  printf '%-34s %8.2f %8.2f %8.2f\n' "${ratio_names[$i]}" "$med" "$min" "$max"
done
[ -n "$threads" ] && echo "window: $threads threads at the first frame"
read -r _ _ _ _ _ _ kb_max <<<"${rows[$(index_of "zanifon high")]}"
read -r _ _ _ sox_high _ _ <<<"${rows[${#names[@]}]}"  # the first ratio: zanifon high / sox high
awk -v r="$sox_high" -v k="$kb_max" 'BEGIN {
  printf "target: zanifon high / sox high %.2f (<= 1.00); zanifon high peak %.1f MB (<= 30 MB)\n", r, k / 1024 }'
