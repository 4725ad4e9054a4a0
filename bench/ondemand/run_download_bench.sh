#!/usr/bin/env bash
# Serves a 200 MiB random file from nginx on loopback (one server limited to 20 MiB/s per
# connection, one unlimited) and compares the download manager with curl and aria2c.
# Installs what is missing with apt-get; stops only the servers it started.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
size_mib=${BENCH_SIZE_MIB:-200}
runs=${BENCH_RUNS:-3}

missing=()
command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] || missing+=(nginx)
command -v aria2c >/dev/null 2>&1 || missing+=(aria2)
command -v curl >/dev/null 2>&1 || missing+=(curl)
if ((${#missing[@]})); then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

cmake --build "$build" --target download_throughput >/dev/null

work=$(mktemp -d)
server_pids=()
cleanup() {
    for pid in "${server_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# nginx's workers run as an unprivileged user: they must be able to read the file.
chmod 755 "$work"
mkdir -p "$work/www"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/www/file.bin"
chmod 644 "$work/www/file.bin"
sha=$(sha256sum "$work/www/file.bin" | cut -d' ' -f1)

free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 30000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
}

start_nginx() {   # name port rate
    local dir="$work/$1"
    mkdir -p "$dir/tmp"
    cat > "$dir/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 256; }
http {
    access_log $dir/access.log;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    sendfile on;
    tcp_nopush on;
    server {
        listen 127.0.0.1:$2;
        root $work/www;
        location / { limit_rate $3; }
    }
}
CONF
    "$nginx_bin" -p "$dir" -c "$dir/nginx.conf" &
    server_pids+=($!)
    for _ in $(seq 1 100); do
        curl -s -o /dev/null -r 0-0 "http://127.0.0.1:$2/file.bin" && return 0
        sleep 0.05
    done
    echo "nginx on port $2 did not start" >&2
    cat "$dir/error.log" >&2 || true
    return 1
}

limited_port=$(free_port)
start_nginx limited "$limited_port" 20m
unlimited_port=$(free_port)
start_nginx unlimited "$unlimited_port" 0

# The manager keeps its settings and files under a home of its own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME/Downloads"
export QT_QPA_PLATFORM=offscreen

# CPU figures move with what else runs: say what the machine had.
echo "cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/download_throughput" \
    --limited "http://127.0.0.1:$limited_port/file.bin" \
    --unlimited "http://127.0.0.1:$unlimited_port/file.bin" \
    --sha256 "$sha" --work "$work/out" --runs "$runs"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
