#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build tree
# (build-asan/ beside build/), with the suppressions of tests/sanitizers. SANITIZE_LEAKS=0 leaves
# the leak check at exit out. Extra arguments go to ctest (e.g. -R home).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$root/build-asan}
jobs=${SANITIZE_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
"$root/scripts/fetch-font.sh" "$build/data/assets/fonts"
"$root/scripts/fetch-icons.sh" "$build/data/assets/icons"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON \
    -DCORVANE_SANITIZE_LEAKS="$([ "${SANITIZE_LEAKS:-1}" = 0 ] && echo OFF || echo ON)" ${CMAKE_ARGS:-}
cmake --build "$build" --parallel "$jobs"
cd "$build"
# The Windows tree (mingw, run under wine) is built without the sanitizers and is not part of this run.
ctest --output-on-failure --parallel "$jobs" --timeout 1800 -E '^win32\.' "$@"
