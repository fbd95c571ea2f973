#!/bin/sh
# Saves a PNG of each window of the program, with sample data, into DIR (default: screenshots).
#
#   scripts/screenshots.sh [DIR]
#
# Uses the build in $VORNEX_BUILD_DIR (default: build) and builds vornex_screenshots there first
# (configuring a Release build when the folder has none). The windows are drawn on Qt's offscreen
# platform; set QT_QPA_PLATFORM=xcb and run under xvfb-run to draw them through an X server.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-screenshots}
build=${VORNEX_BUILD_DIR:-$root/build}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
ninja -C "$build" -j2 vornex_screenshots

mkdir -p "$out"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/vornex_screenshots" "$out"
