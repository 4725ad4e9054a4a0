#!/usr/bin/env bash
# Start-up benchmark of the real program against the stand-in service answering at once, under Xvfb
# with openbox. Reports the median of several runs of:
#   first frame: process start to the splash's first frame (target: under 300 ms);
#   shell:       the splash's first frame to the shell's first frame (target: the 900 ms minimum
#                plus the 820 ms exit, within 50 ms);
#   peer:        a plain Qt program's process start to its first paint of a 1280 by 720 widget, and
#                our first frame's ratio to it (target: at most 1.2);
#   messenger:   a method call's round trip, median of 1,000 (target: under 0.1 ms).
#   RUNS (7), RUN_BUILD_DIR (build-run), RUN_PORT (8766)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${RUN_BUILD_DIR:-$root/build-run}
port=${RUN_PORT:-8766}
runs=${RUNS:-7}

"$root/scripts/fetch-font.sh" "$build/data/assets/fonts"
"$root/scripts/fetch-icons.sh" "$build/data/assets/icons"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_DEV_HOOKS=ON \
    -DCORVANE_API_BASE_URL="http://127.0.0.1:$port/api" >/dev/null
cmake --build "$build" --parallel "${BUILD_JOBS:-$(nproc)}" --target tarnel dev-service >/dev/null

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT INT TERM

"$build/dev-service" --port "$port" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
done

if [ -z "${DISPLAY:-}" ]; then
    . "$root/scripts/virtual-display.sh"
    start_virtual_display
fi

trace=$(mktemp)
first=()
shell=()
for run in $(seq "$runs"); do
    : >"$trace"
    start=$(date +%s%3N)
    CORVANE_STARTUP_TRACE=$trace "$build/tarnel" >/dev/null 2>&1 &
    client=$!
    for _ in $(seq 200); do
        grep -q '^shell-first-frame ' "$trace" && break
        sleep 0.05
    done
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
    splash=$(awk '$1 == "splash-first-frame" { print $2; exit }' "$trace")
    shown=$(awk '$1 == "shell-first-frame" { print $2; exit }' "$trace")
    if [ -z "$splash" ] || [ -z "$shown" ]; then
        echo "run $run: no trace" >&2
        continue
    fi
    first+=($((splash - start)))
    shell+=($((shown - splash)))
    echo "run $run: first frame $((splash - start)) ms, shell $((shown - splash)) ms"
done
rm -f "$trace"

median() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
[ ${#first[@]} -gt 0 ] || { echo "no run produced a trace" >&2; exit 1; }
m_first=$(median "${first[@]}")
m_shell=$(median "${shell[@]}")
echo "median first frame: $m_first ms (target < 300)"
echo "median shell: $m_shell ms (target 1720 +- 50)"
status=0
[ "$m_first" -lt 300 ] || status=1
[ "$m_shell" -ge 1670 ] && [ "$m_shell" -le 1770 ] || status=1

# The peer in the same run: a plain Qt program showing a 1280 by 720 widget, process start to its
# first paint (target: ours at most 1.2 times it); then a messenger call's round trip.
cmake --build "$build" --parallel 8 --target plain_qt_window messenger_round_trip >/dev/null
peer_trace=$(mktemp)
peer=()
for run in $(seq "$runs"); do
    : >"$peer_trace"
    start=$(date +%s%3N)
    timeout 20 "$build/bench/plain_qt_window" "$peer_trace" >/dev/null 2>&1 || true
    painted=$(awk '$1 == "peer-first-frame" { print $2; exit }' "$peer_trace")
    [ -n "$painted" ] && peer+=($((painted - start)))
done
rm -f "$peer_trace"
if [ ${#peer[@]} -gt 0 ]; then
    m_peer=$(median "${peer[@]}")
    ratio=$(awk -v ours="$m_first" -v theirs="$m_peer" 'BEGIN { printf "%.2f", ours / (theirs > 0 ? theirs : 1) }')
    echo "median plain Qt first frame: $m_peer ms; ours / peer: ${ratio}x (target <= 1.2)"
    awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }' || status=1
else
    echo "the plain Qt peer never painted" >&2
    status=1
fi
"$build/bench/messenger_round_trip" || status=1
exit $status
