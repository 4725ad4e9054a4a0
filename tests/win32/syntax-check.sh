#!/bin/sh
# Compiles every Windows-only source of ours with mingw-w64, syntax only, as a Windows build sees it
# (the compiler's _WIN32, so Q_OS_WIN; the Windows headers; the toolkit's headers and ours), so a
# typo in a branch that the Linux build never compiles fails the test run. The fixture beside this
# script goes first: clean it must compile, and with its typo it must fail naming the typo, or the
# check would be passing files it does not really see.
# Usage: syntax-check.sh COMPILER FLAGS_FILE SOURCE_ROOT
set -eu

compiler=$1
flags=$2
root=$3
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

compile() {
    "$compiler" "@$flags" "$@"
}

if ! compile "$here/syntax_fixture.cpp" >"$log" 2>&1; then
    cat "$log"
    echo "FAILED: the clean fixture does not compile as for Windows"
    exit 1
fi
if compile -DSYNTAX_FIXTURE_TYPO "$here/syntax_fixture.cpp" >"$log" 2>&1; then
    echo "FAILED: the fixture's typo compiled"
    exit 1
fi
if ! grep -q "MAX_PAHT" "$log"; then
    cat "$log"
    echo "FAILED: the fixture failed, but not on its typo"
    exit 1
fi
echo "ok: the fixture's Windows-only typo is refused"

# The host's Windows files (main_win32.cpp is built and run under wine by the Windows tree), and
# every file of the application that has a Windows branch; a header is compiled as its own unit.
files=$(
    cd "$root"
    for f in src/host/*_win32.cpp; do
        [ "$f" = src/host/main_win32.cpp ] || echo "$f"
    done
    grep -rl --include='*.cpp' --include='*.h' -e 'Q_OS_WIN' src/app | sort
)

failed=0
for f in $files; do
    case $f in
        *.h) set -- -x c++ ;;
        *) set -- ;;
    esac
    if compile "$@" "$root/$f" >"$log" 2>&1; then
        echo "ok: $f"
    else
        cat "$log"
        echo "FAILED: $f"
        failed=1
    fi
done
exit $failed
