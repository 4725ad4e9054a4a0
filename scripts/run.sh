#!/usr/bin/env bash
# The client on this machine against the stand-in service: installs what is missing, builds the
# program pointed at the service on loopback (in its own build folder), starts the service and then
# the client. Without a display it runs both under Xvfb with openbox and writes screenshots.
#
#   RUN_SCENARIO   the service's answers (current, update-required, update-required-copy,
#                  dotted-version, version-404, slow, home-fails, home-unreadable)
#   RUN_PORT       the service's port on 127.0.0.1 (8765)
#   RUN_SECONDS    headless only: stop after this many seconds (0: run until Ctrl+C)
#   RUN_BUILD_DIR  the build folder (build-run)
#   RUN_SIGNED_IN  1: the client starts signed in to the sample account (a fixed token of it is
#                  written into the client's preferences before it starts, and the service accepts it)
#   RUN_TOKEN      that token (corvane-sample-session)
#   RUN_FAIL_HISTORY_SAVES  1: the service fails every watch-history update
#   RUN_DOWNLOADS  1: the client starts with a download queue over the service's slow files (one
#                  completed, one paused halfway, one failed, three queued); downloads go to
#                  $RUN_BUILD_DIR/run-downloads
# The client keeps its data in the run's own folder ($RUN_BUILD_DIR/run-data), never in the user's.
#   RUN_SERVICE_ARGS  more options of the stand-in service (--google access-denied, --qr-confirm-polls 3, ...)
#   RUN_OPEN_ACCOUNT  1: the client opens the account page once it is up
#   RUN_OPEN_POST  a title's slug (silent-harbor, north-station, ...): the client opens its page
#                  once the shell shows
#   RUN_OPEN_PAGE  a page to open once the shell shows: browse (the search page), advanced-search
#                  (the search page with its advanced search sheet open), categories or streaming
#                  (that shell page), weekly (the streaming page's weekly board), collection (the first
#                  collection of the home page), collection:SLUG (that public collection, e.g.
#                  collection:harry-potter), personal-collections, notifications, edit-profile
#                  (the name and avatar page), change-password, watch-history, view-history, plans
#                  (the VIP plans by currency; a pay button's checkout link goes to the stand-in
#                  browser) (the last five with RUN_SIGNED_IN=1)
#   RUN_REDUCED_MOTION  1: the client behaves as if the platform asked for reduced motion
#   RUN_PLAYER     a clip of the service (testsrc.mp4, tracks.mkv): the client starts as a stand-alone
#                  player window on it, through a player-window request file, as any caller would
#   RUN_PLAYER_POST_ID, RUN_PLAYER_FILE_ID  the title and file the played clip stands for (0); signed
#                  in, the file's record comes from the service, so an episode (glass-city's 20111)
#                  starts with its season, episode and quality, and its playlist
#
#   VIRTUAL_DISPLAY_WAIT  headless only: seconds to wait for Xvfb and for its window manager (60)
#
# Google sign-in goes to the stand-in's Google endpoints, and links the client opens go to a stand-in
# browser that fetches only loopback pages (with a display of the user's own too), so QR and Google
# sign-in complete with or without a desktop.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${RUN_BUILD_DIR:-$root/build-run}
port=${RUN_PORT:-8765}
scenario=${RUN_SCENARIO:-current}
seconds=${RUN_SECONDS:-0}
signed_in=${RUN_SIGNED_IN:-0}
token=${RUN_TOKEN:-corvane-sample-session}
shots=$build/screenshots
clips=$build/clips
export XDG_DATA_HOME=$build/run-data

"$root/scripts/install-deps.sh"
"$root/scripts/fetch-font.sh" "$build/data/assets/fonts"
"$root/scripts/fetch-icons.sh" "$build/data/assets/icons"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_DEV_HOOKS=ON \
    -DCORVANE_API_BASE_URL="http://127.0.0.1:$port/api" \
    -DCORVANE_GOOGLE_DESKTOP_CLIENT_ID=dev-service-desktop-client \
    -DCORVANE_GOOGLE_AUTH_ENDPOINT="http://127.0.0.1:$port/google/o/oauth2/v2/auth" \
    -DCORVANE_GOOGLE_TOKEN_ENDPOINT="http://127.0.0.1:$port/google/token" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --parallel "${BUILD_JOBS:-$(nproc)}" --target tarnel dev-service

# The clips the service's file links point at: a test picture with a tone, and one with two audio
# tracks and a subtitle track. Every input of the latter lasts 30 s; "-shortest" would cut it at the
# subtitle's last cue.
mkdir -p "$clips"
if [ ! -s "$clips/testsrc.mp4" ]; then
    ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=30 \
        -f lavfi -i sine=frequency=440:duration=30 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
        -c:a aac -shortest "$clips/testsrc.mp4"
