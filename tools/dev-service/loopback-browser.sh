#!/usr/bin/env bash
# A stand-in browser for runs without a desktop: it "opens" a link by fetching it, and only links on
# the loopback address, following redirects that stay there. So the QR link and Google sign-in
# against the stand-in service complete under Xvfb.
set -u
url=${1:-}
for _ in 1 2 3 4; do
    case "$url" in
    http://127.0.0.1:*) ;;
    *) echo "loopback-browser: not a loopback link, not opened" >&2; exit 1 ;;
    esac
    next=$(curl -sS --max-time 10 -o /dev/null -w '%{redirect_url}' "$url") || exit 1
    [ -z "$next" ] && exit 0
    url=$next
done
exit 1
