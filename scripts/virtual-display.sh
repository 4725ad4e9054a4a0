# Sourced: start_virtual_display starts Xvfb on a free display with openbox on it, exports DISPLAY
# and appends both processes to the caller's `pids` array, so its clean-up stops them.
start_virtual_display() {
    local display=99
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=":$display"
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        sleep 0.05
    done
    # A small window manager, so moves, resizes and maximising work.
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 0.5
}
