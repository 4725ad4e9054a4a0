#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build tree
# (build-asan/ beside build/), with the suppressions of tests/sanitizers. SANITIZE_LEAKS=0 leaves
# the leak check at exit out. SANITIZE_SCOPE=share builds and runs only the share CI runs: the tests of
# the core, platform and data floors, the damaged-answer rows with CORVANE_MUTATIONS_PER_OPERATION
# answers per operation (1000 unless set), and one process of each kind the suite starts. Extra
# arguments go to ctest (e.g. -R home).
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
share)
    # One process of each kind the suite starts, beside the floors' tests (widget applications that show
    # no widget): every process that loads the library runs its start-up hooks, so each kind meets them.
    kinds=(
        features.detail_metadata  # a QCoreApplication
        shared.focus_marks        # a widget application, offscreen, moving the focus
        shell.entry               # the entry point the host calls, with a child process of its own
        host.host                 # the host program loading a library, on an X server of its own
        features.gl_player_view   # libmpv's OpenGL output on a virtual display
        shell.player_window_keys  # the player window under a window manager, driven by real key events
    )
    # Each tests/<area>/tst_<name>.cpp (or tests/<area>/<name>.cpp) is the target tst_<area>_<name> of
    # the test <area>.<name>.
    targets=(tst_features_answer_mutations)
    for source in "$root"/tests/{core,platform,data}/tst_*.cpp; do
        floor=$(basename "$(dirname "$source")")
        targets+=("tst_${floor}_$(basename "$source" .cpp | sed 's/^tst_//')")
    done
    for test in "${kinds[@]}"; do
        targets+=("tst_${test/./_}")
    done
    cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
    cd "$build"
    kinds_pattern=$(IFS='|'; echo "${kinds[*]//./\\.}")
    CORVANE_MUTATIONS_PER_OPERATION=${CORVANE_MUTATIONS_PER_OPERATION:-1000} \
        ctest --output-on-failure --parallel "$jobs" --timeout 1800 \
        -R "^((core|platform|data)\\.|features\\.answer_mutations\\.|($kinds_pattern)$)" "$@"
    ;;
*)
    echo "SANITIZE_SCOPE is all or share, not '$scope'" >&2
    exit 2
    ;;
esac
