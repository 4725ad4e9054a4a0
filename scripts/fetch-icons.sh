#!/usr/bin/env bash
# Fetches the Material Symbols icons (Apache-2.0) from the npm registry and copies the ones the program
# shows, as listed in src/app/shared/app_icon_list.h, into the given assets folder, with the licence.
set -euo pipefail

# The last release that still carries the sparkle (auto_awesome) and the magic wand the pages show.
version=0.8.0
root=$(cd "$(dirname "$0")/.." && pwd)
list=$root/src/app/shared/app_icon_list.h
dest=${1:?usage: fetch-icons.sh DEST_FOLDER}

# One "folder/file.svg" per row of the list: the style picks the folder and the filled variant.
files=$(sed -n 's/^ *X([A-Za-z0-9]*, "\([a-z0-9_]*\)", \([A-Za-z]*\), [A-Za-z]*).*/\1 \2/p' "$list" |
    while read -r name style; do
        case $style in
        Filled) echo "outlined/$name-fill.svg" ;;
        Outlined) echo "outlined/$name.svg" ;;
        Rounded) echo "rounded/$name-fill.svg" ;;
        RoundedOutlined) echo "rounded/$name.svg" ;;
        *) echo "fetch-icons.sh: unknown style $style of $name" >&2; exit 1 ;;
        esac
    done | sort -u)
[ -n "$files" ] || { echo "fetch-icons.sh: no icons listed in $list" >&2; exit 1; }

stamp="$version $(printf '%s\n' "$files" | sha256sum | cut -d' ' -f1)"
if [ -f "$dest/.version" ] && [ "$(cat "$dest/.version")" = "$stamp" ]; then
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "@material-symbols/svg-400@$version" >/dev/null)
members=$(printf 'package/%s\n' $files)
# shellcheck disable=SC2086
tar -xzf "$work/material-symbols-svg-400-$version.tgz" -C "$work" package/LICENSE $members
rm -rf "$dest/outlined" "$dest/rounded"
mkdir -p "$dest"
cp "$work/package/LICENSE" "$dest/LICENSE"
for file in $files; do
    mkdir -p "$dest/$(dirname "$file")"
    cp "$work/package/$file" "$dest/$file"
done
echo "$stamp" > "$dest/.version"
