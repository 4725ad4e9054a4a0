#!/usr/bin/env bash
# Installs what is missing, fetches the font, configures and builds; then the Windows tree, which the
# wine test of the Linux build runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
windows=$build/windows
type=${BUILD_TYPE:-RelWithDebInfo}

"$root/scripts/install-deps.sh"
"$root/scripts/fetch-font.sh" "$build/data/assets/fonts"
"$root/scripts/fetch-icons.sh" "$build/data/assets/icons"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCORVANE_WINDOWS_BUILD_DIR="$windows" ${CMAKE_ARGS:-}
cmake --build "$build" --parallel "${BUILD_JOBS:-$(nproc)}"

cmake -S "$root/tests/win32" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake"
cmake --build "$windows" --parallel "${BUILD_JOBS:-$(nproc)}"
