#!/bin/sh
# Who may call the functions, in a real server with real users: a first
# install lets every user call them (PUBLIC), directly, inside a procedure
# the user may execute and through a view; --grant none lets nobody but the
# owner and administrators; privileges granted by hand to a user, a role
# (used by a user connected with it) and a procedure survive every kind of
# change (text lengths, an upgrade that alters in place, the switch to the
# legacy front end and back, an upgrade that drops and declares again); a
# function new to the database gets what the others share; status names
# who may execute; uninstall leaves no privilege behind. Then what a user
# is told when the password is wrong, when the user may not change the
# database, and when the server is not running.
#   privileges_test.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) when no server program is installed.
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
. "$src/scripts/fbenv.sh"
. "$src/tests/install/test-server.sh"
test_server privileges
sql() { printf 'SET BAIL ON;\n%s\n' "$2" | "$FB_ISQL" -q -ch UTF8 "$1"; }
legacy=1
[ "${FB_VERSION%%.*}" -lt 6 ] || legacy=""  # (Firebird 6 runs no legacy functions)
total=$(wc -l < "$build/sql/declarations.tsv")

# Two users with passwords of this run only, given to isql in its input.
app_pw=$(od -An -tx1 -N9 /dev/urandom | tr -d ' \n')
clerk_pw=$(od -An -tx1 -N9 /dev/urandom | tr -d ' \n')
for name in one none named refused; do fbs_create "$(at $name)" || fail "create $name"; done
sql "$(at one)" "CREATE USER APP PASSWORD '$app_pw'; CREATE USER CLERK PASSWORD '$clerk_pw'; COMMIT;"
# may USER ROLE DB SQL WANT WHAT: the query as that user over TCP (ROLE -
# for none) gives WANT in its output or the engine's refusal
may() {
  pw=$app_pw
  [ "$1" = APP ] || pw=$clerk_pw
  role=""
  [ "$2" = - ] || role="-r $2"
  # shellcheck disable=SC2086
  out=$(printf 'SET HEADING OFF;\n%s\n' "$4" | ISC_USER=$1 ISC_PASSWORD=$pw "$FB_ISQL" -q $role -ch UTF8 "$3" 2>&1 | tr -s ' \n' ' ')
  echo "$out" | grep -q "$5" || fail "$6: $out"
}
call="SELECT \"ADDDAY\"(TIMESTAMP '2000-01-01 00:00:00', 1) FROM rdb\$database;"

# --- a first install: every user may call the functions.
for opt in ${legacy:+""} --udr; do
  db=$(at one)
  vdb $opt install "$db" 2> "$work/err" || fail "install$opt: $(cat "$work/err")"
  may APP - "$db" "$call" "2000-01-02" "APP's direct call after install$opt"
  sql "$db" "SET TERM ^; CREATE PROCEDURE p_due RETURNS (d TIMESTAMP) AS BEGIN d = \"ADDDAY\"(TIMESTAMP '2000-01-01 00:00:00', 1); SUSPEND; END^
             SET TERM ;^
             CREATE VIEW v_due (d) AS SELECT \"ADDDAY\"(TIMESTAMP '2000-01-01 00:00:00', 2) FROM rdb\$database;
             GRANT EXECUTE ON PROCEDURE p_due TO USER APP; GRANT SELECT ON v_due TO USER APP; COMMIT;"
  may APP - "$db" "SELECT d FROM p_due;" "2000-01-02" "APP's call inside a procedure after install$opt"
  may APP - "$db" "SELECT d FROM v_due;" "2000-01-03" "APP's call through a view after install$opt"
  [ "$(st vdb $opt status "$db")" = 0 ] && grep -q "^EXECUTE: PUBLIC ($total)$" "$work/out" || fail "status$opt: $(tail -n 3 "$work/out")"
  sql "$db" "DROP VIEW v_due; DROP PROCEDURE p_due; COMMIT;"
done
# A function new to the database gets what the library's others share.
sql "$db" "DROP FUNCTION \"ADDHOUR\"; COMMIT;"
vdb --udr install "$db" 2> "$work/err" || fail "install of a new function: $(cat "$work/err")"
may APP - "$db" "SELECT \"ADDHOUR\"(TIMESTAMP '2000-01-01 00:00:00', 1) FROM rdb\$database;" "2000-01-01 01:00" "APP's call of a new function"
vdb --udr uninstall "$db" 2> "$work/err" || fail "uninstall: $(cat "$work/err")"
n=$(sql "$db" "SET HEADING OFF; SELECT COUNT(*) FROM rdb\$user_privileges WHERE rdb\$object_type = 15;" | tr -d ' \n')
[ "$n" = 0 ] || fail "uninstall left $n privileges"

