#!/bin/bash
# Runs the input-method cases against a real input method: a virtual display, a private D-Bus
# session, fcitx5 with Mozc switched on for every window (the way an office leaves it), and the
# test binary on the X11 platform with fcitx5's Qt front end. Keys are typed with xdotool.
# Mozc refuses to run as root: run as root, the cases run as the user "nobody".
# Usage: run-input-method-test.sh <path of vornex_input_method_tests> [gtest options]
# Needs the packages fcitx5, fcitx5-mozc, fcitx5-frontend-qt6, xdotool, xvfb, xauth and dbus.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 <test binary> [gtest options]" >&2
    exit 2
fi

if [ "${1:-}" = --inside ]; then
    shift
    binary=$1
    shift
    fcitx5 --disable=wayland,waylandim,notificationitem,kimpanel >"$HOME/fcitx5.log" 2>&1 &
    daemon=$!
    trap 'kill "$daemon" 2>/dev/null || true' EXIT
    # Ready once it holds its D-Bus name (asking fcitx5-remote earlier would start a second one).
    for _ in $(seq 1 300); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q true; then
            break
        fi
        sleep 0.2
    done
    status=0
    # libxkbcommon-x11 hands strndup a buffer without a terminating NUL, which the sanitizer's
    # strict string checks take for an overflow.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0"
    QT_QPA_PLATFORM=xcb QT_IM_MODULE=fcitx VORNEX_INPUT_METHOD=fcitx5 "$binary" "$@" || status=$?
    if [ "$status" != 0 ]; then
        echo "--- fcitx5 log" >&2
        tail -n 40 "$HOME/fcitx5.log" >&2 || true
    fi
    exit "$status"
fi

binary=$(readlink -f "$1")
shift
for tool in fcitx5 xdotool xvfb-run dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed" >&2; exit 77; }
done
[ -x /usr/lib/mozc/mozc_server ] || { echo "skipped: fcitx5-mozc is not installed" >&2; exit 77; }
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so ] ||
    ls /usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so >/dev/null 2>&1 ||
    { echo "skipped: fcitx5-frontend-qt6 is not installed" >&2; exit 77; }

# The input method's settings and Mozc's dictionary live in a home of this run only.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/fcitx5" "$home/run"
cat >"$home/.config/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
PROFILE
cat >"$home/.config/fcitx5/config" <<'CONFIG'
[Behavior]
ActiveByDefault=True
ShareInputState=All
CONFIG
chmod 700 "$home/run"
chmod 755 "$home"
as=()
if [ "$(id -u)" = 0 ]; then
    chown -R nobody "$home"
    as=(runuser -u nobody --)
fi
"${as[@]}" env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" \
    TMPDIR="$home" xvfb-run -a dbus-run-session -- bash "$(readlink -f "$0")" --inside "$binary" "$@"
