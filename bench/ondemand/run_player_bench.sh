#!/usr/bin/env bash
# The libmpv view against the mpv program on one 1080p30 H.264 clip, under Xvfb with Mesa, hardware
# decoding off, audio null, the same window size. Our OpenGL output is compared with
# mpv --vo=gpu --gpu-context=x11egl, our software output with mpv --vo=x11:
#   first frame: ours from the media-open phase to "first frame rendered", mpv's from its start to
#                "first video frame after restart shown" (--msg-time -v); ours is checked against
#                grabs of the window from the X server every 4 ms: the frame must be counted once it
#                is on screen (not after it, nor before it by more than the grab's own lag);
#   CPU:         CPU seconds of the process over PLAY_SECONDS of playback from the first frame;
#   dropped:     frames dropped by output and decoder over that window.
# Ours alone, the OpenGL output (rendered and read back) beside the software one:
#   frame:       a frame's raster time (render, read-back where there is one, paint), median and p95;
#   seen_ms, counted_late_ms: when the grabs first held the picture, and the counted first frame
#                minus that; start_ms: from the view's creation to the counted first frame.
# The first run of each output leaves the window when the first frame was counted and 200 ms later,
# and the band grabbed just before the picture, in $work/shots-gl and $work/shots-sw.
# Median of RUNS runs with the 90th percentile beside. Targets: first frame within 1.1x mpv's, CPU
# within 1.2x, no more dropped frames. The configurations take turns run by run, so a load that
# changes over the minutes falls on each of them alike.
#   RUNS (5), PLAY_SECONDS (30), SIZE (1280x720), BUILD_DIR (build), CONFIGS (all four),
#   PLAYER (the player_playback program to measure; the build's own by default)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${RUNS:-5}
seconds=${PLAY_SECONDS:-30}
size=${SIZE:-1280x720}
work=$build/bench-player
mkdir -p "$work"

if ! command -v mpv >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then apt-get install -y --no-install-recommends mpv >/dev/null; else sudo apt-get install -y --no-install-recommends mpv >/dev/null; fi
fi

. "$root/bench/ondemand/test_clip.sh"
clip=$work/clip-1080p30-$((seconds + 15))s.mkv
make_clip "$clip" 1920x1080 $((seconds + 15))

player=${PLAYER:-$build/bench/player_playback}
[ -n "${PLAYER:-}" ] || cmake --build "$build" --parallel 4 --target player_playback >/dev/null

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT INT TERM
if [ -z "${DISPLAY:-}" ]; then
    . "$root/scripts/virtual-display.sh"
    start_virtual_display
fi
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

cat > "$work/window.lua" <<LUA
local ticks = $(getconf CLK_TCK)
local function cpu()
    local f = io.open("/proc/self/stat"); local s = f:read("*a"); f:close()
    local rest = s:match("%) (.*)"); local v = {}
    for w in rest:gmatch("%S+") do v[#v + 1] = w end
    return (tonumber(v[12]) + tonumber(v[13])) / ticks
end
local started = false
mp.register_event("playback-restart", function()
    if started then return end
    started = true
    local at = cpu()
    mp.add_timeout($seconds, function()
        local dropped = (mp.get_property_number("frame-drop-count") or 0) + (mp.get_property_number("decoder-frame-drop-count") or 0)
        print(string.format("WINDOW cpu_s=%.3f dropped=%d", cpu() - at, dropped))
        mp.command("quit")
    end)
end)
LUA

w=${size%x*}; h=${size#*x}
run_mpv() { # vo options...
    local out
    out=$(mpv --no-config --msg-time -v --hwdec=no --ao=null --geometry="${w}x${h}" --autofit="${w}x${h}" \
        --script="$work/window.lua" "$@" "$clip" 2>&1)
    local first cpu dropped
    first=$(grep -m1 "first video frame after restart shown" <<<"$out" | sed -E 's/^\[ *([0-9.]+)\].*/\1/')
    cpu=$(grep -m1 "WINDOW" <<<"$out" | sed -E 's/.*cpu_s=([0-9.]+).*/\1/')
    dropped=$(grep -m1 "WINDOW" <<<"$out" | sed -E 's/.*dropped=([0-9]+).*/\1/')
    echo "first_frame_ms=$(awk -v s="$first" 'BEGIN{printf "%.1f", s*1000}') cpu_s=$cpu dropped=$dropped"
}
run_ours() { # gl|sw run
    local shots=()
    [ "$2" != 1 ] || shots=("$work/shots-$1")
    "$player" "$clip" "$1" "$seconds" "$size" "${shots[@]}" 2>/dev/null | grep first_frame_ms
}

load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A results
configs=${CONFIGS:-ours-gl mpv-gpu ours-sw mpv-x11}
for i in $(seq "$runs"); do
    for config in $configs; do
        case $config in
            ours-gl) line=$(run_ours gl "$i") ;;
            ours-sw) line=$(run_ours sw "$i") ;;
            mpv-gpu) line=$(run_mpv --vo=gpu --gpu-context=x11egl) ;;
            mpv-x11) line=$(run_mpv --vo=x11) ;;
        esac
        echo "$config run $i: $line" >&2
        results[$config]+="$line"$'\n'
    done
