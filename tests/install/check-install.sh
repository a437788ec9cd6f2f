#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs from it: both
# executables, a menu entry that validates and opens our file types, AppStream metadata that
# validates, the icon in every size, and manual pages that format without warnings.
# Usage: check-install.sh CMAKE BUILD_DIR VERSION
set -euo pipefail

cmake_command=$1
build_dir=$2
version=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$cmake_command" --install "$build_dir" --prefix "$prefix" >/dev/null

# Executables, and the installed copy still carries its version block.
for program in tabulon tabulon-cli; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
done
installed_version=$("$prefix/bin/tabulon-cli" --version) || fail "tabulon-cli --version failed"
[ "$installed_version" = "$version" ] || fail "tabulon-cli --version printed '$installed_version', expected '$version'"
"$prefix/bin/tabulon-cli" --help | grep -q '^Usage: tabulon-cli' || fail "tabulon-cli --help shows no usage"

# Menu entry.
desktop=$prefix/share/applications/tabulon.desktop
if [ ! -f "$desktop" ]; then
    fail "share/applications/tabulon.desktop is missing"
else
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejected tabulon.desktop"
    for line in 'Name=Tabulon CSV' 'Exec=tabulon %F' 'Icon=tabulon' 'Categories=Office;Spreadsheet;'; do
        grep -qxF "$line" "$desktop" || fail "tabulon.desktop lacks the line '$line'"
    done
    mime_types=$(sed -n 's/^MimeType=//p' "$desktop")
    for type in text/csv text/tab-separated-values text/plain; do
        case ";$mime_types" in
        *";$type;"*) ;;
        *) fail "tabulon.desktop does not offer to open $type" ;;
        esac
    done
fi

# AppStream metadata, pointing at the menu entry and the icon installed above.
metainfo=$prefix/share/metainfo/com.veltrane.TabulonCSV.metainfo.xml
if [ ! -f "$metainfo" ]; then
    fail "share/metainfo/com.veltrane.TabulonCSV.metainfo.xml is missing"
else
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejected the metainfo"
    grep -qF '<launchable type="desktop-id">tabulon.desktop</launchable>' "$metainfo" \
        || fail "the metainfo does not launch tabulon.desktop"
    grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
fi

# Icons: the scalable one, and each PNG at the size its folder names (PNG width and height are the
# big-endian words at bytes 16 and 20).
icons=$prefix/share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/tabulon.svg" 2>/dev/null || fail "the scalable icon is missing"
for size in 16 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/tabulon.png
    if [ ! -f "$png" ]; then
        fail "the ${size}x${size} icon is missing"
        continue
    fi
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" \
        | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4), ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }')
    if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
        fail "the ${size}x${size} icon is ${width}x${height}"
    fi
done

# Manual pages: groff's warnings go to stderr, so any output there is a fault in the page.
for page in tabulon tabulon-cli; do
    file=$prefix/share/man/man1/$page.1
    if [ ! -f "$file" ]; then
        fail "share/man/man1/$page.1 is missing"
        continue
    fi
    warnings=$(groff -man -Tutf8 -ww -z "$file" 2>&1)
    [ -z "$warnings" ] || fail "$page.1 formats with warnings: $warnings"
    grep -qi "^\.TH $page " "$file" || fail "$page.1 has no title line for $page"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install layout OK"
