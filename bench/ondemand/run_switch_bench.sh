#!/usr/bin/env bash
# Resident memory over a long evening of episode switches: one player page, signed in, COUNT switches
# to the next and the previous episode through its overlay's buttons, on a 720p30 H.264 clip served by
# a local stand-in, under Xvfb with Mesa for the OpenGL output (the software one needs no display).
# Prints the program's line (resident memory after 5, 20 and COUNT switches, and the growth from the
# fifth; target: within 15 MB in a release build) with nproc and the load average.
#   COUNT (40), OUTPUT (gl or sw; gl), BUILD_DIR (build), BUILD_JOBS (its compile jobs; 4),
#   PLAYER_SWITCHES (the program to measure; the build's own by default), WRAP (a command to run it
#   under, such as "heaptrack -o FILE")
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
count=${COUNT:-40}
output=${OUTPUT:-gl}
work=$build/bench-player
mkdir -p "$work"

. "$root/bench/ondemand/test_clip.sh"
clip=$work/clip-720p30-20s.mkv
make_clip "$clip" 1280x720 20

program=${PLAYER_SWITCHES:-$build/bench/player_switches}
[ -n "${PLAYER_SWITCHES:-}" ] || cmake --build "$build" --parallel "${BUILD_JOBS:-4}" --target player_switches >/dev/null

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT INT TERM
if [ "$output" = gl ]; then
    if [ -z "${DISPLAY:-}" ]; then
        . "$root/scripts/virtual-display.sh"
        start_virtual_display
    fi
    export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
else
    export QT_QPA_PLATFORM=offscreen
fi

echo "nproc=$(nproc) load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
# shellcheck disable=SC2086
if ! ${WRAP:-} "$program" "$clip" "$output" "$count" 2>"$work/switches.log" | grep rss_mb; then
    # The engine's own chatter aside, the program's reason.
    grep -E "never|found no|could not|usage" "$work/switches.log" >&2 || tail -5 "$work/switches.log" >&2
    exit 1
fi
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
