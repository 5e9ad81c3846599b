#!/bin/sh
# Functions of the library's names that are not the library's, through a
# real server: a legacy function of another module granted to a user, a
# PSQL function a view uses, a UDR of another module that has the library's
# entry point and arguments, and a legacy declaration edited by hand to an
# entry point vexal does not have. status names each (exit 1); install on
# both front ends and uninstall leave each with its privileges and its view
# exactly as they were and say so; a first install still grants PUBLIC;
# --adopt takes them over, keeping privileges and the view.
#   ownership_test.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) when no server program is installed.
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
. "$src/scripts/fbenv.sh"
. "$src/tests/install/test-server.sh"
test_server ownership
db="127.0.0.1/$FBS_PORT:$work/db/own.fdb"
sql() { printf 'SET BAIL ON;\n%s\n' "$1" | "$FB_ISQL" -q -ch UTF8 "$db"; }
total=$(wc -l < "$build/sql/declarations_udr.tsv")
fronts="legacy udr"
[ "${FB_VERSION%%.*}" -lt 6 ] || fronts=udr  # (Firebird 6 runs no legacy functions)
legacy_front=${fronts%% *}; [ "$legacy_front" = legacy ] || legacy_front=""
# A module of another name that holds the same functions.
cp "$root/udr/libvexal_udr.so" "$root/udr/libothermod.so"
fbs_create "$db" || fail "create"
clerk_pw=$(od -An -tx1 -N9 /dev/urandom | tr -d ' \n')
sql "CREATE USER CLERK PASSWORD '$clerk_pw'; COMMIT;
     DECLARE EXTERNAL FUNCTION \"ADDDAY\" TIMESTAMP, INTEGER RETURNS TIMESTAMP ENTRY_POINT 'myaddday' MODULE_NAME 'mylib';
     DECLARE EXTERNAL FUNCTION \"ADDHOUR\" TIMESTAMP, INTEGER RETURNS TIMESTAMP ENTRY_POINT 'myhour' MODULE_NAME 'vexal';
     CREATE FUNCTION \"ADDWEEK\" (p1 TIMESTAMP, p2 INTEGER) RETURNS TIMESTAMP EXTERNAL NAME 'othermod!addweek' ENGINE UDR;
     SET TERM ^;
     CREATE FUNCTION \"ADDMONTH\" (d TIMESTAMP, n INTEGER) RETURNS TIMESTAMP AS BEGIN RETURN DATEADD(n YEAR TO d); END^
     SET TERM ;^
     COMMIT;
     CREATE VIEW v_own (d) AS SELECT \"ADDMONTH\"(TIMESTAMP '2001-01-31 00:00:00', 1) FROM rdb\$database;
     GRANT EXECUTE ON FUNCTION \"ADDDAY\" TO USER CLERK;
     GRANT EXECUTE ON FUNCTION \"ADDWEEK\" TO USER CLERK WITH GRANT OPTION; COMMIT;"
names="'ADDDAY', 'ADDHOUR', 'ADDMONTH', 'ADDWEEK'"
# The user's four functions, their privileges (the owner's too) and the view.
theirs() {
  sql "SET HEADING OFF;
       SELECT TRIM(rdb\$function_name) || ' ' || COALESCE(TRIM(rdb\$module_name), '-') || ' ' || COALESCE(TRIM(rdb\$entrypoint), '-')
         || ' ' || COALESCE(TRIM(rdb\$engine_name), '-') || ' ' || IIF(rdb\$function_source IS NULL, 'external', 'psql')
         || ' ' || COALESCE(CAST(rdb\$description AS VARCHAR(100)), '-')
         FROM rdb\$functions WHERE rdb\$function_name IN ($names) ORDER BY 1;
       SELECT TRIM(rdb\$relation_name) || ' ' || TRIM(rdb\$user) || ' ' || rdb\$grant_option || ' ' || TRIM(rdb\$grantor)
         FROM rdb\$user_privileges WHERE rdb\$object_type = 15 AND rdb\$relation_name IN ($names) ORDER BY rdb\$relation_name, rdb\$user, rdb\$grantor, rdb\$grant_option;
       SELECT d FROM v_own;" | sed "s/ *$//" | grep -v "^$"
}
theirs > "$work/theirs"
grep -q "2002-01-31" "$work/theirs" || fail "the view before: $(cat "$work/theirs")"
same() { theirs | cmp -s - "$work/theirs" || fail "$1 changed the user's functions: $(theirs | diff "$work/theirs" - || true)"; }
# left WHAT: the run's report names each of the four, with what it is.
left() {
  for line in "^  addday: a legacy function of the module 'mylib' (entry point 'myaddday')$" \
              "^  addmonth: a PSQL function, used by V_OWN$" \
              "^  addweek: a UDR of another module ('othermod!addweek')$" \
              "^  addhour: a legacy declaration of the module vexal with the entry point 'myhour', which vexal does not have"; do
    grep -q "$line" "$work/err" || fail "$1 does not name '$line': $(cat "$work/err")"
  done
}

