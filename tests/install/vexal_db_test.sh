#!/bin/sh
# The database installer against a real embedded database: status on a
# database that declares some functions differently, an upgrade over a view
# that uses one of them, refusals that leave the database unchanged, an
# uninstall that leaves no function behind, the advice where the engine does
# not load the legacy module, and the move of used legacy declarations to UDR.
#   vexal_db_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
. "$src/scripts/fbenv.sh"
fb_private "$build/fbroot"
. "$(dirname "$0")/scratch.sh"
scratch installer
db="$work/t.fdb"
tool() { "$src/scripts/vexal-db" --share "$build/sql" "$1" "$db" < /dev/null; }
sql() { printf 'SET BAIL ON;\n%s\n' "$1" | "$FB_ISQL" -q -ch UTF8 "$db"; }
total=$(wc -l < "$build/sql/declarations.tsv")

printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$db" | "$FB_ISQL" -q -ch UTF8
# addday declared with the wrong entry point (same arguments), used by a
# view; addmonth with other arguments and nothing using it.
sql "DECLARE EXTERNAL FUNCTION addday TIMESTAMP NULL, INTEGER NULL RETURNS TIMESTAMP FREE_IT
       ENTRY_POINT 'addweek' MODULE_NAME 'vexal';
     DECLARE EXTERNAL FUNCTION addmonth INTEGER NULL RETURNS INTEGER FREE_IT
       ENTRY_POINT 'addmonth' MODULE_NAME 'vexal';
     COMMIT;
     CREATE VIEW tomorrow (d) AS SELECT addday(TIMESTAMP '1999-12-31 23:00:00', 1) FROM rdb\$database;
     COMMIT;"

sql "SELECT d FROM tomorrow;" | grep -q "2000-01-07 23:00:00" || fail "view before upgrade"
tool status > "$work/status1" && fail "status exits 0 with functions missing"
grep -q "^identical 0$" "$work/status1" || fail "status: $(cat "$work/status1")"
grep -q "^differs   2$" "$work/status1" || fail "status: $(cat "$work/status1")"
grep -q "^  addday: entry point addweek instead of addday$" "$work/status1" || fail "addday not reported as different: $(cat "$work/status1")"
grep -q "^missing   $((total - 2))$" "$work/status1" || fail "missing count: $(cat "$work/status1")"

tool install || fail "install"
tool status > "$work/status2"
grep -q "^identical $total$" "$work/status2" || fail "after install: $(cat "$work/status2")"
sql "SELECT d FROM tomorrow;" | grep -q "2000-01-01 23:00:00" || fail "view after upgrade"
sql "SELECT addmonth(TIMESTAMP '2001-01-31', 1) FROM rdb\$database;" | grep -q "2001-02-28" || fail "addmonth"
tool install 2>&1 | grep -q "nothing to do" || fail "second install is not a no-op"

# A used function whose arguments differ (here an older declaration without
# NULL) cannot be upgraded in place: nothing changes.
sql "DROP VIEW tomorrow; COMMIT; DROP EXTERNAL FUNCTION addday; COMMIT;
     DECLARE EXTERNAL FUNCTION addday TIMESTAMP, INTEGER RETURNS TIMESTAMP FREE_IT ENTRY_POINT 'addday' MODULE_NAME 'vexal';
     COMMIT;
     CREATE VIEW uses_addday (d) AS SELECT addday(TIMESTAMP '2000-01-01', 1) FROM rdb\$database; COMMIT;
     DROP EXTERNAL FUNCTION addyear; COMMIT;"
tool status > "$work/before" || [ $? = 1 ] || fail "status exit"
if tool install 2> "$work/err"; then fail "install over an incompatible used function succeeded"; fi
grep -q "nothing was changed" "$work/err" || fail "no refusal message: $(cat "$work/err")"
grep -q "\\(addday\\|\"ADDDAY\"\\) is used by USES_ADDDAY: " "$work/err" && grep -q "drop USES_ADDDAY, run vexal-db install again, then create USES_ADDDAY again" "$work/err" || fail "the refusal does not name the view: $(cat "$work/err")"
tool status > "$work/after" || [ $? = 1 ] || fail "status exit"
cmp -s "$work/before" "$work/after" || fail "a refused install changed the database"

