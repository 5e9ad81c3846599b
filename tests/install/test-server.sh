# Sourced by the tests that need a real server (with build and src set):
# test_server NAME starts a private server of this build's engine
# (scripts/fbserver.sh) in the scratch folder $work, with its root in
# $root, for the clients of this shell; it is stopped and the folder removed
# when the test exits. A test without the server program is skipped (77).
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
