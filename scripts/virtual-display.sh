# Sourced: start_virtual_display starts Xvfb on a free display with openbox on it, exports DISPLAY
# and appends both processes to the caller's `pids` array, so its clean-up stops them. It returns
# once the window manager runs (it has announced itself on the root window), or fails after 10 s.
start_virtual_display() {
    local display=99
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=":$display"
    for _ in $(seq 200); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        sleep 0.05
    done
    # A small window manager, so moves, resizes and maximising work.
    openbox >/dev/null 2>&1 &
    pids+=($!)
    wait_for_window_manager
}

# A running manager names a check window on the root window, and that window names itself again.
wait_for_window_manager() {
    local check
    for _ in $(seq 200); do
        check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id #/ { print $NF }')
        if [ -n "$check" ] &&
            xprop -id "$check" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "# $check\$"; then
            return 0
        fi
        sleep 0.05
    done
    echo "the window manager on $DISPLAY did not start" >&2
    return 1
}
