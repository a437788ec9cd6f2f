#!/usr/bin/env bash
# The sanitizer pass: the engine tests (core, csv, sheet, cli) under AddressSanitizer and
# UndefinedBehaviorSanitizer, the worker tests under ThreadSanitizer. Each has its own build folder.
# Tests of multi-gigabyte inputs are left to the plain build: under the sanitizers they would only
# measure shadow memory.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
skip='-*FileOfTwoAndAHalfGigabytes*:*QuotedValueOf200Megabytes*:*CsvParserLargeFile*'

build() { # build DIR SANITIZERS TARGETS...
    local dir="$1" sanitizers="$2"
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTABULON_BUILD_BENCH=OFF \
        -DTABULON_SANITIZE="$sanitizers" >/dev/null
    cmake --build "$dir" --parallel "$jobs" --target "$@"
}

status=0
build build-asan address,undefined tabulon_core_tests tabulon_csv_tests tabulon_sheet_tests tabulon-cli tabulon_cli_tests
for folder in core csv sheet cli; do
    echo "== $folder tests under address,undefined"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build-asan/tests/tabulon_${folder}_tests" --gtest_brief=1 --gtest_filter="$skip" || status=1
done

build build-tsan thread tabulon_workers_tests
echo "== workers tests under thread"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    build-tsan/tests/tabulon_workers_tests --gtest_brief=1 --gtest_filter="$skip" || status=1
exit $status
