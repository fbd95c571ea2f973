#!/usr/bin/env bash
# Runs a program (the server test executable, or a benchmark) against a Firebird 3 server that
# lives only for this run: the packaged server binary with a root folder, security database,
# lock folder and SYSDBA password of its own, listening on 127.0.0.1 only.
#
#   run-server-tests.sh <program> [arguments...]
#
# The program finds the server in its environment:
#   VORNEX_TEST_SERVER           the server as a connection string names it before ":path", by
#                                host name: "localhost" (port 3050), or "localhost/<port>" when
#                                3050 is taken on this machine
#   VORNEX_TEST_SERVER_ADDRESS   the same server by address and port: "127.0.0.1/3050"
#   VORNEX_TEST_SERVER_DIR       a folder for the program's databases, which the server can open
#   VORNEX_TEST_SERVER_PASSWORD  the SYSDBA password, generated for this run
#   VORNEX_TEST_SERVER_OWNER_PASSWORD  the password of VXTEST_OWNER, the user that owns the test
#                                databases and may create them, as the office set-up's owner
#   VORNEX_TEST_SERVER_USER_PASSWORD   the password of VXTEST, the program's user with the rights
#                                the office set-up grants (no database creation)
#   VORNEX_TEST_SERVER_CONFIG    the server's firebird.conf (read at its start; the office set-up
#                                tests work on copies of it)
#   VORNEX_TEST_SERVER_RESTART   a script that kills the server (SIGKILL) and starts it again on
#                                the same port, returning once it listens
# When VORNEX_BENCH_SERVER is set (to anything), it is pointed at this server too, so that
# "VORNEX_BENCH_SERVER=1 run-server-tests.sh vornex_database_bench" measures on it.
#
# The password is never printed: the program's output is shown with it masked, and the run fails
# when it appeared there. A GoogleTest case that skipped fails the run too, since every server
# case must run here. Exits 77 (skipped) when this user may not run the server: the packaged
# server refuses any user but root and firebird.
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [arguments...]" >&2
  exit 2
fi
program=$1
shift

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

server_binary=/usr/sbin/firebird
[ -x "$server_binary" ] || fail "$server_binary missing (Debian package firebird3.0-server)"
command -v isql-fb >/dev/null || fail "isql-fb missing (Debian package firebird3.0-utils)"
if [ "$(id -u)" -ne 0 ] && [ "$(id -un)" != firebird ]; then
  echo "SKIP: the Firebird server runs only as root or as the user firebird, not as $(id -un)"
  exit 77
fi

# The packaged installation: engine, plug-ins and messages, configuration, security database.
fbroot=""
for d in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0; do
  if [ -f "$d/plugins/libEngine12.so" ]; then
    fbroot=$d
    break
  fi
done
[ -n "$fbroot" ] || fail "Firebird 3 engine missing (Debian package firebird3.0-server-core)"
package_conf=$(readlink -f "$fbroot/firebird.conf")
package_security=/var/lib/firebird/3.0/system/security3.fdb
[ -r "$package_security" ] || fail "$package_security missing or unreadable"

work=$(mktemp -d "${TMPDIR:-/tmp}/vornex-server.XXXXXX") || fail "no temporary folder"
server_pid=""

stop_server() {
  # The restart script (below) may have replaced the server.
  [ -s "$work/server.pid" ] && server_pid=$(cat "$work/server.pid")
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null
  # The server finishes its shutdown in well under a second; what outlives 15 s is killed, as the
  # package's own init script does.
  for _ in $(seq 150); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=""
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The private root: the packaged files by link, the character-set module copied (the engine
# refuses it through a link), our own configuration and security database.
fb=$work/fb
mkdir -p "$fb/intl" "$work/lock" "$work/tmp" "$work/db"
for f in plugins lib UDF firebird.msg plugins.conf; do
  [ -e "$fbroot/$f" ] && ln -s "$(readlink -f "$fbroot/$f")" "$fb/$f"
done
cp "$(readlink -f "$fbroot/intl/fbintl.conf")" "$fbroot/intl/libfbintl.so" "$fb/intl/"
cp "$package_security" "$fb/security3.fdb"
chmod 600 "$fb/security3.fdb"
printf 'security.db = %s\n{\n  RemoteAccess = false\n}\n' "$fb/security3.fdb" >"$fb/databases.conf"
# The package's settings without the ones this instance sets itself.
grep -v -E '^[[:space:]]*(RemoteServicePort|RemoteBindAddress|SecurityDatabase)[[:space:]]*=' \
  "$package_conf" >"$work/firebird.conf.base"
write_conf() {
  cp "$work/firebird.conf.base" "$fb/firebird.conf"
  printf '\n# This test instance\nRemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %s\n' \
    "$1" "$fb/security3.fdb" >>"$fb/firebird.conf"
  # As the office set-up leaves a server: SRP with SHA-256 only, databases in one folder only.
  printf 'AuthServer = Srp256\nDatabaseAccess = Restrict %s\n' "$work/db" >>"$fb/firebird.conf"
}
write_conf 3050
fbenv=(env FIREBIRD="$fb" FIREBIRD_LOCK="$work/lock" FIREBIRD_TMP="$work/tmp")

# A SYSDBA password for this run only, set through the embedded engine on the private security
# database before the server starts. It travels on standard input, never on a command line.
generate() { head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24; }
password=$(generate)
owner_password=$(generate)
user_password=$(generate)
[ ${#password} -eq 24 ] && [ ${#owner_password} -eq 24 ] && [ ${#user_password} -eq 24 ] ||
  fail "could not generate a password"
mask() { sed -e "s/$password/<password>/g" -e "s/$owner_password/<owner-password>/g" \
  -e "s/$user_password/<user-password>/g"; }
# The two users of the office set-up: the owner, who may create databases, and the program's.
if ! printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;
CREATE OR ALTER USER VXTEST_OWNER PASSWORD '%s' USING PLUGIN Srp;
CREATE OR ALTER USER VXTEST PASSWORD '%s' USING PLUGIN Srp;
GRANT CREATE DATABASE TO USER VXTEST_OWNER;
COMMIT;\n" "$password" "$owner_password" "$user_password" |
  "${fbenv[@]}" isql-fb -q -bail -user SYSDBA "$fb/security3.fdb" >"$work/isql.log" 2>&1; then
  mask <"$work/isql.log" >&2
  fail "could not set the SYSDBA password on the private security database"
fi

# True when some process listens on the TCP port (IPv4 or IPv6, any address).
port_in_use() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v p=":$hex" 'FNR > 1 && $4 == "0A" && substr($2, length($2) - 4) == p { found = 1 }
                    END { exit !found }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# probe <port>: "ready" when our server answers with our password (the probe names a file that
# does not exist: "I/O error", SQLSTATE 08001, comes after the login), "foreign" when a server
# there refuses the password, "down" when nothing answers yet.
probe() {
  local out
  out=$(printf "CONNECT '127.0.0.1/%s:%s' USER 'SYSDBA' PASSWORD '%s';\n" \
    "$1" "$work/db/no-such-database.fdb" "$password" | isql-fb -q 2>&1)
  case $out in
  *"SQLSTATE = 08001"*) echo ready ;;
  *"SQLSTATE = 28000"*) echo foreign ;;
  *) echo down ;;
  esac
}

# start_server <port>: starts the server in the background of this script and waits until it
# answers; fails when it exits, or when another server holds the port.
start_server() {
  local port=$1
  write_conf "$port"
  "${fbenv[@]}" "$server_binary" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 300); do
if ! kill -0 "$server_pid" 2>/dev/null; then
      wait "$server_pid" 2>/dev/null
      server_pid=""
      return 1
    fi
    case $(probe "$port") in
    ready) return 0 ;;
    foreign) break ;;
    esac
    sleep 0.1
  done
  stop_server
  return 1
}

