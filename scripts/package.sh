#!/usr/bin/env bash
# Builds the Debian package of Tabulon CSV with CPack and prints its path.
# Usage: scripts/package.sh [BUILD_DIR]   (default: build-package; an existing build is reused)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-package}

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTABULON_BUILD_TESTS=OFF -DTABULON_BUILD_BENCH=OFF
fi
# Only what the package holds: an existing build may have tests and benchmarks configured.
cmake --build "$build_dir" --target tabulon tabulon-cli

(cd "$build_dir" && cpack -G DEB -C Release >/dev/null)

deb=
for candidate in "$build_dir"/tabulon-csv_*.deb; do
    if [ -z "$deb" ] || [ "$candidate" -nt "$deb" ]; then
        deb=$candidate
    fi
done
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Recommends\):/\1:/p' >&2
realpath "$deb"
