#!/usr/bin/env bash
# Starts the real program many times, several at once, each on a fresh Xvfb display with openbox
# started just before the client (so the window manager takes the window over around the time it is
# mapped), and counts the starts that reached the shell. A start reached the shell when the shell's
# first frame was traced within STRESS_TIMEOUT seconds.
#
#   STRESS_STARTS    starts in all (20)
#   STRESS_PARALLEL  starts at once (5)
#   STRESS_WM_LEAD   seconds between openbox and the client (0.3)
#   STRESS_TIMEOUT   seconds a start may take to reach the shell (15)
#   STRESS_WM_RESTART  1: a second openbox replaces the first STRESS_WM_RESTART_AT s after the client
#                      starts (0.15), so the manager changes under a running client
#   STRESS_SECOND    1: a second client starts on the same display STRESS_SECOND_AT s after the first
#                    (0.4); the start counts only when both reach the shell
#   RUN_BUILD_DIR (build-run), RUN_PORT (8767)
# Exits non-zero unless every start reached the shell; the logs of failed starts are kept.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${RUN_BUILD_DIR:-$root/build-run}
port=${RUN_PORT:-8767}
starts=${STRESS_STARTS:-20}
parallel=${STRESS_PARALLEL:-5}
lead=${STRESS_WM_LEAD:-0.3}
timeout=${STRESS_TIMEOUT:-15}
wm_restart=${STRESS_WM_RESTART:-0}
wm_restart_at=${STRESS_WM_RESTART_AT:-0.15}
second=${STRESS_SECOND:-0}
second_at=${STRESS_SECOND_AT:-0.4}

"$root/scripts/fetch-font.sh" "$build/data/assets/fonts"
"$root/scripts/fetch-icons.sh" "$build/data/assets/icons"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_DEV_HOOKS=ON \
    -DCORVANE_API_BASE_URL="http://127.0.0.1:$port/api" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --parallel "${BUILD_PARALLEL:-$(nproc)}" --target tarnel dev-service >/dev/null

work=$(mktemp -d)
service=
cleanup() {
    [ -n "$service" ] && kill "$service" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

"$build/dev-service" --port "$port" >"$work/service.log" 2>&1 &
service=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
done

# Claims a free display number atomically: Xvfb's own lock file decides between parallel starts.
claim_display() {
    local display=$1
    while :; do
        if [ ! -e "/tmp/.X$display-lock" ] && [ ! -e "/tmp/.X11-unix/X$display" ] &&
            mkdir "$work/display-$display" 2>/dev/null; then
            echo "$display"
            return
        fi
        display=$((display + 1))
    done
}

# Starts the client with its own home folder and trace; prints its process id.
start_client() {
    local home=$1 display=$2
    mkdir -p "$home/runtime"
    chmod 700 "$home/runtime"
    : >"$home/trace"
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/runtime" DISPLAY=":$display" CORVANE_STARTUP_TRACE="$home/trace" \
        "$build/tarnel" >"$home/client.log" 2>&1 &
    echo $!
}

reached_shell() {
    grep -q '^shell-first-frame ' "$1/trace"
}

# One start: prints "<n> shell <ms>" or "<n> stalled <the milestones each client traced>".
one_start() {
    local n=$1 display home xvfb wm wm2= client client2= began reached= homes
    display=$(claim_display $((200 + n * 3)))
    home="$work/start-$n"
    homes=("$home/first")
    mkdir -p "$home"
    Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 200); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        sleep 0.02
    done
    DISPLAY=":$display" openbox >"$home/openbox.log" 2>&1 &
    wm=$!
    sleep "$lead"
    began=$(date +%s%3N)
    client=$(start_client "$home/first" "$display")
    if [ "$wm_restart" = 1 ]; then
        sleep "$wm_restart_at"
        DISPLAY=":$display" openbox --replace >"$home/openbox-2.log" 2>&1 &
        wm2=$!
    fi
    if [ "$second" = 1 ]; then
        sleep "$second_at"
        homes+=("$home/second")
        client2=$(start_client "$home/second" "$display")
    fi
    for _ in $(seq $((timeout * 20))); do
        if reached_shell "$home/first" && { [ -z "$client2" ] || reached_shell "$home/second"; }; then
            reached=$(awk '$1 == "shell-first-frame" { print $2; exit }' "$home/first/trace")
            break
        fi
        kill -0 "$client" 2>/dev/null || break
        sleep 0.05
    done
    kill $client $client2 $wm $wm2 $xvfb 2>/dev/null || true
    wait $client $client2 $wm $wm2 $xvfb 2>/dev/null || true
    rmdir "$work/display-$display" 2>/dev/null || true
    if [ -n "$reached" ]; then
        echo "$n shell $((reached - began))"
        rm -rf "$home"
        return
    fi
    # The program's log lies beside it and is shared by all starts; the trace is each start's own.
    local report="$n stalled" h traced
    for h in "${homes[@]}"; do
        traced=$(cut -d' ' -f1 "$h/trace" | tr '\n' ' ')
        report+=" [$(basename "$h") traced: ${traced:-nothing, no splash frame either}]"
    done
    echo "$report (kept in $home)"
}

results="$work/results"
: >"$results"
n=0
while [ "$n" -lt "$starts" ]; do
    batch=()
    for _ in $(seq "$parallel"); do
        [ "$n" -lt "$starts" ] || break
        n=$((n + 1))
        one_start "$n" >>"$results" &
        batch+=($!)
    done
    wait "${batch[@]}"
done

sort -n "$results"
reached=$(grep -c ' shell ' "$results" || true)
mode="openbox ${lead} s before each client"
[ "$wm_restart" = 1 ] && mode+=", replaced ${wm_restart_at} s after it"
[ "$second" = 1 ] && mode+=", a second client ${second_at} s after the first"
echo "reached the shell: $reached of $starts ($parallel at once, $mode, $(nproc) cores)"
if [ "$reached" -eq "$starts" ]; then
    rm -rf "$work"
    exit 0
fi
trap - EXIT
cleanup
exit 1
