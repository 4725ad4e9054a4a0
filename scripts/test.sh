#!/usr/bin/env bash
# The whole test run on a fresh machine: install, build, run every test.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "${TEST_JOBS:-$(nproc)}" --timeout 600 "$@"
