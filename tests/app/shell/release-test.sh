#!/bin/bash
# The release archive and its installer, on a fake build folder: what the archive holds, that a
# private key is refused as the public one, and that install.sh puts the program folder, the
# menu entry (with a folder name that needs quoting) and the icon where a Debian desktop finds
# them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

build=$work/build
mkdir -p "$build/bin/schema" "$build/bin/Report"
for program in vornex vornex-batch vornex-report; do
    printf '#!/bin/sh\necho %s\n' "$program" >"$build/bin/$program"
    chmod +x "$build/bin/$program"
done
echo "create table" >"$build/bin/schema/make_table.sql"
echo "<report/>" >"$build/bin/Report/01.fr3"
# Files of a user or a test run that must not travel.
echo "[database]" >"$build/bin/vornex.ini"
echo "log" >"$build/bin/action.log"

openssl genpkey -algorithm ed25519 -out "$work/supplier.key"
openssl pkey -in "$work/supplier.key" -pubout -out "$work/update-key.pem"

if bash "$root/scripts/make-release.sh" --build "$build" --out "$work/dist" \
    --public-key "$work/supplier.key" >/dev/null 2>&1; then
    fail "a private key was accepted as the public key"
fi
archive=$(bash "$root/scripts/make-release.sh" --build "$build" --out "$work/dist" \
    --public-key "$work/update-key.pem" 2>/dev/null)
[ -f "$archive" ] || fail "no archive"
case $(basename "$archive") in vornex-*-debian12-*.tar.gz) ;; *) fail "name $archive" ;; esac

listing=$(tar -tzf "$archive")
top=$(printf '%s\n' "$listing" | head -n 1 | cut -d/ -f1)
for member in program/vornex program/vornex-batch program/vornex-report \
    program/schema/make_table.sql program/Report/01.fr3 program/update-key.pem install.sh \
    INSTALL.txt vornex.desktop.in vornex.svg; do
    printf '%s\n' "$listing" | grep -qx "$top/$member" || fail "missing $member"
done
if printf '%s\n' "$listing" | grep -qE 'vornex\.ini|action\.log|PRIVATE|\.key$'; then
    fail "user files or keys in the archive"
fi
if tar -xzOf "$archive" | grep -q "PRIVATE KEY"; then fail "a private key in the archive"; fi

tar -C "$work" -xzf "$archive"
grep -q "sudo apt-get install .*libfbclient2" "$work/$top/INSTALL.txt" || fail "install note"

# Installed for a user whose program folder name needs quoting in the menu entry.
home=$work/home
mkdir -p "$home"
target="$home/my \"programs\" \$x/vornex"
HOME=$home XDG_DATA_HOME=$home/.local/share bash "$work/$top/install.sh" "$target" >/dev/null
[ -x "$target/vornex" ] || fail "program not installed"
cmp -s "$target/update-key.pem" "$work/update-key.pem" || fail "public key not installed"
desktop=$home/.local/share/applications/vornex.desktop
[ -f "$desktop" ] || fail "no menu entry"
[ -f "$home/.local/share/icons/hicolor/scalable/apps/vornex.svg" ] || fail "no icon"
# Inside the quotes of Exec, '"' and '$' are escaped with a backslash.
expected_exec="Exec=\"$(printf '%s' "$target" | sed 's/["$`\\]/\\&/g')/vornex\""
[ "$(grep '^Exec=' "$desktop")" = "$expected_exec" ] || fail "Exec line: $(grep ^Exec "$desktop")"
grep -qx 'Icon=vornex' "$desktop" || fail "Icon line"
grep -q '^Categories=Office;' "$desktop" || fail "Categories line"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
# A second install keeps the user's own files.
echo "mine" >"$target/vornex.ini"
HOME=$home XDG_DATA_HOME=$home/.local/share bash "$work/$top/install.sh" "$target" >/dev/null
[ "$(cat "$target/vornex.ini")" = mine ] || fail "the user's settings were overwritten"
echo "release archive: PASS"
