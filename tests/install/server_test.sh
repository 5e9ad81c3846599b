#!/bin/sh
# The library in a real Firebird server process, as users run it: the
# distribution's server program started by hand under a private root (its
# own configuration, security database, lock and temporary folders, and a
# port of its own on the loopback address), as the unprivileged user
# `firebird` when the test runs as root. The functions are declared over TCP
# with vexal-db, legacy in one database and UDR in another, and every
# function's documented example is called from several connections at once
# through each; then the server is stopped by its process id.
#   server_test.sh BUILD_DIR SOURCE_DIR SERVER_CALLS_PROGRAM
# Exits 77 (skipped) when no server program is installed.
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) calls_program=$3
. "$src/scripts/fbenv.sh"
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; [ -f "$root/firebird.log" ] && tail -n 20 "$root/firebird.log" >&2; exit 1; }
[ -n "$FB_SERVER" ] || skip "no Firebird server program (Debian package firebird$FB_VERSION-server)"
[ -n "$FB_PROVIDER" ] && [ -n "$FB_ISQL" ] || skip "no Firebird engine or isql"

work="$build/testdb/server-$$"
root="$work/root"
pid=""
stop_server() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2> /dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2> /dev/null; then
    echo "server $pid did not stop on SIGTERM; killed" >&2
    kill -KILL "$pid" 2> /dev/null || true
  fi
  wait "$pid" 2> /dev/null || true
  pid=""
}
trap 'stop_server; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
rm -rf "$work"
mkdir -p "$work/db" "$work/client-lock" "$work/setup-lock"

# Run as the distribution's own unprivileged user where the test may switch
# to it, else as whoever runs the test.
as_user=""
if [ "$(id -u)" -eq 0 ] && id firebird > /dev/null 2>&1 && command -v setpriv > /dev/null; then
  as_user=firebird
fi

# A free port on the loopback address: none listening in /proc/net/tcp.
port=$((20000 + $$ % 30000))
in_use() { awk -v p="$(printf '%04X' "$1")" '$4 == "0A" && substr($2, length($2) - 3) == p { f = 1 } END { exit !f }' /proc/net/tcp /proc/net/tcp6 2> /dev/null; }
while in_use "$port"; do port=$((port + 1)); done

"$src/scripts/make-fbroot.sh" "$root" "$build" > /dev/null
[ -f "$root/udr/libvexal_udr.so" ] || cp "$build/libvexal_udr.so" "$root/udr/"
mkdir -p "$root/lock" "$root/tmp"

# A password of this run only, never on a command line: isql reads it from
# its script, the clients from ISC_PASSWORD.
password=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')
security="$root/security.fdb"
cat > "$root/firebird.conf" <<CONF
# Private root of the vexal server test.
Providers = $FB_PROVIDER
SecurityDatabase = $security
CONF
printf "CREATE DATABASE '%s';\nCREATE USER SYSDBA PASSWORD '%s';\nCOMMIT;\n" "$security" "$password" \
  | FIREBIRD="$root" FIREBIRD_LOCK="$work/setup-lock" FIREBIRD_TMP="$work/setup-lock" ISC_USER=SYSDBA \
    "$FB_ISQL" -q > "$work/setup.out" 2>&1 || { cat "$work/setup.out" >&2; fail "security database"; }
cat > "$root/firebird.conf" <<CONF
# Private root of the vexal server test: a server on a loopback port of its
# own that loads UDFs from the build folder only.
Providers = Remote, $FB_PROVIDER, Loopback
SecurityDatabase = $security
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
UdfAccess = Restrict $build
CONF
: > "$root/firebird.log"
if [ -n "$as_user" ]; then
  chown -R "$as_user:" "$root/lock" "$root/tmp" "$root/firebird.log" "$security" "$work/db"
fi

(
  export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp"
  unset ISC_USER ISC_PASSWORD
  if [ -n "$as_user" ]; then
    exec setpriv --reuid="$as_user" --regid="$as_user" --init-groups -- "$FB_SERVER"
  else
    exec "$FB_SERVER"
  fi
) > "$work/server.out" 2>&1 &
pid=$!

# The clients: the same root (for its providers), locks of their own.
export FIREBIRD="$root" FIREBIRD_LOCK="$work/client-lock" FIREBIRD_TMP="$work/client-lock"
export ISC_USER=SYSDBA ISC_PASSWORD="$password"
legacy="127.0.0.1/$port:$work/db/legacy.fdb"
udr="127.0.0.1/$port:$work/db/udr.fdb"
isql() { "$FB_ISQL" -q -ch UTF8 "$@"; }

# The server accepts connections once it listens: create the databases then.
created=""
for _ in $(seq 150); do
  kill -0 "$pid" 2> /dev/null || { cat "$work/server.out" >&2; fail "the server stopped at start"; }
  if printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$legacy" | isql > "$work/create.out" 2>&1; then
    created=1
    break
  fi
  sleep 0.2
done
[ -n "$created" ] || { cat "$work/create.out" >&2; fail "no connection to the server on port $port"; }
printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$udr" | isql || fail "create the UDR database"

if [ -n "$as_user" ]; then
  [ "$(stat -c %U "/proc/$pid")" = "$as_user" ] || fail "the server does not run as $as_user"
  [ "$(stat -c %U "$work/db/legacy.fdb")" = "$as_user" ] || fail "the database was not created by the server"
fi

tool() { "$src/scripts/vexal-db" --share "$build/sql" "$@" < /dev/null; }
tool install "$legacy" || fail "vexal-db install over TCP"
tool --udr install "$udr" || fail "vexal-db --udr install over TCP"
total=$(wc -l < "$build/sql/declarations.tsv")
tool status "$legacy" | grep -q "^identical $total$" || fail "status over TCP: $(tool status "$legacy")"
tool --udr status "$udr" | grep -q "^identical $total$" || fail "udr status over TCP: $(tool --udr status "$udr")"

# Every example from four connections to each database at once.
"$calls_program" > "$work/calls.sql"
clients=""
for db in legacy udr; do
  if [ "$db" = legacy ]; then target=$legacy; else target=$udr; fi
  for k in 1 2 3 4; do
    isql -i "$work/calls.sql" "$target" > "$work/$db.$k.out" 2>&1 &
    clients="$clients $!"
  done
done
failed_clients=0
for c in $clients; do wait "$c" || failed_clients=$((failed_clients + 1)); done
for db in legacy udr; do
  for k in 1 2 3 4; do
    out="$work/$db.$k.out"
    ok=$(grep -c "^ok " "$out" || true)
    if [ "$ok" -ne "$total" ]; then
      grep -v "^ok \|^$" "$out" | head -n 20 >&2
      fail "$db connection $k: $ok of $total calls gave their documented result"
    fi
  done
done
[ "$failed_clients" -eq 0 ] || fail "$failed_clients isql runs failed"

# The calls ran in the server, over TCP.
printf "SET HEADING OFF;\nSELECT MON\$REMOTE_PROTOCOL FROM MON\$ATTACHMENTS WHERE MON\$ATTACHMENT_ID = CURRENT_CONNECTION;\n" \
  | isql "$udr" | grep -q "TCP" || fail "not attached over TCP"
kill -0 "$pid" 2> /dev/null || fail "the server is gone"
ls "$root/lock" | grep -q . || fail "the server kept no lock files in its own folder"
stop_server
echo "server: all checks passed ($total functions, both front ends, 8 connections, port $port${as_user:+, user $as_user})"