# Uninstall is refused while a view uses a function, then removes everything.
if tool uninstall 2> "$work/err"; then fail "uninstall under a dependent view succeeded"; fi
tool status > "$work/after" || [ $? = 1 ] || fail "status exit"
cmp -s "$work/before" "$work/after" || fail "a refused uninstall changed the database"
sql "DROP VIEW uses_addday; COMMIT;"
tool uninstall || fail "uninstall"
left=$(sql "SET HEADING OFF; SELECT COUNT(*) FROM rdb\$functions WHERE COALESCE(rdb\$system_flag, 0) = 0;" | tr -d ' \n')
[ "$left" = 0 ] || fail "$left functions left after uninstall"
tool status | grep -q "^missing   $total$" || fail "status after uninstall"
utool() { "$src/scripts/vexal-db" --share "$build/sql" --udr "$1" "$db" < /dev/null; }
utotal=$(wc -l < "$build/sql/declarations_udr.tsv")

# Where the engine does not load the legacy module (UdfAccess = None, the
# default from Firebird 4 on), status and install say so and name both
# remedies instead of leaving the user with "function ... is not defined".
tool install || fail "legacy install"
sh "$src/scripts/make-fbroot.sh" "$work/none" "$build"
sed -i 's/^UdfAccess = .*/UdfAccess = None/' "$work/none/firebird.conf"
# status exits 1 there: the declarations are identical, but no call can work.
rc=0; (fb_private "$work/none"; tool status > "$work/out" 2>&1) || rc=$?
[ "$rc" = 1 ] || fail "status under UdfAccess = None exits $rc: $(cat "$work/out")"
grep -q "not ok: not callable: the server does not load the legacy module vexal" "$work/out" ||
  fail "status under UdfAccess = None names no reason: $(cat "$work/out")"
(fb_private "$work/none"; tool install > "$work/out2" 2>&1) && fail "install under UdfAccess = None succeeded"
for f in out out2; do
  grep -q "UdfAccess = Restrict UDF" "$work/$f" && grep -q -- "--udr install" "$work/$f" ||
    fail "no advice under UdfAccess = None: $(cat "$work/$f")"
done
grep -q "^identical $total$" "$work/out" || fail "status under UdfAccess = None: $(cat "$work/out")"
grep -q "install done" "$work/out2" && fail "install under UdfAccess = None says done: $(cat "$work/out2")"
tool status 2>&1 | grep -q UdfAccess && fail "advice where the module loads"
# UdfAccess allows a folder, but vexal.so is not there: the missing file is
# named, not the setting.
mkdir "$work/empty-udf"
sh "$src/scripts/make-fbroot.sh" "$work/nomodule" "$build"
sed -i "s|^UdfAccess = .*|UdfAccess = Restrict $work/empty-udf|" "$work/nomodule/firebird.conf"
rc=0; (fb_private "$work/nomodule"; tool status > "$work/out" 2>&1) || rc=$?
[ "$rc" = 1 ] && grep -q "not callable: vexal.so is in none of the folders the server's UdfAccess allows ($work/empty-udf)" "$work/out" &&
  grep -q "but vexal.so is not there" "$work/out" || fail "status without vexal.so: exit $rc: $(cat "$work/out")"

# What a connection that fails is told: the engine's words (with the
# system's reason) and the cause. FILE|ENGINE|REMEDY
printf "CREATE DATABASE '%s';\n" "$work/ro.fdb" | "$FB_ISQL" -q
chmod 444 "$work/ro.fdb"
echo "not a database" > "$work/text.fdb"
mkdir "$work/dir.fdb"
mkfifo "$work/fifo.fdb"
head -c 5000 "$db" > "$work/short.fdb"
while IFS='|' read -r file engine remedy; do
  # (only root writes a file of mode 444 where the engine then refuses it)
  [ "$file" != ro.fdb ] || [ "$(id -u)" = 0 ] || continue
  rc=0; "$src/scripts/vexal-db" --share "$build/sql" status "$work/$file" < /dev/null > /dev/null 2> "$work/err" || rc=$?
  [ "$rc" = 2 ] && grep -qF "$engine" "$work/err" && grep -qF "$remedy" "$work/err" || fail "$file: exit $rc: $(cat "$work/err")"
