#!/usr/bin/env bash
# Builds Zanifon (installing the Debian packages it needs) and starts it. Arguments go to zanifon.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZANIFON_TESTS=OFF -DZANIFON_BENCH=OFF >/dev/null
cmake --build build -j"$jobs" --target zanifon
exec ./build/app/zanifon "$@"
