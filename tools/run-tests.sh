#!/usr/bin/env bash
# Builds Zanifon and runs every test: the default build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the sample checksums in a -march=native build (which must match the
# default build bit for bit), the tests that run threads under ThreadSanitizer, and each fuzz target
# (tests/fuzz) for a bounded time in a clang build. Installs the Debian packages it needs first. Needs
# no display.
#
# The robustness runs are sized so that the whole run takes well under 45 minutes on two cores (about
# 16 minutes from a clean tree on a 2-core slice of a current machine): the monkey
# (tests/monkey_test.cpp) plays 1,000,000 events in the default build, 300,000 under AddressSanitizer
# and 50,000 under ThreadSanitizer, and each fuzz target runs 120 s, two at a time.
# ZANIFON_LONG_TESTS=1 makes all of them ten times as long; ZANIFON_FUZZ_SECONDS sets the fuzzing time
# per target on its own.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-deps.sh --test

jobs=$(nproc 2>/dev/null || echo 2)
status=0
export ZANIFON_LONG_TESTS=${ZANIFON_LONG_TESTS:-0}
scale=1
if [ "$ZANIFON_LONG_TESTS" = 1 ]; then scale=10; fi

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
  ZANIFON_MONKEY_EVENTS=$((300000 * scale)) \
  run_suite build-asan "AddressSanitizer + UndefinedBehaviorSanitizer build"

cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Release -DZANIFON_NATIVE=ON -DZANIFON_BENCH=OFF >/dev/null
if [ -f tests/render_checksum_test.cpp ]; then
  cmake --build build-native -j"$jobs" --target render_checksum_test
  run_suite build-native "-march=native build: render checksums" -R RenderChecksum
fi

# The tests whose code runs on more than one thread: the render thread behind the form, the event
# loop's posts and waits, the audio devices' callbacks, the SDL backend's audio thread, the base's
# threads that start on another core, the capture filter's forecast on the worker pool.
tsan_tests=(base_types_test platform_loop_test platform_audio_test platform_ui_test sdl_backend_test effect_renders_test
            form_commands_test form_lifecycle_test form_playback_test form_recording_test form_saving_test
            touch_input_test headless_unwatched_test app_startup_test monkey_test band_pass_pieces_test)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANIFON_TSAN=ON -DZANIFON_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}"
# Only those are built: the other programs' tests (<program>_NOT_BUILT), the layer probes, the fuzz
# replays and the window's end-to-end test stay out.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ZANIFON_MONKEY_EVENTS=$((50000 * scale)) \
  run_suite build-tsan "ThreadSanitizer build: the tests that run threads" \
  -E '_NOT_BUILT$|^LayerRules[.]|^Fuzz[.]' -LE e2e

# The fuzz targets under libFuzzer, from the committed corpus and what earlier runs of this build
# folder added to it. Without clang (setup-deps.sh installs it) the corpus still ran above, as tests.
if command -v clang++ >/dev/null; then
  echo "== fuzzing (clang, libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer)"
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DZANIFON_FUZZ=ON -DZANIFON_BENCH=OFF >/dev/null
  fuzz_targets=()
  for f in tests/fuzz/*_fuzz.cpp; do fuzz_targets+=("$(basename "$f" .cpp)"); done
  cmake --build build-fuzz -j"$jobs" --target "${fuzz_targets[@]}"
  if ! ZANIFON_FUZZ_JOBS=$jobs bash tests/fuzz/run-fuzzers.sh build-fuzz "${ZANIFON_FUZZ_SECONDS:-$((120 * scale))}"; then
    status=1
  fi
else
  echo "== fuzzing skipped: no clang++"
  status=1
fi

exit $status
