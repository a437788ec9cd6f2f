#!/usr/bin/env bash
# Installs what is missing, builds the editor (Release) and starts it with the given files:
#     ./run.sh [FILE...]
# TABULON_RUN_BUILD_DIR chooses another build folder.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=${TABULON_RUN_BUILD_DIR:-build-release}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABULON_BUILD_TESTS=OFF -DTABULON_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$jobs" --target tabulon

exec "$build_dir/src/tabulon" "$@"