done << CASES
missing.fdb|No such file or directory|the database file does not exist
dir.fdb|(Is a directory)|it names a folder, not a database file
fifo.fdb|I/O error|it is not a regular file (a device, a FIFO or a socket)
text.fdb|I/O error|the file is not a Firebird database, or is cut short
short.fdb|I/O error|the file is not a Firebird database, or is cut short
ro.fdb|no permission for read-write access|the engine opens a database for writing, and may not write this file
CASES
rc=0; "$src/scripts/vexal-db" --share "$build/sql" status /dev/zero < /dev/null 2> "$work/err" || rc=$?
[ "$rc" = 2 ] && grep -q "it is not a regular file" "$work/err" || fail "/dev/zero: exit $rc: $(cat "$work/err")"
# A variable that names no engine is an error naming it. VARIABLE|VALUE|WORDS
mkdir "$work/no-engine"
while IFS='|' read -r var value words; do
  rc=0; env "$var=$value" "$src/scripts/vexal-db" --share "$build/sql" status "$db" < /dev/null > /dev/null 2> "$work/err" || rc=$?
  [ "$rc" = 2 ] && grep -qF "vexal-db: $var=$value $words" "$work/err" || fail "$var=$value: exit $rc: $(cat "$work/err")"
done << CASES
FB_ROOT|/nonexistent|does not exist
FB_ROOT|$work/no-engine|is no Firebird engine's folder
FIREBIRD|$work/no-engine|is no Firebird engine's folder
FB_VERSION|junk|is no Firebird version
FB_VERSION|9.9|names no Firebird engine installed here
CASES
# From a source tree: the build VEXAL_BUILD names (and a clear word where
# there is none).
VEXAL_BUILD=$build "$src/scripts/vexal-db" --help > "$work/out" && grep -q "^Commands:" "$work/out" || fail "--help from the source tree"
rc=0; VEXAL_BUILD=$work/no-build "$src/scripts/vexal-db" --help > /dev/null 2> "$work/err" || rc=$?
[ "$rc" = 2 ] && grep -qF "this source tree has no build of the installer in $work/no-build: build it" "$work/err" ||
  fail "--help without a build: exit $rc: $(cat "$work/err")"

# Moving to UDR in place: legacy declarations used by a view, a procedure
# and a trigger all become UDRs, and every dependant keeps answering.
sql "CREATE VIEW moved (d, l) AS SELECT addday(TIMESTAMP '1999-12-31 23:00:00', 1), \"LOWER\"('ABC') FROM rdb\$database;
     CREATE TABLE moved_t (a INTEGER, b INTEGER);
     COMMIT;
     SET TERM ^;
     CREATE PROCEDURE moved_p RETURNS (r INTEGER) AS BEGIN r = f_bin_and(12, 10); SUSPEND; END^
     CREATE TRIGGER moved_bi FOR moved_t BEFORE INSERT AS BEGIN new.b = crosssum(new.a); END^
     SET TERM ;^
     COMMIT;"
dependants() {
  sql "SET LIST ON; SELECT d, l FROM moved; SELECT r FROM moved_p;
       INSERT INTO moved_t (a) VALUES (1234); SELECT b FROM moved_t; ROLLBACK;" > "$work/dep"
  for want in "^D +2000-01-01 23:00:00" "^L +abc *$" "^R +8 *$" "^B +10 *$"; do
    grep -Eq "$want" "$work/dep" || fail "$1: no '$want' in $(cat "$work/dep")"
  done
}
dependants "legacy dependants"
utool install || fail "udr install over used legacy declarations"
utool status | grep -q "^identical $utotal$" || fail "udr status after the move: $(utool status)"
legacy=$(sql "SET HEADING OFF; SELECT COUNT(*) FROM rdb\$functions WHERE rdb\$legacy_flag = 1;" | tr -d ' \n')
[ "$legacy" = 0 ] || fail "$legacy legacy declarations left after the move"
dependants "dependants after the move"
sql "DROP VIEW moved; DROP TRIGGER moved_bi; DROP PROCEDURE moved_p; DROP TABLE moved_t; COMMIT;"
utool uninstall || fail "udr uninstall after the move"

