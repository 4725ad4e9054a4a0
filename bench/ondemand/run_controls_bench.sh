#!/usr/bin/env bash
# The player's controls over a 1080p30 H.264 clip in the software view, under Xvfb:
#   tick repaint: the time to paint one position tick of the overlay (target under 4 ms), and the
#                 paint events that reached the video surface meanwhile (clip paused, so the picture
#                 itself asks for none);
#   CPU:          CPU seconds over PLAY_SECONDS of playback with the controls shown (fed a position
#                 every 250 ms) against the same run with them hidden (target within 1.1x).
# Median of RUNS runs, shown and hidden alternating.
#   RUNS (3), PLAY_SECONDS (30), TICKS (200), SIZE (1280x720), BUILD_DIR (build), SHOTS (a folder: also
#   save the screenshots there)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${RUNS:-3}
seconds=${PLAY_SECONDS:-30}
ticks=${TICKS:-200}
size=${SIZE:-1280x720}
work=$build/bench-player
mkdir -p "$work"

length=$((seconds + 15))
. "$root/bench/ondemand/test_clip.sh"
clip=$work/clip-1080p30-${length}s.mkv
make_clip "$clip" 1920x1080 "$length"

cmake --build "$build" --parallel 4 --target player_controls_overlay >/dev/null

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT INT TERM
if [ -z "${DISPLAY:-}" ]; then
    . "$root/scripts/virtual-display.sh"
    start_virtual_display
fi
export QT_QPA_PLATFORM=xcb
program=$build/bench/player_controls_overlay

if [ -n "${SHOTS:-}" ]; then
    "$program" "$clip" shots "$SHOTS" "$size" 2>/dev/null
fi

"$program" "$clip" ticks "$ticks" "$size" 2>/dev/null | tee "$work/ticks.txt"

shown=() hidden=()
for i in $(seq "$runs"); do
    s=$("$program" "$clip" cpu shown "$seconds" "$size" 2>/dev/null | sed -n 's/^cpu_s=//p')
    h=$("$program" "$clip" cpu hidden "$seconds" "$size" 2>/dev/null | sed -n 's/^cpu_s=//p')
    echo "run $i: shown cpu_s=$s hidden cpu_s=$h" >&2
    shown+=("$s") hidden+=("$h")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{print (NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2}'; }
ms=$(median "${shown[@]}") mh=$(median "${hidden[@]}")
echo
echo "nproc=$(nproc) clip=1080p30 H.264, software view, window ${size}, ${seconds} s, ${runs} runs (median)"
echo "cpu_s shown=$ms hidden=$mh ratio=$(awk -v a="$ms" -v b="$mh" 'BEGIN{printf "%.3f", a/b}')"