# status: a state of their own, in the text and the JSON.
for front in $fronts; do
  opt=""; [ "$front" = legacy ] || opt=--udr
  [ "$(st vdb $opt status "$db")" = 1 ] || fail "status$opt exits $rc"
  grep -q "^not the library's 4$" "$work/out" && grep -q "^  addmonth: a PSQL function$" "$work/out" &&
    grep -q "4 not the library's" "$work/out" || fail "status$opt: $(grep -v '^  [a-z0-9_]*$' "$work/out")"
  vdb $opt --format json status "$db" > "$work/json" || true
  grep -q '"foreign": 4' "$work/json" && grep -q '{"function": "addday", "is": "a legacy function of the module' "$work/json" &&
    grep -q '"ok": false' "$work/json" || fail "status$opt JSON: $(cat "$work/json")"
done
# Install on each front end (the switch between them too) and uninstall:
# the four stay as they were; the library's others are declared, and a
# first install grants them to PUBLIC.
for front in $fronts; do
  opt=""; [ "$front" = legacy ] || opt=--udr
  [ "$(st vdb $opt install "$db")" = 1 ] || fail "install$opt exits $rc: $(cat "$work/err")"
  left "install$opt"
  grep -q "^vexal-db: install done ($((total - 4)) functions); the library is incomplete: 4 functions of its names are another's" "$work/err" &&
    grep -q -- "--adopt install $db" "$work/err" &&
    grep -q "^  addweek looks like the library's own function declared from another module: --adopt takes it over" "$work/err" ||
    fail "install$opt report: $(cat "$work/err")"
  grep -q "^  addday looks like" "$work/err" && fail "install$opt: addday of another entry point said to look like the library's"
  same "install$opt"
  [ "$(st vdb $opt status "$db")" = 1 ] && grep -q "^identical $((total - 4))$" "$work/out" &&
    grep -q "^EXECUTE: PUBLIC ($((total - 4)))$" "$work/out" || fail "status$opt after install: $(grep -v '^  ' "$work/out")"
done
for front in $fronts; do
  opt=""; [ "$front" = legacy ] || opt=--udr
  vdb $opt install "$db" 2> /dev/null || true
  [ "$(st vdb $opt uninstall "$db")" = 0 ] || fail "uninstall$opt exits $rc: $(cat "$work/err")"
  left "uninstall$opt"
  grep -q "uninstall left them as they are" "$work/err" || fail "uninstall$opt report: $(cat "$work/err")"
  same "uninstall$opt"
  n=$(sql "SET HEADING OFF; SELECT COUNT(*) FROM rdb\$functions WHERE COALESCE(rdb\$system_flag, 0) = 0;" | tr -d ' \n')
  [ "$n" = 4 ] || fail "uninstall$opt left $n functions"
done

# --adopt through the legacy front end: a PSQL function in use cannot become
# a legacy one, so nothing changes and the refusal says the way over.
if [ -n "$legacy_front" ]; then
  [ "$(st vdb --adopt install "$db")" = 1 ] && grep -q "^vexal-db: addmonth is used by V_OWN and is not a legacy function" "$work/err" &&
    grep -q -- "--udr --adopt install $db" "$work/err" && grep -q "nothing was changed" "$work/err" || fail "legacy --adopt: exit $rc: $(cat "$work/err")"
  same "a refused legacy --adopt"
fi
# --adopt: the library's own in their place, the view altered in place,
# every privilege kept.
[ "$(st vdb --udr --adopt install "$db")" = 0 ] || fail "--adopt install exits $rc: $(cat "$work/err")"
grep -q "^vexal-db: took over 4 functions" "$work/err" && grep -q "^  addmonth: was a PSQL function, used by V_OWN$" "$work/err" ||
  fail "--adopt report: $(cat "$work/err")"
[ "$(st vdb --udr status "$db")" = 0 ] || fail "status after --adopt: $(tail -n 3 "$work/out")"
sql "SET HEADING OFF; SELECT d FROM v_own;" | grep -q "2001-02-28" || fail "the view after --adopt: $(sql "SELECT d FROM v_own;")"
for g in "ADDDAY CLERK 0" "ADDWEEK CLERK 1"; do
  theirs | grep -q "^$g " || fail "--adopt lost the privilege $g: $(theirs)"
done
echo "ownership: all checks passed on Firebird $FB_VERSION ($fronts)"
