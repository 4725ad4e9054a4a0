#!/usr/bin/env bash
# Runs a test program on an X server of its own with openbox on it, as the program runs headless
# (scripts/run.sh), and answers the program's exit code. The server picks a free display itself, so
# runs beside other servers on the machine never take one another's.
#
#   with-window-manager.sh PROGRAM [ARGUMENTS...]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/virtual-display.sh"

pids=()
scratch=$(mktemp -d)
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 600); do
    [ -s "$scratch/display" ] && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$scratch/display" ]; then
    echo "Xvfb named no display" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$scratch/display")"
start_window_manager

code=0
"$@" || code=$?
exit "$code"