# The UDR front end: declared, called, upgraded in place under a view,
# removed.
utool install || fail "udr install"
utool status | grep -q "^identical $utotal$" || fail "udr status after install: $(utool status)"
# A function whose owner's own privilege is gone (the engine can lose it in
# a rollback) is named with the GRANT that restores it, which does.
sql "REVOKE EXECUTE ON FUNCTION \"WOY\" FROM USER SYSDBA; COMMIT;"
utool status > "$work/out" || true
restore=$(sed -n 's/^  woy: its owner SYSDBA has lost its own EXECUTE privilege; restore it, as SYSDBA, with //p' "$work/out")
[ "$restore" = "GRANT EXECUTE ON FUNCTION \"WOY\" TO USER \"SYSDBA\" WITH GRANT OPTION" ] || fail "a lost owner privilege: $(grep woy "$work/out")"
sql "$restore; GRANT EXECUTE ON FUNCTION \"WOY\" TO PUBLIC; COMMIT;"
utool status | grep -q "has lost its own" && fail "the owner privilege restored is still said lost"
# Where the engine cannot load the UDR module (a server without the
# package), status says so and exits 1.
sh "$src/scripts/make-fbroot.sh" "$work/noudr" "$build"
rm -f "$work/noudr/udr/libvexal_udr.so"
rc=0; (fb_private "$work/noudr"; utool status > "$work/out" 2>&1) || rc=$?
# ... and install does not say "nothing to do" there.
rc2=0; (fb_private "$work/noudr"; utool install > "$work/out2" 2>&1) || rc2=$?
[ "$rc2" = 1 ] && grep -q "the functions are declared, but the server cannot call them" "$work/out2" &&
  ! grep -q "nothing to do" "$work/out2" || fail "install without the UDR module: exit $rc2: $(cat "$work/out2")"
[ "$rc" = 1 ] && grep -q "declared, but this server cannot load vexal_udr: install the package here" "$work/out" &&
  grep -q "not ok: not callable: this server cannot load vexal_udr" "$work/out" ||
  fail "status without the UDR module: exit $rc: $(cat "$work/out")"
sql "SELECT addmonth(TIMESTAMP '2001-01-31', 1) FROM rdb\$database;" | grep -q "2001-02-28" || fail "udr addmonth"
sql "CREATE VIEW udr_view (d) AS SELECT addday(TIMESTAMP '1999-12-31 23:00:00', 1) FROM rdb\$database; COMMIT;
     ALTER FUNCTION addday (p1 TIMESTAMP, p2 INTEGER) RETURNS TIMESTAMP EXTERNAL NAME 'vexal_udr!addweek' ENGINE UDR;
     COMMIT;"
