#!/usr/bin/env bash
# Fault drill for the safe save: kills `tabulon-cli convert` with SIGKILL at random moments while
# it writes over an existing file, and counts what the file is afterwards:
#   old          the file as it was before the save
#   new          the file as the save meant to write it
#   recoverable  neither, but a backup holds the old file (.NAME.~XXXXXXXX.bak beside it, or
#                .NAME.~XXXXXXXX.HASH.bak in the temporary folder), and the editor offers it when
#                the file is opened
#   lost         none of these
# Three save paths: "rename" (a temporary file renamed over the target), "in-place" (the target
# has a second hard link, so it is written in place after a backup beside it) and "read-only"
# (its folder takes no new files: written in place after a backup in the temporary folder).
# Lost must be 0.
#   scripts/fault-drill.sh [BUILD_DIR] [TRIALS]    (defaults: build, 50)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
trials="${2:-50}"
cli="$build/src/tabulon-cli"
generator="$build/bench/tabulon-gen-csv"
for tool in "$cli" "$generator"; do
    [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
# The backups of the read-only path go here, where the drill can count them.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
settings="$work/settings.config"
"$generator" 24 "$work/input.csv" >/dev/null
"$generator" --mixed 24 "$work/old.csv" >/dev/null
# What a save that ends writes: the same conversion, once, undisturbed.
"$cli" --settings "$settings" convert "$work/input.csv" "$work/expected.csv"
start=$(date +%s%N)
"$cli" --settings "$settings" convert "$work/input.csv" "$work/timing.csv"
span_us=$((($(date +%s%N) - start) / 1000))
old_sum=$(sha256sum <"$work/old.csv")
new_sum=$(sha256sum <"$work/expected.csv")

drill() { # drill PATH-KIND
    local kind="$1" old=0 new=0 recoverable=0 lost=0 i target dir
    for ((i = 0; i < trials; i++)); do
        dir="$work/$kind-$i"
        mkdir "$dir"
        target="$dir/data.csv"
        cp "$work/old.csv" "$target"
        [ "$kind" = in-place ] && ln "$target" "$dir/other-link.csv"
        [ "$kind" = read-only ] && chmod 555 "$dir"
        "$cli" --settings "$settings" convert "$work/input.csv" "$target" &
        local pid=$!
        sleep "$(awk -v us=$((RANDOM * span_us / 32768)) 'BEGIN { printf "%.6f", us / 1e6 }')"
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        local sum
        sum=$(sha256sum <"$target")
        if [ "$sum" = "$old_sum" ]; then
            old=$((old + 1))
        elif [ "$sum" = "$new_sum" ]; then
            new=$((new + 1))
        else
            local found=0 backup
            for backup in "$dir"/.data.csv.~????????.bak "$TMPDIR"/.data.csv.~????????.????????????????.bak; do
                [ -f "$backup" ] && [ "$(sha256sum <"$backup")" = "$old_sum" ] && found=1
            done
            if [ $found = 1 ]; then recoverable=$((recoverable + 1)); else lost=$((lost + 1)); fi
        fi
        chmod 755 "$dir"
        rm -rf "$dir" "$TMPDIR"/.data.csv.~*
    done
    printf '%-9s trials=%d old=%d new=%d recoverable=%d lost=%d\n' "$kind" "$trials" $old $new $recoverable $lost
    [ $lost -eq 0 ]
}

status=0
drill rename || status=1
drill in-place || status=1
drill read-only || status=1
exit $status
