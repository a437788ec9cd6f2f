#!/usr/bin/env bash
# Installs, with apt-get, only the Debian packages that the build, the tests, the benchmarks,
# the fuzzers and the screenshots need and that are not installed yet. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-websockets-dev
    libpugixml-dev libfreexl-dev libboost-stacktrace-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev libfuzzer-14-dev
    python3 python3-xlwt xvfb xauth x11-utils imagemagick xdotool adwaita-icon-theme
    miller libreoffice-calc-nogui poppler-utils fonts-liberation
    fonts-wqy-microhei fonts-noto-color-emoji fonts-lohit-deva
    desktop-file-utils appstream groff-base
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
