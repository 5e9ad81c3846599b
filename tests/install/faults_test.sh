#!/bin/sh
# What vexal-db reports against what the catalogue holds, where others act
# during its run and where its connection breaks, through a real server:
# a GRANT or REVOKE committed by another session while vexal-db is held
# (a test-only pause) after its read and before its commit, on a switch
# between front ends (which drops and declares) and on one that alters in
# place; --grant naming the owner; a connection cut by a proxy while the
# commit is under way, with the server reachable again and not; signals at
# the very start and with several databases.
#   faults_test.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) when no server program is installed.
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
. "$src/scripts/fbenv.sh"
. "$src/tests/install/test-server.sh"
test_server faults
sql() { printf 'SET BAIL ON;\n%s\n' "$2" | "$FB_ISQL" -q -ch UTF8 "$1"; }
total=$(wc -l < "$build/sql/declarations_udr.tsv")
legacy=1
[ "${FB_VERSION%%.*}" -lt 6 ] || legacy=""  # (Firebird 6 runs no legacy functions)
mkdir "$work/pause" "$work/flags"
sql "$(at setup)" "CREATE USER CLERK PASSWORD '$(od -An -tx1 -N9 /dev/urandom | tr -d ' \n')'; COMMIT;" 2> /dev/null ||
  { fbs_create "$(at setup)" && sql "$(at setup)" "CREATE USER CLERK PASSWORD '$(od -An -tx1 -N9 /dev/urandom | tr -d ' \n')'; COMMIT;"; } ||
  fail "user CLERK"
# held POINT DB SQL OPTION...: vexal-db OPTION... DB held at POINT, while
# another session runs SQL and commits (SQL "cut": the proxy is told to cut
# the connection at vexal-db's next request; "cut refuse": and to refuse new
# ones); then let go. Sets rc (vexal-db's) and op_rc (the other session's).
held() {
  point=$1 hdb=$2 hop=$3
  shift 3
  rm -f "$work/pause/"*
  : > "$work/pause/$point"
  VEXAL_DB_TEST_PAUSE=$work/pause "$src/scripts/vexal-db" --share "$build/sql" "$@" "$hdb" < /dev/null > /dev/null 2> "$work/err" &
  pid=$!
  i=0
  while [ ! -e "$work/pause/$point.reached" ]; do
    kill -0 "$pid" 2> /dev/null || fail "vexal-db $* ended before $point: $(cat "$work/err")"
    i=$((i + 1)); [ $i -lt 600 ] || fail "vexal-db $* never reached $point: $(cat "$work/err")"
    sleep 0.05
  done
  op_rc=0
  case $hop in cut|"cut refuse") for f in $hop; do : > "$work/flags/$f"; done; hop="" ;; esac
  if [ -n "$hop" ]; then
    (printf 'SET BAIL ON;\n%s\nCOMMIT;\n' "$hop" | "$FB_ISQL" -q "$hdb" > "$work/op" 2>&1) &
    opid=$!
    sleep 0.5  # (it is done, or waits for vexal-db's locks)
  fi
  rm -f "$work/pause/$point"
  rc=0; wait "$pid" || rc=$?
  [ -z "$hop" ] || { wait "$opid" || op_rc=$?; }
  cp "$work/err" "$work/run"  # (what it said)
}
clerk() { # clerk DB FUNCTION: whether CLERK may execute it (1 or 0)
  sql "$1" "SET HEADING OFF; SELECT COUNT(*) FROM rdb\$user_privileges WHERE rdb\$object_type = 15
            AND rdb\$relation_name = '$2' AND rdb\$user = 'CLERK';" | tr -d ' \n'
}

