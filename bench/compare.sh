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

# ---- Load and save: tabulon-cli convert against LibreOffice, Python's csv module and Miller ----
# Each tool reads the file and writes every row back as CSV. Tools that are not installed are
# skipped. LibreOffice keeps at most 1,048,576 rows per sheet and converts at a few MB/s, so it gets
# a file of the first TABULON_SOFFICE_MB MiB of the same data (default 64; 0 = the whole file);
# ratios compare speeds in MB/s, so they stay fair. TABULON_CONVERT_RUNS runs per tool (default
# 1, the best counts); the outputs go to a scratch folder beside nothing of the user's.
convert_runs="${TABULON_CONVERT_RUNS:-1}"
soffice_megabytes="${TABULON_SOFFICE_MB:-64}"

# best_time RUNS command...: the best wall time in seconds; output discarded, failure fatal.
best_time() {
    local runs="$1" best="" start end
    shift
    for ((run = 0; run < runs; run++)); do
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
    done
    echo "$best"
}

python_convert='import csv, sys
with open(sys.argv[1], newline="", encoding="latin-1") as source, \
        open(sys.argv[2], "w", newline="", encoding="latin-1") as target:
    csv.writer(target, lineterminator="\r\n").writerows(csv.reader(source))'

convert_results="$scratch/convert-results"
: >"$convert_results"
# add_result NAME SECONDS BYTES
add_result() { echo "$1|$2|$3" >>"$convert_results"; }

echo
echo "convert (load and save, $convert_runs run(s) each, best counts)"
tabulon_convert_time=$(best_time "$convert_runs" "$cli" --settings "$scratch/settings.config" convert "$file" "$scratch/tabulon-out.csv")
add_result "tabulon-cli convert" "$tabulon_convert_time" "$bytes"
rm -f "$scratch/tabulon-out.csv"

python_convert_time=$(best_time "$convert_runs" python3 -c "$python_convert" "$file" "$scratch/python-out.csv")
add_result "python3 csv" "$python_convert_time" "$bytes"
rm -f "$scratch/python-out.csv"

if command -v mlr >/dev/null; then
    mlr_time=$(best_time "$convert_runs" sh -c 'mlr --csv --implicit-csv-header --headerless-csv-output cat "$1" >"$2"' \
        mlr "$file" "$scratch/mlr-out.csv")
    add_result "mlr --csv cat" "$mlr_time" "$bytes"
    rm -f "$scratch/mlr-out.csv"
else
    echo "mlr not installed (Debian: miller): skipped"
fi

soffice=$(command -v soffice || command -v libreoffice || true)
if [ -n "$soffice" ]; then
    soffice_file="$file"
    if [ "$soffice_megabytes" -gt 0 ]; then
        soffice_file="$scratch/soffice-in.csv"
        "$generator" "$soffice_megabytes" "$soffice_file"
    fi
    soffice_bytes=$(stat -c %s "$soffice_file")
    mkdir -p "$scratch/soffice-out"
    # A profile of its own: nothing of the user's LibreOffice is touched. A first run creates it,
    # untimed, so that the timed runs measure the conversion.
    soffice_run() {
        "$soffice" -env:UserInstallation="file://$scratch/soffice-profile" --headless --convert-to csv \
            --outdir "$scratch/soffice-out" "$1" 2>/dev/null
    }
    printf 'a,b\r\n' >"$scratch/soffice-warm.csv"
    soffice_run "$scratch/soffice-warm.csv" >/dev/null 2>&1 || true
    soffice_time=$(best_time "$convert_runs" soffice_run "$soffice_file")
    add_result "LibreOffice --convert-to csv" "$soffice_time" "$soffice_bytes"
    rm -rf "$scratch/soffice-out" "$soffice_file"
else
    echo "LibreOffice not installed (Debian: libreoffice-calc-nogui): skipped"
fi

awk -F'|' -v tt="$tabulon_convert_time" -v tb="$bytes" 'BEGIN { base = (tb / 1000000) / tt }
{
    rate = ($3 / 1000000) / $2
    printf "%-30s %9.3f s  %8.1f MB/s  on %7.1f MB   tabulon-cli is %7.2f x faster\n", $1, $2, rate, $3 / 1000000, base / rate
}' "$convert_results"
