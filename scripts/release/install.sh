#!/bin/bash
# Installs Vornex for the current user: copies the program folder, adds the program to the
# desktop's application menu with its icon, and makes the fonts it needs known to the user.
#   ./install.sh [PROGRAM_FOLDER]        default: ~/.local/share/vornex
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
target=${1:-$data/vornex}

mkdir -p -- "$target"
# The user's own files in an existing folder (database, settings, logs) are left alone.
cp -R -- "$here/program/." "$target/"
chmod +x -- "$target/vornex" "$target/vornex-batch"
target=$(cd "$target" && pwd)

mkdir -p -- "$data/icons/hicolor/scalable/apps" "$data/applications"
cp -- "$here/vornex.svg" "$data/icons/hicolor/scalable/apps/vornex.svg"
desktop="$data/applications/vornex.desktop"
escaped_program=${target//\\/\\\\}
escaped_program=${escaped_program//\"/\\\"}
escaped_program=${escaped_program//\$/\\\$}
escaped_program=${escaped_program//\`/\\\`}
while IFS= read -r line; do
    line=${line//@PROGRAM@/$escaped_program/vornex}
    line=${line//@FOLDER@/$target}
    printf '%s\n' "$line"
done <"$here/vornex.desktop.in" >"$desktop"
chmod 644 -- "$desktop"
if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$data/applications" || true
fi

if [ -d "$here/fonts" ]; then
    mkdir -p -- "$data/fonts/vornex"
    cp -- "$here"/fonts/* "$data/fonts/vornex/"
    if command -v fc-cache >/dev/null; then
        fc-cache -f "$data/fonts/vornex" >/dev/null || true
    fi
fi

echo "Vornex is installed in $target and in the application menu (Office)."
missing=()
for package in @PACKAGES@; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Still to install: sudo apt-get install ${missing[*]}"
fi
