#!/usr/bin/env bash
# Installs what is missing, builds a Release build and starts the editor with the given files.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=build-release
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABULON_BUILD_TESTS=OFF -DTABULON_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$jobs"

if [ -x "$build_dir/src/tabulon" ]; then
    exec "$build_dir/src/tabulon" "$@"
fi
# Until the editor exists, show what the command-line tool offers.
exec "$build_dir/src/tabulon-cli" --help
