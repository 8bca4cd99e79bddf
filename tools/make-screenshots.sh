#!/usr/bin/env bash
# Makes the README's screenshots (docs/screenshots/*.png, 480 x 800 like the window at 2x) from the
# headless app: idle, recording, after the robot voice, the save popup. Builds the screen test and
# runs its Screenshots case; needs no display. BUILD_DIR picks the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
build=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZANIFON_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target screen_snapshot_test
ZANIFON_WRITE_SCREENSHOTS="$PWD/docs/screenshots" \
  "$build/tests/screen_snapshot_test" --gtest_filter='*.Screenshots' --gtest_brief=1
