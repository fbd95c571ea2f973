#!/usr/bin/env bash
# Runs the hostile-environment tests in a mount namespace of their own, where they may mount a
# small tmpfs (a disk that fills up) and bind a folder read-only (a read-only program folder)
# without touching the machine's mounts; everything mounted there vanishes with the run.
#
#   run-hostile-tests.sh <test executable> [arguments...]
#
# Only root may do so: for anyone else, or where namespaces are refused, the executable runs
# as it is and its mount cases skip.
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <program> [arguments...]" >&2; exit 2; }

if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
  exec unshare -m --propagation private env VORNEX_PRIVATE_MOUNTS=1 "$@"
fi
echo "note: no private mount namespace (not root, or refused): the mount cases skip"
exec "$@"
