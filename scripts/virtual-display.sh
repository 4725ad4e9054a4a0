# Sourced: start_virtual_display starts Xvfb on a free display with openbox on it, exports DISPLAY
# and appends both processes to the caller's `pids` array, so its clean-up stops them. It returns
# once the window manager runs (it has announced itself on the root window). On a loaded machine
# that can take long: each step waits up to VIRTUAL_DISPLAY_WAIT seconds (60), and a step that
# gives up says why.
start_virtual_display() {
    local display=99 server
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    server=$!
    pids+=("$server")
    export DISPLAY=":$display"
    local deadline=$((SECONDS + ${VIRTUAL_DISPLAY_WAIT:-60}))
    until [ -e "/tmp/.X11-unix/X$display" ]; do
        if ! kill -0 "$server" 2>/dev/null; then
            echo "Xvfb on $DISPLAY ended before it listened (another server on that display?)" >&2
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "Xvfb on $DISPLAY did not listen within ${VIRTUAL_DISPLAY_WAIT:-60} s" >&2
            return 1
        fi
        sleep 0.05
    done
    start_window_manager
}

# Starts openbox on $DISPLAY, appends it to `pids` and waits for it.
start_window_manager() {
    local log manager code=0
    log=$(mktemp)
    openbox >"$log" 2>&1 &
    manager=$!
    pids+=("$manager")
    wait_for_window_manager "$manager" "$log" || code=$?
    rm -f "$log"   # openbox keeps writing to the open file; nobody reads it any more
    return "$code"
}

# A running manager names a check window on the root window, and that window names itself again.
# With the manager's process (and the file its output goes to), a manager that ended says so at once.
wait_for_window_manager() {
    local manager=${1:-} log=${2:-} check= limit=${VIRTUAL_DISPLAY_WAIT:-60}
    if ! command -v xprop >/dev/null 2>&1; then
        echo "xprop (x11-utils) is missing: cannot tell whether the window manager on $DISPLAY runs" >&2
        return 1
    fi
    local deadline=$((SECONDS + limit))
    while :; do
        check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id #/ { print $NF }')
        if [ -n "$check" ] &&
            xprop -id "$check" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "# $check\$"; then
            return 0
        fi
        if [ -n "$manager" ] && ! kill -0 "$manager" 2>/dev/null; then
            local code=0
            wait "$manager" 2>/dev/null || code=$?
            echo "the window manager on $DISPLAY ended (exit code $code) before it announced itself" >&2
            [ -n "$log" ] && [ -s "$log" ] && sed 's/^/  openbox: /' "$log" | tail -n 5 >&2
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            if [ -z "$check" ]; then
                echo "the window manager on $DISPLAY did not start within $limit s: no check window on the root window" >&2
            else
                echo "the window manager on $DISPLAY did not start within $limit s: its check window $check does not name itself" >&2
            fi
            return 1
        fi
        sleep 0.1
    done
}
