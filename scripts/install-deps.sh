#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and headless runs need.
set -euo pipefail

packages=(
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-image-formats-plugins
    libqt6opengl6-dev qcoro-qt6-dev nlohmann-json3-dev libmpv-dev libgl-dev libbenchmark-dev
    cmake ninja-build g++ pkg-config
    xvfb xauth x11-utils openbox xdotool curl fonts-noto-core ffmpeg libgl1-mesa-dri
    fonts-blankenburg python3-fonttools
    g++-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The font comes from the npm registry; a machine may already have Node.js from elsewhere.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
else
    sudo=
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
