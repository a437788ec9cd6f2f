#!/usr/bin/env bash
# Times the reader of tabulon-cli against Python's csv module on the same generated file, in one
# run, and prints the speeds and their ratio. Builds nothing: pass a build directory that holds
# src/tabulon-cli and bench/tabulon-gen-csv (default: build-release/ at the repository root).
#   bench/compare.sh [BUILD_DIR]
# The data file is /tmp/tabulon-bench-<MB>mb.csv (TABULON_BENCH_MB, default 1024), generated when
# missing. Each command runs three times; the best time counts.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-release}"
megabytes="${TABULON_BENCH_MB:-1024}"
file="/tmp/tabulon-bench-${megabytes}mb.csv"
cli="$build/src/tabulon-cli"
generator="$build/bench/tabulon-gen-csv"

for tool in "$cli" "$generator"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool: build it first (e.g. cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build-release)" >&2
        exit 1
    fi
done
if ! command -v python3 >/dev/null; then
    echo "python3 is needed for the comparison" >&2
    exit 1
fi

bytes_wanted=$((megabytes * 1024 * 1024))
if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -lt "$bytes_wanted" ]; then
    echo "generating $file ($megabytes MiB)"
    "$generator" "$megabytes" "$file"
fi
bytes=$(stat -c %s "$file")
cat "$file" >/dev/null # into the page cache, so both tools read from memory

# best_of_three OUT command...: prints the best wall time of three runs, in seconds; the command's
# output goes to the file OUT.
best_of_three() {
    local out="$1" best="" start end
    shift
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$@" >"$out"
        end=$(date +%s.%N)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
    done
    echo "$best"
}

python_count='import csv,sys; f=open(sys.argv[1],newline="",encoding="latin-1"); print(sum(1 for _ in csv.reader(f)))'

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
tabulon_time=$(best_of_three "$scratch/tabulon" "$cli" parse --count "$file")
python_time=$(best_of_three "$scratch/python" python3 -c "$python_count" "$file")
tabulon_output=$(tr -s '\n' ' ' <"$scratch/tabulon" | sed 's/ *$//')
python_output=$(tr -s '\n' ' ' <"$scratch/python" | sed 's/ *$//')

awk -v bytes="$bytes" -v file="$file" -v tt="$tabulon_time" -v pt="$python_time" \
    -v to="$tabulon_output" -v po="$python_output" 'BEGIN {
    mb = bytes / 1000000
    printf "file            %s (%d bytes)\n", file, bytes
    printf "tabulon-cli     %8.3f s  %8.1f MB/s   (%s)\n", tt, mb / tt, to
    printf "python3 csv     %8.3f s  %8.1f MB/s   (%s rows)\n", pt, mb / pt, po
    printf "ratio           %8.2f x (python time / tabulon-cli time)\n", pt / tt
}'
