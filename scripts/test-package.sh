#!/usr/bin/env bash
# Installs the Debian package with apt-get and proves that what it installed runs: tabulon-cli
# answers --help and --version, and the editor starts headless and is still running a few seconds
# later. The package is removed again at the end unless --keep is given. Needs root (or sudo).
# Usage: scripts/test-package.sh [--keep] [PACKAGE.deb]   (default: the newest build-package/tabulon-csv_*.deb)
set -euo pipefail
cd "$(dirname "$0")/.."

keep=0
if [ "${1:-}" = "--keep" ]; then
    keep=1
    shift
fi
deb=${1:-}
if [ -z "$deb" ]; then
    for candidate in build-package/tabulon-csv_*.deb; do
        if [ -f "$candidate" ] && { [ -z "$deb" ] || [ "$candidate" -nt "$deb" ]; }; then
            deb=$candidate
        fi
    done
fi
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    echo "test-package.sh: no package; build one with scripts/package.sh" >&2
    exit 2
fi
deb=$(realpath "$deb")
package=$(dpkg-deb --field "$deb" Package)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

sandbox=$(mktemp -d)
editor_pid=
cleanup() {
    if [ -n "$editor_pid" ] && kill -0 "$editor_pid" 2>/dev/null; then
        kill -KILL "$editor_pid" 2>/dev/null || true
    fi
    rm -rf "$sandbox"
    if [ "$keep" -eq 0 ]; then
        echo "== removing $package"
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y "$package" >/dev/null || true
    fi
}
trap cleanup EXIT

echo "== installing $deb"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "$deb"
dpkg-query -W -f='${Package} ${Version} ${Status}\n' "$package"

echo "== installed files"
dpkg -L "$package" | grep -E '^/usr/(bin|share/(applications|metainfo|man/man1|icons/hicolor/[^/]+/apps))/.'

# The installed programs, not any copy on the PATH before them.
tabulon=/usr/bin/tabulon
tabulon_cli=/usr/bin/tabulon-cli

echo "== tabulon-cli --version"
"$tabulon_cli" --version
echo "== tabulon-cli --help"
"$tabulon_cli" --help | head -n 3

# The editor runs headless in a home of its own, so that it neither hands off to an editor the
# user has open nor touches the user's settings.
mkdir -m 700 "$sandbox/runtime"
mkdir -p "$sandbox/home" "$sandbox/config"
printf 'name,amount\nalpha,1\nbeta,2\n' >"$sandbox/sample.csv"

echo "== starting tabulon (offscreen) with a CSV file"
HOME=$sandbox/home XDG_CONFIG_HOME=$sandbox/config XDG_RUNTIME_DIR=$sandbox/runtime \
    QT_QPA_PLATFORM=offscreen "$tabulon" "$sandbox/sample.csv" >"$sandbox/editor.log" 2>&1 &
editor_pid=$!
sleep 4
if ! kill -0 "$editor_pid" 2>/dev/null; then
    status=0
    wait "$editor_pid" || status=$?
    echo "FAIL: tabulon ended within 4 seconds (exit status $status):" >&2
    cat "$sandbox/editor.log" >&2
    exit 1
fi
echo "tabulon (pid $editor_pid) is still running after 4 seconds"

# SIGTERM closes the window the way the user would; nothing was edited, so it ends without asking.
kill -TERM "$editor_pid"
for _ in $(seq 1 50); do
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$editor_pid" 2>/dev/null; then
    echo "FAIL: tabulon did not end within 5 seconds of SIGTERM" >&2
    exit 1
fi
status=0
wait "$editor_pid" || status=$?
editor_pid=
echo "tabulon ended on SIGTERM with exit status $status"
if [ -s "$sandbox/editor.log" ]; then
    echo "-- its output:"
    cat "$sandbox/editor.log"
fi
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status" >&2; exit 1; }

echo "PASS: $package installs, tabulon starts, tabulon-cli runs"
