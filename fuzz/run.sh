#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/Fuzz*.cpp) with clang-14 in build-fuzz and runs each one for
# SECONDS (default 60). Corpora stay in build-fuzz/corpus/<target>, crash inputs go to
# build-fuzz/artifacts/<target>/. Exits non-zero when any target finds a crash.
#   fuzz/run.sh [SECONDS]
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULON_FUZZ=ON \
    -DTABULON_BUILD_TESTS=OFF -DTABULON_BUILD_BENCH=OFF >/dev/null

targets=()
for source in "$root"/fuzz/Fuzz*.cpp; do
    [ -e "$source" ] || continue
    targets+=("$(basename "$source" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets in $root/fuzz" >&2
    exit 1
fi
ninja -C "$build" "${targets[@]}"

# A few seeds for the reader: delimiter byte, quote byte, text.
seed_reader() {
    local corpus="$1"
    printf ',"a,b,c\r\n' >"$corpus/seed-plain"
    printf ',"\"a\"\"b\",\"c,d\"\r\n\"x\r\ny\",z\n' >"$corpus/seed-quoted"
    printf ',"\"a\"b\"c\" ,\"open' >"$corpus/seed-literal"
    printf '\t'"'"'a\tb\n\r'"'"'q'"'"''"'"'\t' >"$corpus/seed-tab"
    printf ',,a,,b\r\n,\r\n' >"$corpus/seed-same"
}

failed=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    if [ "$target" = FuzzReader ] && [ -z "$(ls -A "$corpus")" ]; then
        seed_reader "$corpus"
    fi
    echo "== $target: ${seconds}s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" >"$build/$target.log" 2>&1; then
        failed+=("$target")
        echo "!! $target found a problem; see $build/$target.log and $artifacts" >&2
        tail -n 30 "$build/$target.log" >&2
    else
        grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/$target.log" || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing passed: ${targets[*]}"
