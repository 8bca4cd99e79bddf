#!/usr/bin/env bash
# Runs the libFuzzer programs of a -DZANIFON_FUZZ=ON build for a bounded time each, a few at a time:
#   tests/fuzz/run-fuzzers.sh <build folder> <seconds per target> [target...]
# Each starts from the committed corpus and regressions (read only) and a working corpus of its own
# in <build>/fuzz-work/<target>/corpus, which later runs keep growing. A crash, a leak, an input that
# takes 30 s, an allocation of 256 MiB or more, or a broken property stops that target; the input is
# left in <build>/fuzz-work/<target>/, to be committed under tests/fuzz/regressions/<target>/ with the
# fix. Parallel runs: ZANIFON_FUZZ_JOBS (default: the processor count). Exit status 1 when any target
# found something.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
seconds="${2:?seconds per target}"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/*_fuzz.cpp; do n=$(basename "$f" _fuzz.cpp); targets+=("$n"); done
fi
jobs="${ZANIFON_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"

run_one() {
  local name=$1 here=$2 build=$3 seconds=$4
  local work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus"
  local inputs=("$work/corpus" "$here/corpus/$name")
  [ -d "$here/regressions/$name" ] && inputs+=("$here/regressions/$name")
  local log="$work/last-run.log"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$work/" "${inputs[@]}" >"$log" 2>&1
  local rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    echo "fuzz $name: FOUND something after ${runs:-?} inputs (exit $rc); log: $log"
    grep -E "^==[0-9]+==ERROR|fuzz property broken|SUMMARY|Test unit written|ALARM|out-of-memory" "$log" | head -8 | sed 's/^/  /'
    return 1
  fi
}
export -f run_one

printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$here" "$build" "$seconds"