fi
if [ ! -s "$clips/tracks.mkv" ]; then
    printf '1\n00:00:01,000 --> 00:00:05,000\nزیرنویس درون فایل\n\n2\n00:00:06,000 --> 00:00:10,000\nخط دوم\n' \
        >"$clips/tracks.srt"
    ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=30 \
        -f lavfi -i sine=frequency=440:duration=30 -f lavfi -i sine=frequency=660:duration=30 -i "$clips/tracks.srt" \
        -map 0:v -map 1:a -map 2:a -map 3:s -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -c:s srt \
        -metadata:s:a:0 language=per -metadata:s:a:1 language=eng -metadata:s:s:0 language=per \
        "$clips/tracks.mkv"
fi

service_args=(--port "$port" --scenario "$scenario" --clips "$clips")
[ "${RUN_FAIL_HISTORY_SAVES:-0}" = 1 ] && service_args+=(--fail-history-saves)
if [ "$signed_in" = 1 ]; then
    service_args+=(--accept-token "$token")
    # The preference file of the client (organisation and application folders, every key behind
    # the "corvane." prefix); other entries are kept.
    prefs=$XDG_DATA_HOME/co.halvenmore/tarnel/shared_preferences.json
    mkdir -p "$(dirname "$prefs")"
    if ! command -v python3 >/dev/null 2>&1; then
        printf '{"corvane.remember_token":"%s"}' "$token" >"$prefs"
    else
        RUN_PREFS=$prefs RUN_TOKEN=$token python3 - <<'PY'
import json, os
path = os.environ["RUN_PREFS"]
try:
    with open(path, encoding="utf-8") as f:
        values = json.load(f)
    if not isinstance(values, dict):
        values = {}
except (OSError, ValueError):
    values = {}
values["corvane.remember_token"] = os.environ["RUN_TOKEN"]
tmp = path + ".tmp"
with open(tmp, "w", encoding="utf-8") as f:
    json.dump(values, f, ensure_ascii=False)
os.replace(tmp, path)
PY
    fi
fi

if [ "${RUN_DOWNLOADS:-0}" = 1 ]; then
    # The run's own downloads folder, named where the platform looks for it.
    export XDG_CONFIG_HOME=$build/run-config
    downloads_dir=$build/run-downloads
    mkdir -p "$XDG_CONFIG_HOME" "$downloads_dir/Corvane"
    printf 'XDG_DOWNLOAD_DIR="%s"\n' "$downloads_dir" >"$XDG_CONFIG_HOME/user-dirs.dirs"
    cp "$clips/testsrc.mp4" "$downloads_dir/Corvane/completed-sample.mp4"
    prefs=$XDG_DATA_HOME/co.halvenmore/tarnel/shared_preferences.json
    mkdir -p "$(dirname "$prefs")"
    RUN_PREFS=$prefs RUN_BASE="http://127.0.0.1:$port/downloads" RUN_FOLDER="$downloads_dir/Corvane" python3 - <<'PY'
import json, os, time
path, base, folder = os.environ["RUN_PREFS"], os.environ["RUN_BASE"], os.environ["RUN_FOLDER"]
try:
    with open(path, encoding="utf-8") as f:
        values = json.load(f)
    if not isinstance(values, dict):
        values = {}
except (OSError, ValueError):
    values = {}
mib = 1 << 20
now = int(time.time() * 1e6)
def item(n, title, subtitle, name, state, received=0, total=0, error="", file_path=""):
    micros = now - (10 - n) * 60_000_000
    created = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(micros / 1e6)) + ".%06d" % (micros % 1_000_000)
    return {"id": str(micros), "title": title, "subtitle": subtitle, "subtitle_url": "", "subtitle_path": "",
            "url": base + "/" + name, "file_id": 7000 + n, "created_at": created, "file_path": file_path,
            "received_bytes": received, "total_bytes": total, "speed_bytes_per_second": 0, "state": state,
            "error": error, "retry_attempts": 0}
completed = os.path.join(folder, "completed-sample.mp4")
size = os.path.getsize(completed)
queue = [  # newest first
    item(6, "سریال نمونه - قسمت سوم", "720p", "small-3.bin", "queued"),
    item(5, "سریال نمونه - قسمت دوم", "720p", "small-2.bin", "queued"),
    item(4, "فیلم بلند نمونه", "1080p BluRay", "large.bin", "queued"),
    item(3, "فایل ناموجود", "480p", "missing.bin", "failed", 3 * mib, 12 * mib, "HTTP 404: Not Found"),
    item(2, "سریال نمونه - قسمت اول", "720p", "small-1.bin", "paused", 6 * mib, 12 * mib,
         file_path=os.path.join(folder, "small-1.bin")),
    item(1, "فیلم نمونه", "1080p", "completed.mp4", "completed", size, size, file_path=completed),
]
values["corvane.managed_downloads"] = json.dumps(queue, ensure_ascii=False)
tmp = path + ".tmp"
with open(tmp, "w", encoding="utf-8") as f:
    json.dump(values, f, ensure_ascii=False)
