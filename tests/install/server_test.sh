#!/bin/sh
# The library in a real Firebird server process, as users run it: the
# distribution's server program started by hand under a private root (its
# own configuration, security database, lock and temporary folders, and a
# port of its own on the loopback address), as the unprivileged user
# `firebird` when the test runs as root. The functions are declared over TCP
# with vexal-db, legacy in one database and UDR in another, and every
# function's documented example is called from several connections at once
# through each; then the server is stopped by its process id. Where the
# engine cannot run legacy functions (Firebird 6), vexal-db must refuse the
# legacy install and warn about legacy declarations without a call that
# could kill the server, which must still be alive; the calls go through
# UDR only.
#   server_test.sh BUILD_DIR SOURCE_DIR SERVER_CALLS_PROGRAM
# Exits 77 (skipped) when no server program is installed.
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) calls_program=$3
. "$src/scripts/fbenv.sh"
. "$src/tests/install/test-server.sh"
test_server server
pid=$FBS_PID
port=$FBS_PORT as_user=$FBS_USER
legacy="127.0.0.1/$port:$work/db/legacy.fdb"
udr="127.0.0.1/$port:$work/db/udr.fdb"
isql() { "$FB_ISQL" -q -ch UTF8 "$@"; }

fbs_create "$legacy" || fail "create the legacy database"
fbs_create "$udr" || fail "create the UDR database"

if [ -n "$as_user" ]; then
  [ "$(stat -c %U "/proc/$pid")" = "$as_user" ] || fail "the server does not run as $as_user"
  [ "$(stat -c %U "$work/db/legacy.fdb")" = "$as_user" ] || fail "the database was not created by the server"
fi

tool() { "$src/scripts/vexal-db" --share "$build/sql" "$@" < /dev/null; }
total=$(wc -l < "$build/sql/declarations.tsv")
fronts="legacy udr"
if [ "${FB_VERSION%%.*}" -ge 6 ]; then
  # The engine's legacy interface is broken (a call can kill the server):
  # vexal-db refuses to declare legacy functions, changing nothing, and the
  # server lives on.
  if tool install "$legacy" 2> "$work/refused.err"; then fail "vexal-db install (legacy) accepted on Firebird $FB_VERSION"; fi
  kill -0 "$pid" 2> /dev/null || fail "the server died during the refused legacy install"
  [ "$(wc -l < "$work/refused.err")" -eq 1 ] && grep -q -- "--udr install" "$work/refused.err" ||
    fail "the refusal is not one line naming --udr: $(cat "$work/refused.err")"
  n=$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM rdb$functions WHERE rdb$system_flag = 0;\n' | isql "$legacy" | tr -d ' \n')
  [ "$n" = 0 ] || fail "the refused install declared $n functions"
  # A database that has legacy declarations already (made by the script
  # itself): status warns, and --udr install converts them.
  isql -i "$build/sql/declare.sql" "$legacy" > "$work/declare.out" 2>&1 || fail "declare.sql: $(cat "$work/declare.out")"
  rc=0; tool status "$legacy" > "$work/status.out" 2>&1 || rc=$?
  [ "$rc" = 1 ] && grep -q "crashes the server" "$work/status.out" && grep -q -- "--udr install" "$work/status.out" &&
    grep -q "not ok: not callable: this engine cannot run legacy external functions" "$work/status.out" ||
    fail "status on legacy declarations: exit $rc: $(cat "$work/status.out")"
  tool --udr install "$legacy" || fail "vexal-db --udr install converting legacy declarations"
  tool --udr status "$legacy" | grep -q "^identical $total$" || fail "udr status after the conversion: $(tool --udr status "$legacy")"
  kill -0 "$pid" 2> /dev/null || fail "the server died"
  fronts="udr"
else
  tool install "$legacy" || fail "vexal-db install over TCP"
  tool status "$legacy" | grep -q "^identical $total$" || fail "status over TCP: $(tool status "$legacy")"
fi
tool --udr install "$udr" || fail "vexal-db --udr install over TCP"
tool --udr status "$udr" | grep -q "^identical $total$" || fail "udr status over TCP: $(tool --udr status "$udr")"

# Every example from four connections to each database at once.
"$calls_program" > "$work/calls.sql"
clients=""
for db in $fronts; do
  if [ "$db" = legacy ]; then target=$legacy; else target=$udr; fi
  for k in 1 2 3 4; do
    isql -i "$work/calls.sql" "$target" > "$work/$db.$k.out" 2>&1 &
    clients="$clients $!"
  done
done
failed_clients=0
for c in $clients; do wait "$c" || failed_clients=$((failed_clients + 1)); done
for db in $fronts; do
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
fbs_stop
echo "server: all checks passed on Firebird $FB_VERSION ($total functions, front ends: $fronts, port $port${as_user:+, user $as_user})"
