#!/usr/bin/env bash
# Runs the Windows test programs of a built Windows tree under wine: in a virtual display, in a
# throwaway wine prefix made here and deleted on the way out. Usage: run-wine-tests.sh WINDOWS_BUILD_DIR
set -euo pipefail

build=$(cd "${1:?the Windows build folder}" && pwd)
wine=${WINE64:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}
programs=(test_platform test_program)

for program in "${programs[@]}"; do
    if [ ! -f "$build/$program.exe" ]; then
        echo "$build/$program.exe is missing: scripts/build.sh builds the Windows tree" >&2
        exit 1
    fi
done

# Always a display of our own, so no window reaches a desktop and CI needs none.
if [ -z "${TARNEL_WINE_DISPLAY:-}" ]; then
    export TARNEL_WINE_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" "$0" "$@"
fi

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-wine.XXXXXX")
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them, and they would ask on a display.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# The first start of a prefix builds it, 10 to 15 s; every program after that starts quickly.
started=$SECONDS
"$wine" wineboot --init >/dev/null 2>&1
echo "wine prefix ready in $((SECONDS - started)) s"

failed=0
for program in "${programs[@]}"; do
    if ! "$wine" "$build/$program.exe"; then
        echo "$program failed" >&2
        failed=1
    fi
done
exit $failed