utool status | grep -q "^  addday: entry point vexal_udr!addweek instead of vexal_udr!addday" || fail "udr: altered addday not reported: $(utool status)"
utool install || fail "udr upgrade under a view"
sql "SELECT d FROM udr_view;" | grep -q "2000-01-01 23:00:00" || fail "udr view after upgrade"
# Short texts: every text parameter and result at most VARCHAR(N), a view
# over a text function following the alteration in place; a longer argument
# is the engine's truncation error, a longer result is cut to N characters;
# install without the option restores the longest texts.
ntool() { "$src/scripts/vexal-db" --share "$build/sql" --udr --text-length "$1" "$2" "$db" < /dev/null; }
textlen() { sql "SET HEADING OFF; SELECT f.RDB\$CHARACTER_LENGTH FROM RDB\$FUNCTION_ARGUMENTS a
  JOIN RDB\$FIELDS f ON f.RDB\$FIELD_NAME = a.RDB\$FIELD_SOURCE
  WHERE a.RDB\$FUNCTION_NAME = '$1' AND a.RDB\$ARGUMENT_POSITION = $2;" | tr -d ' \n'; }
sql "CREATE VIEW lower_view (s) AS SELECT \"LOWER\"('ABC') FROM rdb\$database; COMMIT;"
ntool 255 status > "$work/short" || [ $? = 1 ] || fail "status exit"
grep -q "^  lower: text length 32765 instead of 255$" "$work/short" || fail "text length 255: LOWER not reported as different"
grep -q "^  woy:" "$work/short" && fail "text length 255: woy (VARCHAR(16)) reported as different"
ntool 255 install || fail "install with text length 255"
ntool 255 status | grep -q "^identical $utotal$" || fail "text length 255 status after install: $(ntool 255 status)"
utool status > "$work/short" || true
grep -q "^  lower: text length 255 instead of 32765$" "$work/short" && grep -q "^$db: not ok: .*, UDR, text length 255)" "$work/short" ||
  fail "status without the option does not see the short declarations: $(grep -v '^  ' "$work/short")"
[ "$(textlen LOWER 0)/$(textlen LOWER 1)/$(textlen WOY 0)" = 255/255/16 ] || fail "declared lengths $(textlen LOWER 0)/$(textlen LOWER 1)/$(textlen WOY 0)"
sql "SELECT s FROM lower_view;" | grep -q "abc" || fail "view over lower after the short install"
long=$(printf '%0255d' 0)
sql "SELECT char_length(\"LOWER\"('$long')) FROM rdb\$database;" | grep -Eq "^ +255 *$" || fail "lower of 255 characters"
if sql "SELECT \"LOWER\"('${long}X') FROM rdb\$database;" > "$work/err" 2>&1; then fail "lower of 256 characters succeeded"; fi
grep -q "truncation" "$work/err" || fail "no truncation error for a long argument: $(cat "$work/err")"
sql "SELECT char_length(strrepeat('ab', 200)), char_length(inttohex(1, 300)), inttohex(1, 255) = '${long%0}1' FROM rdb\$database;" \
  | grep -Eq "^ +255 +255 +(<true>|TRUE) *$" || fail "long results not cut to 255: $(sql "SELECT char_length(strrepeat('ab', 200)), char_length(inttohex(1, 300)) FROM rdb\$database;")"
# A result declared UTF8 (woyiso, seconds2period) is 4 bytes a character in the
# message: cut at 4 characters, not 16 bytes.
ntool 4 install || fail "install with text length 4"
sql "SELECT '<' || woyiso(TIMESTAMP '2012-03-04 10:00:00') || '>', seconds2period(100000) FROM rdb\$database;" > "$work/cut"
grep -q "<2012>" "$work/cut" || fail "woyiso not cut to 4 characters: $(cat "$work/cut")"
utool install || fail "install restoring the longest texts"
utool status | grep -q "^identical $utotal$" || fail "udr status after restoring: $(utool status)"
[ "$(textlen LOWER 0)" = 32765 ] || fail "lower not restored: $(textlen LOWER 0)"
sql "SELECT s FROM lower_view;" | grep -q "abc" || fail "view over lower after restoring"
sql "DROP VIEW lower_view; COMMIT;"
if "$src/scripts/vexal-db" --share "$build/sql" --text-length 255 status "$db" < /dev/null 2> /dev/null; then
  fail "--text-length without --udr accepted"
fi
if "$src/scripts/vexal-db" --share "$build/sql" --udr --text-length 0 status "$db" < /dev/null 2> /dev/null; then
  fail "--text-length 0 accepted"
fi
if utool uninstall 2> /dev/null; then fail "udr uninstall under a dependent view succeeded"; fi
utool status | grep -q "^identical $utotal$" || fail "a refused udr uninstall changed the database"
sql "DROP VIEW udr_view; COMMIT;"
utool uninstall || fail "udr uninstall"
left=$(sql "SET HEADING OFF; SELECT COUNT(*) FROM rdb\$functions WHERE COALESCE(rdb\$system_flag, 0) = 0;" | tr -d ' \n')
[ "$left" = 0 ] || fail "$left functions left after udr uninstall"
echo "installer: all checks passed"
