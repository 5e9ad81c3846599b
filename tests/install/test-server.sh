# Sourced by the tests that need a real server (with build and src set):
# test_server NAME starts a private server of this build's engine
# (scripts/fbserver.sh) in the scratch folder $work, with its root in
# $root, for the clients of this shell; it is stopped and the folder removed
# when the test exits. A test without the server program is skipped (77).
# For the installer's tests it also gives: at NAME (the server's database
# NAME in the scratch folder), vdb ARGS (vexal-db of this build, its input
# closed) and st COMMAND (runs it with its output in $work/out and
# $work/err, and prints its exit status).
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; [ -f "$root/firebird.log" ] && tail -n 20 "$root/firebird.log" >&2; exit 1; }
test_server() {
  [ -n "$FB_SERVER" ] || skip "no Firebird server program (Debian package firebird$FB_VERSION-server)"
  [ -n "$FB_PROVIDER" ] && [ -n "$FB_ISQL" ] || skip "no Firebird engine or isql"
  FBS_SCRIPTS=$src/scripts
  . "$src/scripts/fbserver.sh"
  work="$build/testdb/$1-$$"
  root="$work/root"
  trap 'fbs_stop; rm -rf "$work"' EXIT
  trap 'exit 1' INT TERM
  rm -rf "$work"
  fbs_setup "$work" "$build" || fail "server setup"
  fbs_start
  fbs_clients
}
at() { echo "127.0.0.1/$FBS_PORT:$work/db/$1.fdb"; }
vdb() { "$src/scripts/vexal-db" --share "$build/sql" "$@" < /dev/null; }
st() { rc=0; "$@" > "$work/out" 2> "$work/err" || rc=$?; echo "$rc"; }