# --- --grant none: only the owner and administrators; then grants by hand
# that every change keeps.
db=$(at none)
vdb --udr --grant none install "$db" 2> "$work/err" || fail "install --grant none: $(cat "$work/err")"
may APP - "$db" "$call" "no permission for EXECUTE access to FUNCTION" "APP's call after --grant none"
vdb --udr status "$db" | grep -q "^EXECUTE: owner and administrators only$" || fail "status after --grant none: $(vdb --udr status "$db")"
# A function declared anew where the others share no privilege gets none,
# and the run says so.
sql "$db" "DROP FUNCTION \"ADDMINUTE\"; COMMIT;"
vdb --udr install "$db" 2> "$work/err" || fail "install of a function new to the database: $(cat "$work/err")"
grep -q "^vexal-db: 1 function new to the database (addminute) gets no EXECUTE privilege" "$work/err" ||
  fail "a function without a grant goes unsaid: $(cat "$work/err")"
sql "$db" "CREATE ROLE r_clerk; COMMIT; GRANT r_clerk TO USER CLERK;
           GRANT EXECUTE ON FUNCTION \"ADDDAY\" TO USER APP;
           GRANT EXECUTE ON FUNCTION \"ADDYEAR\" TO USER APP WITH GRANT OPTION;
           GRANT EXECUTE ON FUNCTION \"ADDMONTH\" TO ROLE r_clerk;
           SET TERM ^;
           CREATE PROCEDURE p_week RETURNS (d TIMESTAMP) AS BEGIN d = \"ADDWEEK\"(TIMESTAMP '2000-01-01 00:00:00', 1); SUSPEND; END^
           CREATE PROCEDURE p_other RETURNS (d INTEGER) AS BEGIN d = 1; SUSPEND; END^
           SET TERM ;^
           GRANT EXECUTE ON FUNCTION \"ADDWEEK\" TO PROCEDURE p_week;
           GRANT EXECUTE ON FUNCTION \"ADDHOUR\" TO PROCEDURE p_other;
           GRANT EXECUTE ON PROCEDURE p_week TO USER CLERK; COMMIT;"
grants() {
  sql "$db" "SET HEADING OFF; SELECT TRIM(rdb\$relation_name) || ' ' || TRIM(rdb\$user) || ' ' || rdb\$user_type || ' ' || rdb\$grant_option
             FROM rdb\$user_privileges WHERE rdb\$object_type = 15 AND rdb\$user <> 'SYSDBA' ORDER BY 1;" | grep -v '^ *$'
}
grants > "$work/grants.want"
[ "$(wc -l < "$work/grants.want")" = 5 ] || fail "hand grants: $(cat "$work/grants.want")"
kept() { # kept WHAT: the grants as made by hand, and each one at work
  grants | cmp -s - "$work/grants.want" || fail "$1: grants $(grants) instead of $(cat "$work/grants.want")"
  may APP - "$db" "$call" "2000-01-02" "$1: APP's granted call"
  may APP - "$db" "SELECT \"ADDHOUR\"(TIMESTAMP '2000-01-01 00:00:00', 1) FROM rdb\$database;" "no permission for EXECUTE" "$1: APP's call without a grant"
  may CLERK R_CLERK "$db" "SELECT \"ADDMONTH\"(TIMESTAMP '2000-01-31 00:00:00', 1) FROM rdb\$database;" "2000-02-29" "$1: CLERK's call through its role"
  if grep -q "^ADDWEEK P_WEEK" "$work/grants.want"; then
    may CLERK - "$db" "SELECT d FROM p_week;" "2000-01-08" "$1: CLERK's call inside P_WEEK"
  fi
}
kept "hand grants"
vdb --udr --text-length 255 install "$db" 2> "$work/err" || fail "--text-length 255: $(cat "$work/err")"
kept "after --text-length 255"
vdb --udr install "$db" 2> "$work/err" || fail "back to 32765: $(cat "$work/err")"
kept "after the longest texts again"
# An upgrade: a function of another version, altered in place.
sql "$db" "ALTER FUNCTION \"ADDDAY\" (p1 TIMESTAMP, p2 INTEGER) RETURNS TIMESTAMP EXTERNAL NAME 'vexal_udr!addweek' ENGINE UDR;
           COMMENT ON FUNCTION \"ADDDAY\" IS 'declared by vexal 0.9.0'; COMMIT;"
[ "$(st vdb --udr status "$db")" = 1 ] || fail "status before the upgrade exits $rc"
vdb --udr install "$db" 2> "$work/err" || fail "upgrade: $(cat "$work/err")"
kept "after an upgrade in place"
vdb --udr status "$db" > "$work/status" || true
for line in "^EXECUTE: .*USER APP (1)" "ROLE R_CLERK (1)" "PROCEDURE P_OTHER (1)" "^  addmonth: ROLE R_CLERK$" \
            "^  addyear: USER APP (with grant option)$"; do
  grep -q "$line" "$work/status" || fail "status has no '$line': $(grep -v '^  [a-z0-9_]*$' "$work/status")"