done

# Median and 90th percentile (nearest rank) of one field over the runs of one configuration.
stat() { # config field
    grep -oE "(^| )$2=-?[0-9.]*" <<<"${results[$1]}" | cut -d= -f2 | sort -g |
        awk '{v[NR]=$1} END{m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; p=v[int(0.9*NR+0.999)]; printf "%s %s", m, p}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.2f", a/b; else print "n/a" }'; }

echo
echo "nproc=$(nproc) load average ${load_at_start} at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "clip=1080p30 H.264, window ${size}, ${seconds} s, ${runs} runs (median / p90)"
printf "%-26s %-22s %-22s %s\n" "" "ours" "mpv" "ratio (median)"
for pair in "ours-gl mpv-gpu OpenGL vs --vo=gpu" "ours-sw mpv-x11 software vs --vo=x11"; do
    set -- $pair
    ours=$1 peer=$2 label="${*:3}"
    [ -n "${results[$ours]:-}" ] && [ -n "${results[$peer]:-}" ] || continue
    echo "$label"
    for field in first_frame_ms cpu_s dropped; do
        read -r om op <<<"$(stat "$ours" $field)"
        read -r pm pp <<<"$(stat "$peer" $field)"
        printf "  %-24s %-22s %-22s %s\n" "$field" "$om / $op" "$pm / $pp" "$(ratio "$om" "$pm")"
    done
    for field in seen_ms counted_late_ms start_ms; do
        grep -q "$field=" <<<"${results[$ours]}" || continue
        read -r om op <<<"$(stat "$ours" $field)"
        printf "  %-24s %-22s\n" "$field" "$om / $op"
    done
    read -r om _ <<<"$(stat "$ours" first_frame_ms)"
    read -r pm _ <<<"$(stat "$peer" first_frame_ms)"
    verdict=$(awk -v a="$om" -v b="$pm" 'BEGIN{ print (b > 0 && a <= 1.1 * b) ? "met" : "NOT met" }')
    echo "  first frame within 1.1x mpv's: $verdict"
    if grep -q "counted_late_ms=" <<<"${results[$ours]}"; then
        # Counted at most 5 ms after a grab held the picture, and before one did by at most the grab
        # interval and one frame's render on the GUI thread (which holds the grab back, not the picture).
        bad=$(grep -oE "counted_late_ms=-?[0-9.]+" <<<"${results[$ours]}" | cut -d= -f2 |
            awk '$1 > 5 || $1 < -36 { n++ } END { print n + 0 }')
        echo "  counted against the grabs: $((runs - bad)) of $runs runs agree"
    fi
done
if [ -n "${results[ours-gl]:-}" ] && [ -n "${results[ours-sw]:-}" ]; then
    echo "ours, OpenGL read back vs software"
    for field in frame_ms frame_p95_ms; do
        read -r gm gp <<<"$(stat ours-gl $field)"
        read -r sm sp <<<"$(stat ours-sw $field)"
        printf "  %-24s %-22s %-22s %s\n" "$field" "$gm / $gp" "$sm / $sp" "$(ratio "$gm" "$sm")"
    done
fi
