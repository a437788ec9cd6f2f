#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest, headless.
# The exit status is the tests' result.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=${TABULON_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$jobs"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 600