# --- another session's GRANT or REVOKE at each point of a run: kept in the
# result, or the run changes nothing and says to run it again; never
# undone, and a complete result is never called incomplete.
n=0
for from in ${legacy:+udr legacy}; do
  for point in read commit; do
    for op in grant revoke; do
      n=$((n + 1)) db=$(at "g$n")
      fbs_create "$db" || fail "create"
      if [ "$from" = udr ]; then first=--udr run=""; else first="" run=--udr; fi
      vdb $first install "$db" 2> /dev/null || fail "setup install"
      sql "$db" "GRANT EXECUTE ON FUNCTION \"ADDYEAR\" TO USER CLERK; COMMIT;"
      case $op in
        grant) q="GRANT EXECUTE ON FUNCTION \"ADDDAY\" TO USER CLERK;" fn=ADDDAY want=1 ;;
        revoke) q="REVOKE EXECUTE ON FUNCTION \"ADDYEAR\" FROM USER CLERK;" fn=ADDYEAR want=0 ;;
      esac
      held "$point" "$db" "$q" $run install
      what="${run:---legacy} install from $from, $op at $point: exit $rc, the $op exit $op_rc"
      got=$(clerk "$db" "$fn")
      if [ "$op_rc" = 0 ]; then
        [ "$got" = "$want" ] || fail "$what: the $op was undone: $(cat "$work/run")"
      fi
      case $rc in
        0) [ "$(st vdb $run status "$db")" = 0 ] || fail "$what: reported done, status says: $(tail -n 1 "$work/out")" ;;
        1) grep -q "nothing was changed" "$work/run" && grep -q "run vexal-db again" "$work/run" ||
             fail "$what: $(cat "$work/run")"
           [ "$(st vdb $first status "$db")" = 0 ] || fail "$what: not as before: $(tail -n 1 "$work/out")" ;;
        *) fail "$what: $(cat "$work/run")" ;;
      esac
    done
  done
done
[ -n "$legacy" ] || for op in grant revoke; do
  # (in place only: a longer text length, then back)
  db=$(at "g$op")
  fbs_create "$db" && vdb --udr install "$db" 2> /dev/null || fail "setup install"
  sql "$db" "GRANT EXECUTE ON FUNCTION \"ADDYEAR\" TO USER CLERK; COMMIT;"
  case $op in
    grant) q="GRANT EXECUTE ON FUNCTION \"ADDDAY\" TO USER CLERK;" fn=ADDDAY want=1 ;;
    revoke) q="REVOKE EXECUTE ON FUNCTION \"ADDYEAR\" FROM USER CLERK;" fn=ADDYEAR want=0 ;;
  esac
  held commit "$db" "$q" --udr --text-length 255 install
  [ "$op_rc" != 0 ] || [ "$(clerk "$db" "$fn")" = "$want" ] || fail "$op during an alteration in place was undone"
  [ "$rc" = 0 ] || fail "$op during an alteration in place: exit $rc: $(cat "$work/run")"
done

# --- --grant naming the database's owner: complete, and said to be.
db=$(at owner)
fbs_create "$db" || fail "create"
[ "$(st vdb --udr --grant SYSDBA install "$db")" = 0 ] && grep -q "^vexal-db: install done ($total functions)$" "$work/err" ||
  fail "--grant SYSDBA: exit $rc: $(cat "$work/err")"

# --- the connection cut while the commit is under way: read again on a
# new connection; when the server cannot be reached again, an outcome
# said to be unknown (exit 3), never "nothing was changed".
python3 "$src/tests/install/cut_proxy.py" "$FBS_PORT" "$work/proxy.port" "$work/flags" &
proxy=$!
trap 'kill $proxy 2> /dev/null; fbs_stop; rm -rf "$work"' EXIT
i=0; while [ ! -s "$work/proxy.port" ]; do i=$((i + 1)); [ $i -lt 100 ] || fail "the proxy did not start"; sleep 0.05; done
via() { echo "127.0.0.1/$(cat "$work/proxy.port"):$work/db/$1.fdb"; }
# settled DB: waits until the server has ended every other connection to DB
# (one cut holds its transaction until the server sees the cut).
settled() {
  i=0
  while [ "$(sql "$1" "SET HEADING OFF; SELECT COUNT(*) FROM mon\$attachments WHERE mon\$attachment_id <> CURRENT_CONNECTION AND mon\$system_flag = 0;" | tr -d ' \n')" != 0 ]; do
    i=$((i + 1)); [ $i -lt 100 ] || fail "a connection that was cut stays on the server"
    sleep 0.2
  done
}
fbs_create "$(at cut)" || fail "create"
# A cut that is not the commit's: an uncommitted change is lost, and said
# to be nothing changed.
held read "$(via cut)" cut --udr install
[ "$rc" = 1 ] && grep -q "nothing was changed" "$work/run" && [ "$(st vdb --udr status "$(at cut)")" = 1 ] ||
  fail "a cut before the commit: exit $rc: $(cat "$work/run")"
settled "$(at cut)"
held commit "$(via cut)" "" --udr install
[ "$rc" = 0 ] || fail "no cut: exit $rc: $(cat "$work/run")"
vdb --udr uninstall "$(at cut)" 2> /dev/null || fail "uninstall"
held commit "$(via cut)" cut --udr install
grep -q "nothing was changed" "$work/run" && [ "$(st vdb --udr status "$(at cut)")" = 0 ] &&
  fail "a commit cut off is said to have changed nothing, but it went through: $(cat "$work/run")"