# 3050 when it is free (the connection strings "localhost:/path" and "127.0.0.1/3050:/path"), else
# another free port: a system-wide server or a second run of this script may hold 3050.
port=""
for candidate in 3050 $((30500 + RANDOM % 1000)) $((31500 + RANDOM % 1000)) $((32500 + RANDOM % 1000)); do
  port_in_use "$candidate" && continue
  if start_server "$candidate"; then
    port=$candidate
    break
  fi
  echo "note: no server on port $candidate: $(tr '\n' ' ' <"$work/server.log")"
done
[ -n "$port" ] || fail "the Firebird server did not start"

if [ "$port" = 3050 ]; then
  export VORNEX_TEST_SERVER=localhost
else
  export VORNEX_TEST_SERVER="localhost/$port"
fi
export VORNEX_TEST_SERVER_ADDRESS="127.0.0.1/$port"
export VORNEX_TEST_SERVER_DIR="$work/db"
export VORNEX_TEST_SERVER_CONFIG="$fb/firebird.conf"
[ -z "${VORNEX_BENCH_SERVER+x}" ] || export VORNEX_BENCH_SERVER="$VORNEX_TEST_SERVER"
echo "Firebird server pid $server_pid on 127.0.0.1:$port, root $fb"

# For the crash cases: a script that kills the server with SIGKILL, as a power cut or the OOM
# killer would, starts it again on the same port and returns once it listens.
echo "$server_pid" >"$work/server.pid"
cat >"$work/restart-server.sh" <<RESTART
#!/usr/bin/env bash
pid=\$(cat "$work/server.pid")
kill -KILL "\$pid" 2>/dev/null
# Gone, or a zombie until this script's parent reaps it.
for _ in \$(seq 300); do
  state=\$(awk '{print \$3}' "/proc/\$pid/stat" 2>/dev/null)
  [ -z "\$state" ] || [ "\$state" = Z ] && break
  sleep 0.05
done
$(printf '%q ' "${fbenv[@]}" "$server_binary") >>"$work/server.log" 2>&1 </dev/null &
echo \$! >"$work/server.pid"
hex=\$(printf '%04X' $port)
for _ in \$(seq 300); do
  awk -v p=":\$hex" 'FNR > 1 && \$4 == "0A" && substr(\$2, length(\$2) - 4) == p { found = 1 }
                    END { exit !found }' /proc/net/tcp /proc/net/tcp6 2>/dev/null && exit 0
  sleep 0.05
done
echo "the server did not listen again" >&2
exit 1
RESTART
chmod 700 "$work/restart-server.sh"
export VORNEX_TEST_SERVER_RESTART="$work/restart-server.sh"

VORNEX_TEST_SERVER_PASSWORD="$password" VORNEX_TEST_SERVER_OWNER_PASSWORD="$owner_password" \
  VORNEX_TEST_SERVER_USER_PASSWORD="$user_password" "$program" "$@" >"$work/program.log" 2>&1
status=$?
mask <"$work/program.log"

for secret in "$password" "$owner_password" "$user_password"; do
  if grep -q -F "$secret" "$work/program.log"; then
    echo "FAIL: a password appeared in the output (masked above)"
    [ "$status" -ne 0 ] || status=1
  fi
done
if grep -q -E '^\[  SKIPPED \]' "$work/program.log"; then
  echo "FAIL: server cases were skipped although the server was running"
  [ "$status" -ne 0 ] || status=1
fi
server_pid=$(cat "$work/server.pid")
if ! kill -0 "$server_pid" 2>/dev/null; then
  echo "FAIL: the Firebird server ended during the run: $(tr '\n' ' ' <"$work/server.log")"
  server_pid=""
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
