#!/bin/sh
# Runs the printing tests against a real CUPS queue: a private cupsd (its own configuration,
# spool and log folders and a local socket, all in a temporary folder) with a cups-pdf queue
# whose PPD offers the trays "Upper", "Lower" and "Manual". cups-pdf writes the printed PDFs
# into the temporary folder, where the tests read them back.
#
# Usage: run-cups-test.sh <path of vornex_report_print_tests> [gtest options]
# Needs root (cupsd runs its cups-pdf backend as root, and the backend only reads its
# configuration from /etc/cups: cupsd runs in a private mount namespace where /etc/cups is the
# temporary configuration folder, so the machine's own /etc/cups is never touched), and the
# packages cups-daemon, cups-client, cups-filters, printer-driver-cups-pdf, poppler-utils.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 <test binary> [gtest options]" >&2
    exit 2
fi
binary=$1
shift

fail() {
    echo "run-cups-test.sh: $*" >&2
    exit 1
}
[ "$(id -u)" = 0 ] || fail "needs root: cupsd and the cups-pdf backend run as root"
command -v cupsd >/dev/null 2>&1 || PATH=$PATH:/usr/sbin
command -v cupsd >/dev/null 2>&1 || fail "cupsd not found (package cups-daemon)"
command -v lpadmin >/dev/null 2>&1 || fail "lpadmin not found (package cups-client)"
command -v unshare >/dev/null 2>&1 || fail "unshare not found (package util-linux)"
[ -x /usr/lib/cups/backend/cups-pdf ] || fail "cups-pdf backend not found (package printer-driver-cups-pdf)"
[ -x /usr/lib/cups/filter/pdftops ] || fail "pdftops filter not found (package cups-filters)"

queue=VornexTest
work=$(mktemp -d /tmp/vornex-cups.XXXXXX)
cupsd_pid=
cleanup() {
    if [ -n "$cupsd_pid" ] && kill -0 "$cupsd_pid" 2>/dev/null; then
        kill "$cupsd_pid" 2>/dev/null || true
        wait "$cupsd_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Filters run as the user lp: the folders they pass through must be reachable.
chmod 755 "$work"
mkdir -p "$work/etc/ppd" "$work/spool" "$work/cache" "$work/state" "$work/tmp" "$work/log" \
    "$work/out" "$work/pdfspool"
chmod 1777 "$work/tmp" "$work/pdfspool"
chmod 777 "$work/out"
socket=$work/state/cups.sock

cat >"$work/etc/cupsd.conf" <<EOF
Listen $socket
LogLevel debug
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobHistory Yes
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOF

cat >"$work/etc/cups-files.conf" <<EOF
ServerRoot /etc/cups
RequestRoot $work/spool
CacheDir $work/cache
StateDir $work/state
TempDir $work/tmp
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
SystemGroup root
User lp
Group lp
FileDevice No
EOF

# cups-pdf reads /etc/cups/cups-pdf.conf, which in cupsd's namespace is in this folder.
cat >"$work/etc/cups-pdf.conf" <<EOF
Out $work/out
AnonDirName $work/out
Spool $work/pdfspool
Log $work/log
LogType 7
UserUMask 0000
Label 1
EOF

# The cups-pdf PPD with the trays of the test: InputSlot Upper, Lower, Manual.
{
    sed -e '/^\*CloseGroup: General/,$d' /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd
    cat <<'EOF'
*OpenUI *InputSlot/Paper Source: PickOne
*OrderDependency: 20 AnySetup *InputSlot
*DefaultInputSlot: Upper
*InputSlot Upper/Upper Tray: "<</MediaPosition 0>>setpagedevice"
*InputSlot Lower/Lower Tray: "<</MediaPosition 1>>setpagedevice"
*InputSlot Manual/Manual Feed: "<</MediaPosition 2>>setpagedevice"
*CloseUI: *InputSlot

EOF
    sed -n -e '/^\*CloseGroup: General/,$p' /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd
} >"$work/queue.ppd"
grep -q '^\*InputSlot Lower' "$work/queue.ppd" || fail "could not build the test PPD"

unshare --mount --propagation private sh -c \
    'mount --bind "$1/etc" /etc/cups && exec cupsd -f -c /etc/cups/cupsd.conf -s /etc/cups/cups-files.conf' \
    sh "$work" &
cupsd_pid=$!

i=0
while [ ! -S "$socket" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$cupsd_pid" 2>/dev/null; then
        cat "$work/log/error_log" >&2 2>/dev/null || true
        fail "cupsd did not start"
    fi
    sleep 0.1
done

export CUPS_SERVER="$socket"
lpadmin -p "$queue" -v cups-pdf:/ -P "$work/queue.ppd" -E ||
    { cat "$work/log/error_log" >&2; fail "could not add the queue"; }

export VORNEX_CUPS_QUEUE="$queue" VORNEX_CUPS_OUTPUT="$work/out" VORNEX_REQUIRE_CUPS=1
export VORNEX_CUPS_LOG="$work/log"
set +e
"$binary" --gtest_filter='Cups*' "$@"
rc=$?
set -e
if [ $rc -ne 0 ]; then
    echo "---- cupsd error_log (last lines) ----" >&2
    tail -n 60 "$work/log/error_log" >&2 || true
fi
exit $rc
