#!/usr/bin/env bash
# Times the reader of tabulon-cli against Python's csv module on the same generated file, in one
# run, and prints the speeds and their ratio; then the editor's open of that file and of the mixed
# one against the reader; then load and save against other tools. Builds nothing: pass a build
# directory that holds src/tabulon-cli and bench/tabulon-gen-csv, and for the editor's open
# bench/tabulon_bench_editor_open (default: build-release/ at the repository root).
#   bench/compare.sh [BUILD_DIR]
# The data files are /tmp/tabulon-bench-<MB>mb.csv and, with non-ASCII names, places and text,
# /tmp/tabulon-bench-<MB>mb-mixed.csv (TABULON_BENCH_MB, default 1024), generated when missing.
# Each command runs three times; the best time counts (TABULON_EDITOR_RUNS for the editor's open).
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

# ---- The editor's open against the reader, on the ASCII and the mixed file ----
# tabulon_bench_editor_open --open shows an editor frame of 1280 x 800 (offscreen) and opens the
# file as the editor does: inspection, load, width measuring, the grid's first paint. Its figures
# are its own (from the open to the end of the load); the CPU ratio divides the CPU time of its
# whole process during the open (every thread) by that of the whole tabulon-cli parse --count run.
editor="$build/bench/tabulon_bench_editor_open"
editor_runs="${TABULON_EDITOR_RUNS:-3}"

# cpu_run OUT command...: runs the command once (output to OUT) and prints "WALL CPU" in seconds,
# CPU being the user and system time of the command and its children.
cpu_run() {
    local out="$1" start end
    shift
    start=$(date +%s.%N)
    ("$@" >"$out"; times >"$out.times")
    end=$(date +%s.%N)
    # times prints the shell's own line, then its children's: "0m1.250s 0m0.104s".
    awk -v s="$start" -v e="$end" 'NR == 2 {
        cpu = 0
        for (i = 1; i <= 2; i++) { split($i, part, "m"); sub("s", "", part[2]); cpu += part[1] * 60 + part[2] }
        printf "%.3f %.3f\n", e - s, cpu
    }' "$out.times"
}

# editor_open_best FILE: the key=value line of the fastest of editor_runs opens.
editor_open_best() {
    local best="" line load best_load=""
    for ((run = 0; run < editor_runs; run++)); do
        line=$("$editor" --open "$1" 2>"$scratch/editor-stderr") || {
            cat "$scratch/editor-stderr" >&2
            return 1
        }
        load=$(tr ' ' '\n' <<<"$line" | awk -F= '$1 == "load_s" { print $2 }')
        if [ -z "$best_load" ] || awk -v a="$load" -v b="$best_load" 'BEGIN { exit !(a < b) }'; then
            best="$line"
            best_load="$load"
        fi
    done
    echo "$best"
}

echo
if [ -x "$editor" ]; then
    mixed_file="/tmp/tabulon-bench-${megabytes}mb-mixed.csv"
    if [ ! -f "$mixed_file" ] || [ "$(stat -c %s "$mixed_file")" -lt "$bytes_wanted" ]; then
        echo "generating $mixed_file ($megabytes MiB)"
        "$generator" --mixed "$megabytes" "$mixed_file"
    fi
    cat "$mixed_file" >/dev/null
    echo "editor open against tabulon-cli parse --count (cli best of 3, editor best of $editor_runs)"
    for data in "$file" "$mixed_file"; do
        data_bytes=$(stat -c %s "$data")
        cli_best=""
        for _ in 1 2 3; do
            cli_run=$(cpu_run "$scratch/cli-count" "$cli" parse --count "$data")
            cli_best=$(awk -v r="$cli_run" -v b="$cli_best" 'BEGIN {
                split(r, x, " "); if (b == "") { print r; exit }
                split(b, y, " "); printf "%s %s\n", (x[1] < y[1] ? x[1] : y[1]), (x[2] < y[2] ? x[2] : y[2]) }')
        done
        editor_line=$(editor_open_best "$data")
        awk -v file="$data" -v bytes="$data_bytes" -v cli="$cli_best" -v line="$editor_line" 'BEGIN {
            n = split(line, pairs, " ")
            for (i = 1; i <= n; i++) { split(pairs[i], kv, "="); e[kv[1]] = kv[2] }
            split(cli, c, " ")
            mb = bytes / 1000000
            printf "file            %s (%d bytes)\n", file, bytes
            printf "tabulon-cli     %8.3f s  %8.1f MB/s   CPU %8.3f s\n", c[1], mb / c[1], c[2]
            printf "editor open     %8.3f s  %8.1f MB/s   CPU %8.3f s   first rows painted %.3f s   RSS %.0f MB (%.2f x file)\n",
                e["load_s"], mb / e["load_s"], e["cpu_s"], e["first_paint_s"], e["rss_mb"], e["rss_ratio"]
            printf "CPU ratio       %8.2f x (editor open CPU / tabulon-cli CPU)\n", e["cpu_s"] / c[2]
        }'
    done
else
    echo "missing $editor (a build with the user interface makes it): editor open skipped"
fi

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
