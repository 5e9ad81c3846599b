#!/bin/sh
# The library in a replicated database, as a cluster runs it: a primary
# and read-only replicas on two servers of the same engine on this machine,
# each with its own root, security database, lock and temporary folders,
# and loopback port. The primary journals its changes, DDL included, and
# archives the journal into a folder that the replica's server reads and
# applies (asynchronous replication, the replica "async"); it also sends
# every commit straight to a second replica on the same server
# (synchronous, "sync"). Then, through the servers over TCP:
#   - vexal-db --udr install on the primary: the declarations, their
#     comments and their privileges reach both replicas, every function's
#     documented example gives its result on all three databases, called
#     by a user who does not own them, and status on each replica reports
#     every function identical without writing;
#   - an upgrade (--text-length 255, then back) and an uninstall on the
#     primary reach the replicas too;
#   - the replica's server without libvexal_udr.so: a synchronous replica
#     makes the primary's install fail, changing nothing; an asynchronous one
#     stops applying at the declaration (the reason in its replication.log,
#     later changes held back as well) and goes on by itself once the
#     module is in place again.
#   - on a read-only replica, install and uninstall are refused in one line;
#     status on a server that cannot load the module exits 1 and says so.
#   replication_test.sh BUILD_DIR SOURCE_DIR SERVER_CALLS_PROGRAM
# Exits 77 (skipped) without a server program, and on Firebird 3, which
# has no replication.
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) calls_program=$3
. "$src/scripts/fbenv.sh"
skip() { echo "SKIP: $*"; exit 77; }
[ -n "$FB_SERVER" ] || skip "no Firebird server program (Debian package firebird$FB_VERSION-server)"
[ -n "$FB_PROVIDER" ] && [ -n "$FB_ISQL" ] || skip "no Firebird engine or isql"
[ "${FB_VERSION%%.*}" -ge 4 ] || skip "Firebird $FB_VERSION has no replication (it came with Firebird 4)"
gfix=$(dirname "$FB_ISQL")/gfix
[ -x "$gfix" ] || skip "no gfix beside $FB_ISQL"

