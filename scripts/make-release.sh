#!/bin/bash
# Makes the archive a user installs Vornex from on a Debian 12 desktop:
#
#   scripts/make-release.sh [--public-key update-key.pem] [--build DIR] [--out DIR]
#
# builds Release (unless --build names a finished build folder) and writes
# OUT/vornex-VERSION-debian12-ARCH.tar.gz (default OUT: dist/) holding
#   program/      the program folder: vornex, vornex-batch, vornex-report, schema/, Report/,
#                 postcodes.dat (when built), update-key.pem (the supplier's public key for
#                 the online update; without --public-key the release cannot take updates)
#   fonts/        the IPAex fonts the screens and reports are laid out with, and their licence
#   install.sh    copies the program folder, adds the menu entry and icon, installs the fonts
#   vornex.desktop.in, vornex.svg   the desktop menu entry and icon
#   INSTALL.txt   the short install note (with the Debian packages to install)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

public_key=
build=
out=$root/dist
while [ $# -gt 0 ]; do
    case $1 in
    --public-key) public_key=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done

# What the program needs at run time on Debian 12.
packages="libqt6widgets6 libqt6network6 libqt6printsupport6 libqt6charts6 qt6-qpa-plugins \
qt6-translations-l10n libqt6keychain1 gnome-keyring libicu72 libkakasi2 kakasi-dic libcurl4 \
libssl3 libcups2 libfbclient2 firebird3.0-server-core fonts-ipaexfont"

if [ -z "$build" ]; then
    build=$root/build-release
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNEX_BUILD_TESTS=OFF \
        >/dev/null
    # As scripts/run.sh builds it, so that a build folder of run.sh is only brought up to date.
    cmake --build "$build"
fi
bin=$build/bin
for file in vornex vornex-batch vornex-report schema Report; do
    [ -e "$bin/$file" ] || { echo "missing in the build: $bin/$file" >&2; exit 1; }
done

version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt" | head -n 1)
version=${version:-0}
name=vornex-$version-debian12-$(dpkg --print-architecture 2>/dev/null || uname -m)
stage=$(mktemp -d)
trap 'rm -rf -- "$stage"' EXIT
dir=$stage/$name
mkdir -p -- "$dir/program" "$dir/fonts"

# The program folder as the build lays it out, without anything of a user or a test run.
cp -- "$bin/vornex" "$bin/vornex-batch" "$bin/vornex-report" "$dir/program/"
cp -R -- "$bin/schema" "$bin/Report" "$dir/program/"
[ -f "$bin/postcodes.dat" ] && cp -- "$bin/postcodes.dat" "$dir/program/"
strip --strip-unneeded "$dir/program/vornex" "$dir/program/vornex-batch" \
    "$dir/program/vornex-report" 2>/dev/null || true
if [ -n "$public_key" ]; then
    # Only ever a public key: a private one would let anyone sign updates.
    if grep -q 'PRIVATE KEY' "$public_key" ||
        ! openssl pkey -pubin -in "$public_key" -noout 2>/dev/null; then
        echo "not a public key: $public_key" >&2
        exit 1
    fi
    cp -- "$public_key" "$dir/program/update-key.pem"
else
    echo "warning: no --public-key; this release cannot take online updates" >&2
fi

for font in /usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf \
    /usr/share/fonts/opentype/ipaexfont-mincho/ipaexm.ttf; do
    [ -f "$font" ] && cp -- "$font" "$dir/fonts/"
done
for licence in /usr/share/doc/fonts-ipaexfont*/copyright; do
    [ -f "$licence" ] && cp -- "$licence" "$dir/fonts/IPA_Font_License.txt" && break
done

release=$root/scripts/release
cp -- "$release/vornex.svg" "$release/vornex.desktop.in" "$dir/"
sed "s/@PACKAGES@/$packages/" "$release/install.sh" >"$dir/install.sh"
sed "s/@PACKAGES@/$packages/" "$release/INSTALL.txt" >"$dir/INSTALL.txt"
chmod 755 "$dir/install.sh"

mkdir -p -- "$out"
tar -C "$stage" --owner=0 --group=0 --numeric-owner -czf "$out/$name.tar.gz" "$name"
echo "$out/$name.tar.gz"
