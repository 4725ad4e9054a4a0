#!/usr/bin/env bash
# Fetches the Vazirmatn font (OFL) from the npm registry into the given assets folder, beside the
# house display font made by make-display-font.py.
set -euo pipefail

version=33.0.3
dest=${1:?usage: fetch-font.sh DEST_FOLDER}
mkdir -p "$dest"
# The house display font of the Harry Potter experience, made from a Debian package.
/usr/bin/python3 "$(dirname "$0")/make-display-font.py" "$dest" || true
if [ -f "$dest/Vazirmatn-Regular.ttf" ] && [ -f "$dest/.version" ] && [ "$(cat "$dest/.version")" = "$version" ]; then
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "vazirmatn@$version" >/dev/null)
tar -xzf "$work/vazirmatn-$version.tgz" -C "$work"
for weight in Regular Medium SemiBold Bold ExtraBold Black Light; do
    cp "$work/package/fonts/ttf/Vazirmatn-$weight.ttf" "$dest/"
done
cp "$work/package/OFL.txt" "$dest/" 2>/dev/null || true
echo "$version" > "$dest/.version"
