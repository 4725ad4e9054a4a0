#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build tree
# (build-asan/ beside build/), with the suppressions of tests/sanitizers. SANITIZE_LEAKS=0 leaves
# the leak check at exit out. SANITIZE_SCOPE=floors builds and runs only the tests of the core,
# platform and data floors and the damaged-answer rows, with CORVANE_MUTATIONS_PER_OPERATION answers
# per operation (1000 unless set): the share CI runs. Extra arguments go to ctest (e.g. -R home).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$root/build-asan}
jobs=${SANITIZE_JOBS:-$(nproc)}
scope=${SANITIZE_SCOPE:-all}

"$root/scripts/install-deps.sh"
"$root/scripts/fetch-font.sh" "$build/data/assets/fonts"
"$root/scripts/fetch-icons.sh" "$build/data/assets/icons"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON \
    -DCORVANE_SANITIZE_LEAKS="$([ "${SANITIZE_LEAKS:-1}" = 0 ] && echo OFF || echo ON)" ${CMAKE_ARGS:-}
case "$scope" in
all)
    cmake --build "$build" --parallel "$jobs"
    cd "$build"
    # The Windows tree (mingw, run under wine) is built without the sanitizers and is not part of this run.
    ctest --output-on-failure --parallel "$jobs" --timeout 1800 -E '^win32\.' "$@"
    ;;
floors)
    # Each tests/<floor>/tst_<name>.cpp is the target tst_<floor>_<name> of the test <floor>.<name>.
    targets=(tst_features_answer_mutations)
    for source in "$root"/tests/{core,platform,data}/tst_*.cpp; do
        floor=$(basename "$(dirname "$source")")
        targets+=("tst_${floor}_$(basename "$source" .cpp | sed 's/^tst_//')")
    done
    cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
    cd "$build"
    CORVANE_MUTATIONS_PER_OPERATION=${CORVANE_MUTATIONS_PER_OPERATION:-1000} \
        ctest --output-on-failure --parallel "$jobs" --timeout 1800 \
        -R '^((core|platform|data)\.|features\.answer_mutations\.)' "$@"
    ;;
*)
    echo "SANITIZE_SCOPE is all or floors, not '$scope'" >&2
    exit 2
    ;;
esac