FBS_SCRIPTS=$src/scripts
. "$src/scripts/fbserver.sh"
work="$build/testdb/replication-$$"
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/p/root/firebird.log "$work"/*/root/replication.log; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -n 12 "$f" >&2; }
  done
  exit 1
}
# fbserver.sh keeps one server's state in FBS_*: each server's is saved
# under a prefix (p_ the primary's, r_ the replica's).
keep() { eval "${1}_pid=\$FBS_PID ${1}_port=\$FBS_PORT ${1}_pw=\$FBS_PASSWORD ${1}_root=\$FBS_ROOT ${1}_work=\$FBS_WORK"; }
on() { eval "FBS_PID=\$${1}_pid FBS_PORT=\$${1}_port FBS_PASSWORD=\$${1}_pw FBS_ROOT=\$${1}_root FBS_WORK=\$${1}_work"; }
start() { on "$1"; fbs_start; keep "$1"; }
stop() { on "$1"; fbs_stop; keep "$1"; }
keep p
keep r
trap 'stop p; stop r; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
rm -rf "$work"
mkdir -p "$work"

fbs_setup "$work/p" "$build" || fail "primary server setup"
keep p
FBS_AVOID=$p_port fbs_setup "$work/r" "$build" || fail "replica server setup"
keep r
as_user=$FBS_USER
# The clients: a root of their own (the primary's configuration, its
# providers), their own lock folder.
mkdir -p "$work/client-lock"
export FIREBIRD="$p_root" FIREBIRD_LOCK="$work/client-lock" FIREBIRD_TMP="$work/client-lock"
primary_file=$work/p/db/primary.fdb
primary="127.0.0.1/$p_port:$primary_file"
async="127.0.0.1/$r_port:$work/r/db/async.fdb"
sync="127.0.0.1/$r_port:$work/r/db/sync.fdb"
app_pw=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')

# The embedded engine of root $1, before its server runs.
embedded() { r=$1; shift; FIREBIRD=$r FIREBIRD_LOCK=$r/../setup-lock FIREBIRD_TMP=$r/../setup-lock ISC_USER=SYSDBA "$@"; }
# A user APP, who owns nothing, on both servers.
for s in p r; do
  on $s
  printf "CREATE USER APP PASSWORD '%s';\nCOMMIT;\n" "$app_pw" |
    embedded "$FBS_ROOT" "$FB_ISQL" -q "$FBS_ROOT/security.fdb" > "$work/user.out" 2>&1 ||
    fail "user APP: $(cat "$work/user.out")"
done
# The primary, published; the replicas are copies of it made before any
# change, set read-only replicas.
printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;
ALTER DATABASE ENABLE PUBLICATION;
ALTER DATABASE INCLUDE ALL TO PUBLICATION;
COMMIT;\n" "$primary_file" | embedded "$p_root" "$FB_ISQL" -q > "$work/create.out" 2>&1 ||
  fail "primary database: $(cat "$work/create.out")"
for rep in async sync; do
  cp "$primary_file" "$work/r/db/$rep.fdb"
  embedded "$r_root" "$gfix" -replica read_only "$work/r/db/$rep.fdb" || fail "gfix -replica read_only ($rep)"
done
mkdir -p "$work/journal" "$work/archive"

# replication.conf of the primary (WHAT: async, sync or both): the journal,
# archived after 1 s without a full segment, and the synchronous replica,
# whose server's password the engine reads from a file only the server's
# user can read (Firebird 4 takes it in the connection string only, then in
# this file of the same mode). report_errors = true makes a commit that a
# synchronous replica refuses fail on the primary; by default (false) the
# primary commits, logs the error and the change reaches no replica.
# (Firebird reads the file when it opens the database: with no attachment
# left, the next one sees a new file.)
primary_conf() { # primary_conf WHAT
  {
    echo "database = $primary_file"
    echo "{"
    if [ "$1" != sync ]; then
      echo "  journal_directory = $work/journal"
      echo "  journal_archive_directory = $work/archive"
      echo "  journal_archive_timeout = 1"
    fi
    if [ "$1" != async ]; then
      echo "  report_errors = true"
      if [ "${FB_VERSION%%.*}" -ge 5 ]; then
        printf '%s\n' "$r_pw" > "$p_root/replica.password"
        echo "  sync_replica = $sync"
        echo "  {"
        echo "    username = SYSDBA"
        echo "    password_file = $p_root/replica.password"
        echo "  }"
      else
        echo "  sync_replica = SYSDBA:$r_pw@$sync"
      fi
    fi
    echo "}"
  } > "$p_root/replication.conf"
}
# replication.conf of the replica's server: the archive it applies, looked
# at every second, and 2 s (default 60) before it tries again after an error.
{
  echo "database = $work/r/db/async.fdb"
  echo "{"
  echo "  journal_source_directory = $work/archive"
  echo "  apply_idle_timeout = 1"
  echo "  apply_error_timeout = 2"
  echo "}"
} > "$r_root/replication.conf"
primary_conf both
touch "$p_root/replication.log" "$r_root/replication.log"
chmod 600 "$p_root/replication.conf" "$r_root/replication.conf"
[ ! -f "$p_root/replica.password" ] || chmod 600 "$p_root/replica.password"
if [ -n "$as_user" ]; then
  chown -R "$as_user:" "$work/p/db" "$work/r/db" "$work/journal" "$work/archive" \
    "$p_root/replication.conf" "$r_root/replication.conf" "$p_root/replication.log" "$r_root/replication.log" \
    $( [ -f "$p_root/replica.password" ] && echo "$p_root/replica.password")
fi
start p
start r

# SQL through isql as SYSDBA of the database's server, or as APP.
pw_of() { case $1 in "$primary") echo "$p_pw" ;; *) echo "$r_pw" ;; esac; }
sql() { # sql DB SQL
  printf 'SET HEADING OFF;\n%s\n' "$2" |
    ISC_USER=SYSDBA ISC_PASSWORD=$(pw_of "$1") "$FB_ISQL" -q -ch UTF8 "$1"
}
vdb() { # vdb DB OPTION... (vexal-db as SYSDBA of DB's server)
  d=$1; shift
  ISC_USER=SYSDBA ISC_PASSWORD=$(pw_of "$d") "$src/scripts/vexal-db" --share "$build/sql" "$@" "$d" < /dev/null
}
for db in "$primary" "$async" "$sync"; do
  for try in $(seq 150); do
    sql "$db" "SELECT 1 FROM rdb\$database;" > /dev/null 2>&1 && break
    [ "$try" -lt 150 ] || fail "no connection to $db: $(sql "$db" "SELECT 1 FROM rdb\$database;" 2>&1)"
    sleep 0.2
  done
done
replica_of() { sql "$1" "SELECT MON\$REPLICA_MODE FROM MON\$DATABASE;" | tr -d ' \n'; }
for rep in "$async" "$sync"; do [ "$(replica_of "$rep")" = 1 ] || fail "$rep is not a read-only replica"; done

# What must be the same on every node: the catalogue form of the functions
# (their declarations, the comments vexal-db writes) and who may execute
# them.
{
  cat "$build/sql/catalogue.sql"
  echo "SELECT CAST('P|' || TRIM(RDB\$RELATION_NAME) || '|' || TRIM(RDB\$USER) || '|' || TRIM(RDB\$PRIVILEGE)"
  echo "  || '|' || COALESCE(RDB\$GRANT_OPTION, 0) AS VARCHAR(200)) FROM RDB\$USER_PRIVILEGES WHERE RDB\$OBJECT_TYPE = 15;"
} > "$work/snapshot.sql"
snapshot() { # snapshot DB OUT
  ISC_USER=SYSDBA ISC_PASSWORD=$(pw_of "$1") "$FB_ISQL" -q -ch UTF8 -i "$work/snapshot.sql" "$1" 2>&1 |
    sed -n 's/[[:space:]]*$//; /^[FADMSEP]|/p' | sort > "$2"
}
# Waits until both replicas hold what the primary holds (the synchronous
# one at once, the asynchronous one within the archive and scan timeouts);
# prints the seconds it took.
deadline=30
arrived() { # arrived WHAT
  snapshot "$primary" "$work/want.snap"
  t0=$(date +%s)
  for rep in sync async; do
    if [ $rep = sync ]; then db=$sync; else db=$async; fi
    while snapshot "$db" "$work/$rep.snap"; ! cmp -s "$work/want.snap" "$work/$rep.snap"; do
      if [ $(($(date +%s) - t0)) -ge $deadline ]; then
        diff "$work/want.snap" "$work/$rep.snap" | head -n 10 >&2
        fail "$1: the $rep replica differs from the primary after $deadline s"
      fi
      [ $rep = async ] || fail "$1: the synchronous replica differs from the primary right after the commit"
      sleep 0.5
    done
  done
  echo "$1: on both replicas after $(($(date +%s) - t0)) s"
}
total=$(wc -l < "$build/sql/declarations_udr.tsv")
functions_on() { sql "$1" "SELECT COUNT(*) FROM rdb\$functions WHERE COALESCE(rdb\$system_flag, 0) = 0;" | tr -d ' \n'; }
"$calls_program" > "$work/calls.sql"
# Every documented example through each server, as APP.
examples() { # examples WHAT
  for db in "$primary" "$async" "$sync"; do
    ISC_USER=APP ISC_PASSWORD=$app_pw "$FB_ISQL" -q -ch UTF8 -i "$work/calls.sql" "$db" > "$work/calls.out" 2>&1 || true
    ok=$(grep -c "^ok " "$work/calls.out" || true)
    [ "$ok" -eq "$total" ] || {
      grep -v "^ok \|^$" "$work/calls.out" | head -n 10 >&2
      fail "$1: $ok of $total examples gave their result on $db as APP"
    }
  done
}
# A read-only replica runs every transaction of its users read-only: a
# write fails, so a status that succeeds there wrote nothing.
sql "$async" "CREATE TABLE written (n INTEGER); COMMIT;" > "$work/write.out" 2>&1 &&
  fail "a write on the read-only replica succeeded"
grep -q "attempted update during read-only transaction" "$work/write.out" ||
  fail "a write on the read-only replica: $(cat "$work/write.out")"
# status on each replica: every function identical.
replica_status() { # replica_status WHAT OPTION...
  what=$1; shift
  for db in "$async" "$sync"; do
    vdb "$db" "$@" status > "$work/status.out" 2>&1 || fail "$what: status on $db: $(cat "$work/status.out")"
    grep -q "^identical $total$" "$work/status.out" && grep -q "^vexal-db: $db is a read-only replica: its functions come from the primary" "$work/status.out" ||
      fail "$what: status on $db: $(cat "$work/status.out")"
  done
}

# --- install on the primary
vdb "$primary" --udr install 2> "$work/install.err" || fail "install on the primary: $(cat "$work/install.err")"
arrived "install"
n=$(grep -c "^P|.*|PUBLIC|X|" "$work/want.snap" || true)
[ "$n" -eq "$total" ] || fail "install: $n of $total functions may be executed by PUBLIC"
n=$(grep -c "^M|.*|declared by vexal " "$work/want.snap" || true)
[ "$n" -eq "$total" ] || fail "install: $n of $total functions carry vexal-db's comment"
examples "install"
replica_status "install" --udr

# --- refusals on a read-only replica
for cmd in install uninstall; do
  for db in "$async" "$sync"; do
    rc=0; vdb "$db" --udr $cmd > "$work/refused.out" 2> "$work/refused.err" || rc=$?
    [ "$rc" -eq 1 ] || fail "$cmd on the replica $db: exit $rc"
    want="vexal-db: $db is a read-only replica: run vexal-db $cmd on the primary"
    [ "$(cat "$work/refused.err")" = "$want" ] || fail "$cmd on the replica $db: $(cat "$work/refused.err")"
  done
done

# --- an upgrade and back, then uninstall, all from the primary
vdb "$primary" --udr --text-length 255 install 2> "$work/install.err" || fail "--text-length 255: $(cat "$work/install.err")"
arrived "--text-length 255"
awk -F'|' '$1 == "A" && $5 == 37 && $10 == 255' "$work/want.snap" | grep -q . || fail "--text-length 255: no VARCHAR(255) argument"
replica_status "--text-length 255" --udr --text-length 255
examples "--text-length 255"
vdb "$primary" --udr install 2> "$work/install.err" || fail "back to 32765: $(cat "$work/install.err")"
arrived "back to 32765"
replica_status "back to 32765" --udr
vdb "$primary" --udr uninstall 2> "$work/install.err" || fail "uninstall: $(cat "$work/install.err")"
arrived "uninstall"
[ "$(functions_on "$async")" = 0 ] || fail "uninstall: functions left on the replica"

# --- the replica's server without the module. The UDR engine loads a
# module when a declaration naming it is created, on a replica too.
module=$r_root/udr/libvexal_udr.so
cp "$module" "$work/module.so"
without_module() { stop r; rm -f "$module"; start r; }
with_module() { cp "$work/module.so" "$module"; [ -z "$as_user" ] || chown "$as_user:" "$module"; }
# Asynchronous replication: the replica stops applying at the declaration
# and says why in its replication.log (not firebird.log).
primary_conf async
without_module
vdb "$primary" --udr install 2> "$work/install.err" || fail "install, asynchronous replica only: $(cat "$work/install.err")"
sql "$primary" "CREATE TABLE after_install (n INTEGER); COMMIT;" > /dev/null
t0=$(date +%s)
until grep -q "UDR module not loaded" "$r_root/replication.log"; do
  [ $(($(date +%s) - t0)) -lt $deadline ] || fail "no error in the replica's replication.log after $deadline s"
  sleep 0.5
done
grep -q "At segment [0-9]*, offset [0-9]*" "$r_root/replication.log" || fail "the replica's log names no segment"
# Later changes wait behind the declarations.
sleep 3
[ "$(functions_on "$async")" = 0 ] || fail "declarations reached the replica that cannot load the module"
[ -z "$(sql "$async" "SELECT 1 FROM rdb\$relations WHERE rdb\$relation_name = 'AFTER_INSTALL';")" ] ||
  fail "a change after the declarations was applied before them"
# The module in place: the replica goes on from where it stopped, by itself.
with_module
t0=$(date +%s)
until [ "$(functions_on "$async")" = "$total" ] &&
      [ -n "$(sql "$async" "SELECT 1 FROM rdb\$relations WHERE rdb\$relation_name = 'AFTER_INSTALL';")" ]; do
  [ $(($(date +%s) - t0)) -lt $deadline ] ||
    fail "the replica did not go on after the module came back ($(functions_on "$async") functions)"
  sleep 0.5
done
echo "module back: the replica went on after $(($(date +%s) - t0)) s"
vdb "$async" --udr status > "$work/status.out" 2>&1 && grep -q "^identical $total$" "$work/status.out" ||
  fail "status after the module came back: $(cat "$work/status.out")"

# --- status where the server cannot load the module
without_module
rc=0; vdb "$async" --udr status > "$work/status.out" 2>&1 || rc=$?
[ "$rc" -eq 1 ] && grep -q "declared, but this server cannot load vexal_udr: install the package here" "$work/status.out" ||
  fail "status on a server without the module: exit $rc: $(cat "$work/status.out")"
with_module

# Synchronous replication (alone: a commit the replica refuses stays open,
# never ended, in the primary's journal, and an asynchronous replica fed
# from it then waits for it without end at the next change of the same
# rows): the replica refuses the commit, so the install fails on the
# primary and changes nothing.
vdb "$primary" --udr uninstall 2> "$work/install.err" || fail "uninstall: $(cat "$work/install.err")"
primary_conf sync
without_module
rc=0; vdb "$primary" --udr install > "$work/install.out" 2> "$work/install.err" || rc=$?
[ "$rc" -ne 0 ] && grep -q "UDR module not loaded" "$work/install.err" ||
  fail "install with a synchronous replica lacking the module: exit $rc: $(cat "$work/install.err")"
[ "$(functions_on "$primary")" = 0 ] || fail "the refused install left functions on the primary"
with_module
vdb "$primary" --udr install 2> "$work/install.err" || fail "install, module back: $(cat "$work/install.err")"
[ "$(functions_on "$sync")" = "$total" ] || fail "the synchronous replica lacks the install after the module came back"
kill -0 "$p_pid" 2> /dev/null && kill -0 "$r_pid" 2> /dev/null || fail "a server is gone"
echo "replication: all checks passed on Firebird $FB_VERSION ($total functions; primary port $p_port, replica port $r_port${as_user:+, user $as_user})"