case $rc in
  0) grep -q "the connection was lost during the commit (.*), but the change went through" "$work/run" &&
       [ "$(st vdb --udr status "$(at cut)")" = 0 ] || fail "a commit cut off, done: $(cat "$work/run")" ;;
  1) [ "$(st vdb --udr status "$(at cut)")" = 1 ] || fail "a commit cut off, said not done: $(cat "$work/run")" ;;
  *) fail "a commit cut off: exit $rc: $(cat "$work/run")" ;;
esac
settled "$(at cut)"
vdb --udr uninstall "$(at cut)" 2> /dev/null || fail "uninstall"
held commit "$(via cut)" "cut refuse" --udr install
rm -f "$work/flags/refuse"
[ "$rc" = 3 ] && grep -q "the outcome is unknown: the commit was cut off" "$work/run" ||
  fail "a commit cut off, the server out of reach: exit $rc: $(cat "$work/run")"

# --- signals: from the first milliseconds on (once the shell runs the
# script), a message and the signal's status; with several databases, the
# message names the one stopped and those not started.
# (the delays count from the moment the shell that runs it exists: a signal
# before then stops this test's own child. Two short windows stay in which
# TERM still has its default action: before the shell reaches the script's
# trap, and between the script's exec of the program and the program's
# first constructor, while the loader maps its libraries. A trial whose
# signal would land in one of them, read from /proc just before the kill,
# is made again, so that the check stays strict everywhere else.)
term_taken() {  # TERM (bit 14) caught by the shell's trap or blocked by the program
  for field in SigCgt SigBlk; do
    mask=$(sed -n "s/^$field:[[:space:]]*//p" "/proc/$1/status" 2> /dev/null)
    [ -n "$mask" ] || return 1
    low=${mask#"${mask%????}"}
    [ $((0x$low & 0x4000)) = 0 ] || return 0
  done
  return 1
}
# Where /proc does not show a process's own dispositions (under qemu-user
# the emulator catches every signal itself, and a plain sleep seems to catch
# TERM), the windows cannot be told, and the trials at start are left out.
sleep 5 & probe=$!
start_delays="0.01 0.02 0.04"
if term_taken $probe; then
  echo "faults: /proc shows TERM caught by a plain sleep (an emulator's?): the trials at start are left out"
  start_delays=""
fi
kill $probe 2> /dev/null || true; wait $probe 2> /dev/null || true
for delay in $start_delays; do
  tries=0
  while :; do
    tries=$((tries + 1))
    rm -f "$work/started"
    : > "$work/err"
    (: > "$work/started"; exec "$src/scripts/vexal-db" --share "$build/sql" --udr status "$(at owner)" < /dev/null > /dev/null 2> "$work/err") &
    pid=$!
    while [ ! -e "$work/started" ]; do sleep 0.001; done
    sleep $delay
    if [ -d /proc/$pid ] && ! term_taken $pid && [ "$tries" -lt 20 ]; then
      kill -s KILL $pid 2> /dev/null || true
      wait $pid 2> /dev/null || true
      continue
    fi
    kill -s TERM $pid 2> /dev/null || true
    rc=0; wait $pid || rc=$?
    break
  done
  [ "$rc" = 143 ] && grep -q "stopped by SIGTERM" "$work/err" || [ "$rc" = 0 ] ||
    fail "TERM after $delay s: exit $rc, said: $(cat "$work/err")"
done
fbs_create "$(at two)" && fbs_create "$(at three)" || fail "create"
rm -f "$work/pause/"*
: > "$work/pause/read"
VEXAL_DB_TEST_PAUSE=$work/pause "$src/scripts/vexal-db" --share "$build/sql" --udr install "$(at two)" "$(at three)" < /dev/null 2> "$work/err" &
pid=$!
i=0; while [ ! -e "$work/pause/read.reached" ]; do i=$((i + 1)); [ $i -lt 600 ] || fail "never held"; sleep 0.05; done
kill -s TERM $pid
rc=0; wait $pid || rc=$?
[ "$rc" = 143 ] && grep -q "^vexal-db: $(at two): stopped by SIGTERM; nothing was changed$" "$work/err" &&
  grep -q "^vexal-db: not started on $(at three), which was not changed$" "$work/err" || fail "TERM with two databases: exit $rc: $(cat "$work/err")"
echo "faults: all checks passed on Firebird $FB_VERSION"
