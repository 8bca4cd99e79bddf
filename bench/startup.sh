#!/usr/bin/env bash
# What the program costs before it does anything: `zanifon --version` timed as a whole process against
# a C program that only returns 0, and `zanifon render --effect high` on 30 s of speech beside them,
# in one interleaved run (trivial, --version, render, trivial, ...) so that a drift of the machine's
# speed moves all three alike. Prints each command's median wall time (min and max for the spread),
# the median of the pairwise ratio to the trivial program, and how many shared objects each maps
# (the dynamic loader's own count, LD_DEBUG=files: at start-up and by dlopen, the program itself not
# counted).
#
#   bash bench/startup.sh [ZANIFON_BINARY] [RUNS]
#
# Default binary: build/app/zanifon; default runs: 30 (after 3 not counted). Needs cc, espeak-ng and
# sox. The timer is bench/interleave.c, built here (fork, exec, a monotonic clock around the wait), so
# that the three commands can take turns; output goes to /dev/null.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
zanifon=${1:-$here/build/app/zanifon}
runs=${2:-30}

die() { echo "startup: $*" >&2; exit 1; }
[ -x "$zanifon" ] || die "$zanifon: no such program (build it: cmake --build build --target zanifon)"
for tool in cc espeak-ng sox; do
  command -v "$tool" >/dev/null || die "$tool is not installed (bash tools/setup-deps.sh --test)"
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number, not '$runs'"

work=$(mktemp -d "${TMPDIR:-/tmp}/zanifon-startup-XXXXXX")
trap 'rm -rf "$work"' EXIT

printf 'int main(void) { return 0; }\n' >"$work/trivial.c"
cc -O2 -o "$work/trivial" "$work/trivial.c"

source "$here/bench/bench-lib.sh"
# The shared timer (bench/interleave.c): runs the commands in turn, round after round.
bench_tools

bench_speech
in=$work/speech.wav
echo "zanifon: $zanifon"
echo "input: $(soxi -D "$in") s of speech, $(soxi -r "$in") Hz, $(soxi -c "$in") channel(s)"
echo "runs: $runs of each, in turn, after 3 not counted"

names=("trivial C program" "zanifon --version" "zanifon render --effect high")
trivial=("$work/trivial")
version=("$zanifon" --version)
render=("$zanifon" render --effect high "$in" "$work/out.wav")

# Shared objects mapped: the loader's "generating link map" lines, one per object it maps.
objects() {
  local log=$work/ld-$1
  shift
  LD_DEBUG=files LD_DEBUG_OUTPUT="$log" "$@" >/dev/null 2>&1
  cat "$log".* | grep -c 'generating link map' || true
  rm -f "$log".*
}
counts=("$(objects trivial "${trivial[@]}")" "$(objects version "${version[@]}")"
        "$(objects render "${render[@]}")")

mapfile -t rows < <("$work/interleave" -r 1/0 -r 2/0 "$runs" 3 "${trivial[@]}" :: "${version[@]}" :: "${render[@]}")
printf '\n%-30s %10s %10s %10s %12s %8s\n' command "median ms" "min ms" "max ms" "/ trivial" objects
for i in 0 1 2; do
  read -r _ _ med min max _ <<<"${rows[$i]}"
  ratio=1.00
  [ "$i" -gt 0 ] && read -r _ _ _ ratio _ <<<"${rows[$((i + 2))]}"
  printf '%-30s %10s %10s %10s %11.2fx %8s\n' "${names[$i]}" "$med" "$min" "$max" "$ratio" "${counts[$i]}"
done
