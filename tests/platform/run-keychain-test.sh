#!/bin/sh
# Runs the credential-store tests against a real Secret Service: a private D-Bus session with a
# gnome-keyring daemon whose login keyring is unlocked with a throw-away password.
# Usage: run-keychain-test.sh <path of vornex_error_report_tests> [gtest options]
# Needs the packages dbus, gnome-keyring (and libsecret-tools for the service-name check).
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 <test binary> [gtest options]" >&2
    exit 2
fi
binary=$1
shift
# The keyring files of this run live in a temporary home, never in the user's own keyring.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export VORNEX_REQUIRE_KEYCHAIN=1
dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$0" --gtest_filter="Keychain*" "$@"' "$binary" "$@"