done
if [ -n "$legacy" ]; then
  # The legacy front end drops and declares every function again (P_WEEK,
  # which uses one, goes first: a used function cannot move back).
  sql "$db" "DROP PROCEDURE p_week; COMMIT;"
  grants > "$work/grants.want"
  vdb install "$db" 2> "$work/err" || fail "switch to legacy: $(cat "$work/err")"
  kept "after the switch to legacy"
  sql "$db" "ALTER EXTERNAL FUNCTION \"ADDDAY\" ENTRY_POINT 'addweek' MODULE_NAME 'vexal';
             COMMENT ON EXTERNAL FUNCTION \"ADDDAY\" IS 'declared by vexal 0.9.0'; COMMIT;"
  sql "$db" "DROP EXTERNAL FUNCTION \"ADDQUARTER\"; COMMIT;" 2> /dev/null || true
  vdb install "$db" 2> "$work/err" || fail "legacy upgrade: $(cat "$work/err")"
  kept "after a legacy upgrade that drops and declares"
  vdb --udr install "$db" 2> "$work/err" || fail "switch back to UDR: $(cat "$work/err")"
  kept "after the switch back to UDR"
fi
[ -n "$legacy" ] || sql "$db" "DROP PROCEDURE p_week; COMMIT;"  # (a function in use stays)
vdb --udr uninstall "$db" 2> "$work/err" || fail "uninstall: $(cat "$work/err")"
[ -z "$(grants)" ] || fail "uninstall left $(grants)"

# --- --grant names: a role where the database has one of that name, else a
# user; PUBLIC is not granted then.
db=$(at named)
sql "$db" "CREATE ROLE r_clerk; COMMIT; GRANT r_clerk TO USER CLERK; COMMIT;"
# A name of no user and no role (a typo) is refused, unless meant.
rc=$(st vdb --udr --grant r_clerks install "$db")
[ "$rc" = 1 ] && grep -q "^vexal-db: --grant R_CLERKS names no role of this database and no user of its server's security database" "$work/err" &&
  grep -q "nothing was changed" "$work/err" || fail "--grant of nobody: exit $rc: $(cat "$work/err")"
[ "$(st vdb --udr status "$db")" = 1 ] && grep -q "^missing   $total$" "$work/out" || fail "--grant of nobody changed the database"
rc=$(st vdb --udr --grant r_clerks --grant-unknown --dry-run install "$db")
[ "$rc" = 0 ] && grep -q "TO USER \"R_CLERKS\"" "$work/out" || fail "--grant-unknown: exit $rc: $(cat "$work/err")"
vdb --udr --grant r_clerk --grant APP install "$db" 2> "$work/err" || fail "install --grant r_clerk --grant APP: $(cat "$work/err")"
vdb --udr status "$db" | grep -q "^EXECUTE: ROLE R_CLERK ($total), USER APP ($total)$" || fail "status after --grant: $(vdb --udr status "$db" | tail -n 2)"
may APP - "$db" "$call" "2000-01-02" "APP's call after --grant APP"
may CLERK R_CLERK "$db" "$call" "2000-01-02" "CLERK's call through the role granted"
may CLERK - "$db" "$call" "no permission for EXECUTE" "CLERK's call without the role"

# --- what a user is told
db=$(at refused)
rc=$(ISC_USER=APP ISC_PASSWORD=$app_pw st vdb --udr install "$db")
[ "$rc" = 1 ] && grep -q "^vexal-db: the user APP may not change this database's functions: connect as the database owner or SYSDBA" "$work/err" &&
  grep -q "nothing was changed" "$work/err" || fail "install as APP: exit $rc: $(cat "$work/err")"
rc=$(ISC_PASSWORD=wrong st vdb status "$db")
[ "$rc" = 2 ] && grep -q "^vexal-db: cannot read the catalogue of $db: the user name or password is wrong" "$work/err" ||
  fail "a wrong password: exit $rc: $(cat "$work/err")"
fbs_stop
rc=$(st vdb status "$db")
[ "$rc" = 2 ] && [ "$(wc -l < "$work/err")" = 2 ] &&
  grep -q "^vexal-db: cannot read the catalogue of $db: no server answers there: start the Firebird server" "$work/err" ||
  fail "a stopped server: exit $rc: $(cat "$work/err")"
echo "privileges: all checks passed on Firebird $FB_VERSION (${legacy:+legacy and }UDR)"