os.replace(tmp, path)
PY
fi

pids=()
client=
cleanup() {
    # The client first, as its close button would (it saves the position and the queued writes),
    # while the service and the display it needs for that are still there; then the rest.
    if [ -n "$client" ] && kill -TERM "$client" 2>/dev/null; then
        for _ in $(seq 50); do
            kill -0 "$client" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$client" 2>/dev/null || true
        wait "$client" 2>/dev/null || true
        client=
    fi
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT INT TERM

# shellcheck disable=SC2086
"$build/dev-service" "${service_args[@]}" ${RUN_SERVICE_ARGS:-} &
pids+=($!)
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
done

export CORVANE_OPEN_ACCOUNT=${RUN_OPEN_ACCOUNT:-0}
export CORVANE_OPEN_POST=${RUN_OPEN_POST:-}
export CORVANE_OPEN_PAGE=${RUN_OPEN_PAGE:-}
export CORVANE_REDUCED_MOTION=${RUN_REDUCED_MOTION:-0}

client_args=()
if [ -n "${RUN_PLAYER:-}" ]; then
    # The client deletes the request once read, so every run writes it again.
    request=$build/run-player-request.json
    RUN_URL="http://127.0.0.1:$port/media/clips/$RUN_PLAYER" RUN_REQUEST=$request RUN_API="http://127.0.0.1:$port/api" \
        RUN_AUTH=$([ "$signed_in" = 1 ] && echo "$token") python3 - <<'PY'
import json, os, urllib.request
post, file = int(os.environ.get("RUN_PLAYER_POST_ID") or 0), int(os.environ.get("RUN_PLAYER_FILE_ID") or 0)
source = {"title": os.environ["RUN_PLAYER"], "url": os.environ["RUN_URL"], "post_id": post, "file_id": file}
if file:
    # Signed in, the service's own record of the file (season, episode, quality) comes along, and a
    # file with a season is an episode of a series.
    record = {"id": file}
    if os.environ.get("RUN_AUTH"):
        ask = urllib.request.Request(os.environ["RUN_API"] + "/user/files/%d" % file,
                                     headers={"Authorization": "Bearer " + os.environ["RUN_AUTH"], "Accept": "application/json"})
        try:
            with urllib.request.urlopen(ask, timeout=5) as answer:
                record = json.load(answer).get("data") or record
        except (OSError, ValueError):
            pass
    source["file"] = record
    if "season" in record:
        source["post_type"] = "tv_show"
with open(os.environ["RUN_REQUEST"], "w", encoding="utf-8") as out:
    json.dump({"window": "player", "source": source}, out, ensure_ascii=False)
PY
    client_args+=("--player-source-file=$request")
fi

# The client runs against the stand-in, so the links it opens go to the stand-in's browser, on the
# user's own display too: the desktop's browser would never reach the stand-in's sign-in pages the
# way the client expects. The opener first on its PATH takes web links; files still go to the desktop.
export PATH="$root/tools/dev-service/opener:$PATH"
export BROWSER="$root/tools/dev-service/loopback-browser.sh" DEFAULT_BROWSER="$root/tools/dev-service/loopback-browser.sh"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$build/tarnel" "${client_args[@]}"
    exit $?
fi

# No display: a virtual one with a small window manager.
. "$root/scripts/virtual-display.sh"
start_virtual_display

mkdir -p "$shots"
shot() {
    ffmpeg -loglevel error -y -f x11grab -video_size 1600x900 -i "$DISPLAY" -frames:v 1 "$shots/$1.png" &&
        echo "screenshot: $shots/$1.png"
}

# Its own session, so a Ctrl+C here reaches it only as the one SIGTERM the clean-up sends.
setsid "$build/tarnel" "${client_args[@]}" &
client=$!
sleep 0.8
shot splash
sleep 4
shot shell
echo "The client runs on display $DISPLAY; $shots/latest.png is refreshed every 5 s. Ctrl+C stops it."
elapsed=5
while kill -0 "$client" 2>/dev/null; do
    if [ "$seconds" -gt 0 ] && [ "$elapsed" -ge "$seconds" ]; then
        break
    fi
    sleep 5
    elapsed=$((elapsed + 5))
    shot latest >/dev/null || true
done
