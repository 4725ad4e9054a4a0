#!/usr/bin/env bash
# Installs what is missing, fetches the font, configures and builds.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
type=${BUILD_TYPE:-RelWithDebInfo}

"$root/scripts/install-deps.sh"
"$root/scripts/fetch-font.sh" "$build/assets/fonts"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" ${CMAKE_ARGS:-}
cmake --build "$build" --parallel "$(nproc)"
