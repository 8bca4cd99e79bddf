#!/usr/bin/env bash
# Builds Zanifon and runs every test: the default build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the sample checksums in a -march=native build (which must match the
# default build bit for bit). Installs the Debian packages it needs first. Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-deps.sh --test

jobs=$(nproc 2>/dev/null || echo 2)
status=0

run_suite() {
  local dir=$1 label=$2
  shift 2
  echo "== $label"
  if ! ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"; then
    status=1
  fi
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZANIFON_TESTS=ON -DZANIFON_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
run_suite build "default build"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANIFON_SANITIZE=ON -DZANIFON_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan "AddressSanitizer + UndefinedBehaviorSanitizer build"

cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Release -DZANIFON_NATIVE=ON -DZANIFON_BENCH=OFF >/dev/null
if [ -f tests/render_checksum_test.cpp ]; then
  cmake --build build-native -j"$jobs" --target render_checksum_test
  run_suite build-native "-march=native build: render checksums" -R RenderChecksum
fi

exit $status
