#!/bin/sh
# Version 1 UUIDs of two servers on one host, each with a temporary folder
# (TMP) of its own, as a primary and its replica or two engines have: the
# distribution's server program started twice under private roots
# (scripts/fbserver.sh). Server a makes one uuid1mac and stops, and its
# state file is copied into b's folder, so that both hold the same node and
# clock sequence and would take the same next one. Then both make ROWS
# uuid1mac values (default 1,500,000) each at once through UDR; none may
# appear twice, and both keep the hardware node.
#   two_servers_test.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) when no server program is installed.
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
rows=${ROWS:-1500000}
. "$src/scripts/fbenv.sh"
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "$FB_SERVER" ] || skip "no Firebird server program (Debian package firebird$FB_VERSION-server)"
[ -n "$FB_PROVIDER" ] && [ -n "$FB_ISQL" ] || skip "no Firebird engine or isql"

FBS_SCRIPTS=$src/scripts
. "$src/scripts/fbserver.sh"
work="$build/testdb/uuid-servers-$$"
a_pid="" b_pid=""
stop_all() {
  for p in "$a_pid" "$b_pid"; do [ -z "$p" ] || { FBS_PID=$p; fbs_stop; }; done
  a_pid="" b_pid=""
}
trap 'stop_all; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
rm -rf "$work"
declaration=$(awk -F'\t' '$1 == "UUID1MAC" { print $3 ";" }' "$build/sql/declarations_udr.tsv")
[ -n "$declaration" ] || fail "no declaration of uuid1mac"

# The server of folder NAME started (its UUID state in its own root's tmp),
# and its settings kept as NAME_*: the port, root and password.
start() { # NAME
  TMP=$FBS_ROOT/tmp fbs_start
  eval "${1}_pid=\$FBS_PID ${1}_port=\$FBS_PORT ${1}_root=\$FBS_ROOT ${1}_password=\$FBS_PASSWORD ${1}_work=\$FBS_WORK"
}
# isql against server NAME's database, the statements on standard input.
sql() { # NAME
  eval "root=\$${1}_root port=\$${1}_port password=\$${1}_password dir=\$${1}_work"
  FIREBIRD=$root FIREBIRD_LOCK=$dir/client-lock FIREBIRD_TMP=$dir/client-lock ISC_USER=SYSDBA ISC_PASSWORD=$password \
    "$FB_ISQL" -q -ch UTF8 "127.0.0.1/$port:$dir/db/u.fdb"
}

fbs_setup "$work/a" "$build" || fail "server a setup"
start a
(fbs_clients; fbs_create "127.0.0.1/$FBS_PORT:$FBS_WORK/db/u.fdb") || fail "create a's database"
printf '%s\nCREATE TABLE u (v VARCHAR(36));\nCREATE TABLE n (i INTEGER);\nCOMMIT;\n' "$declaration" | sql a > "$work/a.out" 2>&1 ||
  fail "declare in a: $(cat "$work/a.out")"
printf 'SET HEADING OFF;\nSELECT uuid1mac() FROM rdb$database;\n' | sql a > "$work/first" 2>&1 || fail "first uuid1mac: $(cat "$work/first")"
first=$(tr -d ' \n' < "$work/first")

# Server b (set up while a listens, so that its port differs), its folder
# holding a's state once a has stopped: the same node and sequence.
fbs_setup "$work/b" "$build" || fail "server b setup"
b_root=$FBS_ROOT b_port=$FBS_PORT b_password=$FBS_PASSWORD b_work=$FBS_WORK
FBS_PID=$a_pid; fbs_stop; a_pid=""
[ -f "$a_root/tmp/uuid.state" ] || fail "server a saved no UUID state (made $first)"
cp -p "$a_root/tmp/uuid.state" "$b_root/tmp/uuid.state"
start b
(fbs_clients; fbs_create "127.0.0.1/$FBS_PORT:$FBS_WORK/db/u.fdb") || fail "create b's database"
printf '%s\nCREATE TABLE u (v VARCHAR(36));\nCREATE TABLE n (i INTEGER);\nCOMMIT;\n' "$declaration" | sql b > "$work/b.out" 2>&1 ||
  fail "declare in b: $(cat "$work/b.out")"
FBS_PORT=$a_port FBS_ROOT=$a_root FBS_WORK=$a_work FBS_PASSWORD=$a_password
start a
(fbs_clients; fbs_create "127.0.0.1/$FBS_PORT:$FBS_WORK/db/other.fdb") || fail "restart server a"

# Tables of 1000 and rows / 1000 rows in each, then the UUIDs of both at once.
per=$(( (rows + 999) / 1000 ))
for s in a b; do
  printf 'CREATE TABLE m (i INTEGER);\nCOMMIT;\nSET TERM ^;\nEXECUTE BLOCK AS DECLARE k INTEGER = 0; BEGIN WHILE (k < %d) DO BEGIN IF (k < 1000) THEN INSERT INTO n VALUES (:k); INSERT INTO m VALUES (:k); k = k + 1; END END^\nSET TERM ;^\nCOMMIT;\n' "$per" |
    sql "$s" > "$work/$s.fill" 2>&1 || fail "fill $s: $(cat "$work/$s.fill")"
done
makers=""
for s in a b; do
  printf 'INSERT INTO u SELECT uuid1mac() FROM n CROSS JOIN m;\nCOMMIT;\n' | sql "$s" > "$work/$s.made" 2>&1 &
  makers="$makers $!"
done
for p in $makers; do wait "$p" || true; done
for s in a b; do
  [ ! -s "$work/$s.made" ] || fail "uuid1mac in $s: $(cat "$work/$s.made")"
  printf 'SET HEADING OFF;\nSELECT v FROM u;\n' | sql "$s" | tr -d ' ' | grep . > "$work/$s.uuids" || fail "read $s's UUIDs"
done
node=$(printf '%s' "$first" | cut -c25-36)
case $node in
  [89a-f]*) node="" ;;  # a random node (the top bit): this host has no card to share
esac
for s in a b; do
  n=$(wc -l < "$work/$s.uuids")
  [ "$n" -eq $((per * 1000)) ] || fail "$s made $n UUIDs, not $((per * 1000))"
  [ -z "$node" ] || other=$(grep -cv -- "-$node\$" "$work/$s.uuids" || true)
  [ -z "$node" ] || [ "$other" -eq 0 ] || fail "$other UUIDs of $s lack the hardware node $node"
done
dups=$(sort "$work/a.uuids" "$work/b.uuids" | uniq -d | wc -l)
[ "$dups" -eq 0 ] || fail "$dups UUIDs made by both servers"
echo "two servers, $((2 * per * 1000)) uuid1mac values: no duplicate"
