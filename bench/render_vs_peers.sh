#!/usr/bin/env bash
# Times `zanifon render --effect high` on a 30-second speech file as a whole process (start, decode,
# recording chain, render, write) against peers that raise the pitch by the same factor 1.7
# (918.64 cents, 9.1864 semitones) on the same file: sox always, soundstretch and rubberband when
# installed. Prints each tool's median wall time and largest resident memory over several runs, and
# the ratios to sox from this one run. Target: zanifon no slower than sox, at most 30 MB resident.
#
#   bash bench/render_vs_peers.sh [ZANIFON_BINARY] [RUNS]
#
# Default binary: build/app/zanifon; default runs: 7. Needs espeak-ng, sox and /usr/bin/time (Debian
# package time); uses hyperfine for the wall times when it is installed.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
zanifon=${1:-$here/build/app/zanifon}
runs=${2:-7}

die() { echo "render_vs_peers: $*" >&2; exit 1; }
[ -x "$zanifon" ] || die "$zanifon: no such program (build it: cmake --build build --target zanifon)"
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || die "$tool is not installed (bash tools/setup-deps.sh --test)"
done
[ -x /usr/bin/time ] || die "/usr/bin/time is not installed (Debian package time)"

work=$(mktemp -d "${TMPDIR:-/tmp}/zanifon-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# 30 s of speech, 22050 Hz mono 16-bit (espeak-ng's own format), the phrase repeated and cut at 30 s.
espeak-ng -v en -s 150 -w "$work/phrase.wav" \
  "Zanifon turns a voice into a high voice, a low voice or a robot voice. Record up to thirty seconds of
   speech, choose an effect, listen to it at one of five volume levels, and save it as a wave file."
sox "$work/phrase.wav" "$work/speech.wav" repeat 20 trim 0 30
in=$work/speech.wav
echo "input: $(soxi -D "$in") s, $(soxi -r "$in") Hz, $(soxi -c "$in") channel(s), $(soxi -b "$in") bits"

names=()
commands=()
add() { names+=("$1"); commands+=("$2"); }
add zanifon "\"$zanifon\" render --effect high \"$in\" \"$work/out-zanifon.wav\""
add sox "sox \"$in\" \"$work/out-sox.wav\" pitch 918.64"
if command -v soundstretch >/dev/null; then
  add soundstretch "soundstretch \"$in\" \"$work/out-soundstretch.wav\" -pitch=9.1864 >/dev/null 2>&1"
fi
if command -v rubberband >/dev/null; then
  add rubberband "rubberband -p 9.1864 \"$in\" \"$work/out-rubberband.wav\" >/dev/null 2>&1"
fi

# Largest resident set over the runs, in kB (GNU time's %M).
max_rss_kb() {
  local cmd=$1 max=0 kb
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%M" -o "$work/rss" bash -c "exec $cmd" >/dev/null 2>&1 || die "failed: $cmd"
    kb=$(tail -n 1 "$work/rss")
    [ "$kb" -gt "$max" ] && max=$kb
  done
  echo "$max"
}

# Median wall time in seconds: hyperfine's when installed, else from a loop of timed runs.
median_seconds() {
  local cmd=$1
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "$runs" --export-json "$work/h.json" "$cmd" >/dev/null 2>&1 || die "failed: $cmd"
    sed -n 's/.*"median": *\([0-9.eE+-]*\).*/\1/p' "$work/h.json" | head -n 1
    return
  fi
  bash -c "$cmd" >/dev/null 2>&1 || die "failed: $cmd"  # warm-up
  local times=() start end
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    bash -c "$cmd" >/dev/null 2>&1 || die "failed: $cmd"
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

declare -A seconds rss
for i in "${!names[@]}"; do
  seconds[${names[$i]}]=$(median_seconds "${commands[$i]}")
  rss[${names[$i]}]=$(max_rss_kb "${commands[$i]}")
done

timer=$(command -v hyperfine >/dev/null && echo hyperfine || echo "bash loop")
echo "median of $runs runs ($timer), largest resident set:"
for name in "${names[@]}"; do
  awk -v n="$name" -v s="${seconds[$name]}" -v k="${rss[$name]}" -v sox="${seconds[sox]}" \
    'BEGIN { printf "  %-13s %8.3f s  %7.1f MB  time ratio to sox %.2f\n", n, s, k / 1024, s / sox }'
done
awk -v z="${seconds[zanifon]}" -v s="${seconds[sox]}" -v k="${rss[zanifon]}" 'BEGIN {
  printf "zanifon / sox: %.2f (target <= 1.00); zanifon memory %.1f MB (target <= 30 MB)\n", z / s, k / 1024 }'
for name in "${names[@]}"; do
  [ "$name" = zanifon ] || [ "$name" = sox ] && continue
  awk -v n="$name" -v z="${seconds[zanifon]}" -v s="${seconds[$name]}" \
    'BEGIN { printf "zanifon / %s: %.2f\n", n, z / s }'
done
