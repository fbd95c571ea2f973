#!/usr/bin/env bash
# Installs what is missing, builds Vornex (Release) in build-release/ and starts it.
# The program folder is build-release/bin: the executable with schema/ and Report/ beside it;
# the program keeps its database, ini files and logs there.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNEX_BUILD_TESTS=OFF >/dev/null
cmake --build build-release

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
Vornex is built (build-release/bin/vornex), but this machine has no display to show its windows.
Start it on a virtual display instead:
    xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bin/vornex
MSG
  exit 2
fi
exec build-release/bin/vornex "$@"
