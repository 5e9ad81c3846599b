#!/bin/sh
# The database installer through a database's life: a backup restored with
# the engine's own gbak, every default character set, a dialect 1 database,
# the switch between front ends with objects in use, a record of the
# version that declared the functions, and what a script can rely on: exit
# statuses, one-line messages with a remedy, --help, --version, --dry-run,
# status of several databases, its JSON form and its summary line.
#   lifecycle_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
. "$src/scripts/fbenv.sh"
fb_private "$build/fbroot"
. "$(dirname "$0")/scratch.sh"
scratch lifecycle
total=$(wc -l < "$build/sql/declarations.tsv")
vdb() { "$src/scripts/vexal-db" --share "$build/sql" "$@" < /dev/null; }
# The exit status of a command, its output in $work/out, its messages in
# $work/err.
st() { rc=0; "$@" > "$work/out" 2> "$work/err" || rc=$?; echo "$rc"; }
sql() { printf 'SET BAIL ON;\n%s\n' "$2" | "$FB_ISQL" -q -ch UTF8 "$1"; }
create() { # create FILE CHARSET [DIALECT]
  printf "SET SQL DIALECT %s;\nCREATE DATABASE '%s' DEFAULT CHARACTER SET %s;\n" "${3:-3}" "$1" "$2" \
    | "$FB_ISQL" -q -ch UTF8
}
# status is identical for all and exits 0, and a second install does nothing.
settled() { # settled WHAT OPTION DB (OPTION --udr or empty)
  [ "$(st vdb $2 status "$3")" = 0 ] || fail "$1: status exit $rc: $(cat "$work/out" "$work/err")"
  grep -q "^identical $total$" "$work/out" || fail "$1: $(cat "$work/out")"
  [ "$(st vdb $2 install "$3")" = 0 ] && grep -q "nothing to do" "$work/err" ||
    fail "$1: a second install changed something: $(cat "$work/err")"
}

# --- a backup restored: legacy declarations in one database, UDRs in
# another, a view using a function in each
gbak=$FB_GBAK
[ -n "$gbak" ] || fail "no gbak for Firebird $FB_VERSION"
for kind in legacy udr; do
  db="$work/$kind.fdb" opt=""
  [ $kind = legacy ] || opt=--udr
  create "$db" UTF8
  vdb $opt install "$db" 2> /dev/null || fail "$kind install"
  sql "$db" "CREATE VIEW vr (d) AS SELECT addmonth(TIMESTAMP '2001-01-31', 1) FROM rdb\$database; COMMIT;"
  "$gbak" -b "$db" "$work/$kind.fbk" && "$gbak" -c "$work/$kind.fbk" "$work/$kind.restored.fdb" ||
    fail "gbak of the $kind database"
  settled "restored $kind" "$opt" "$work/$kind.restored.fdb"
  sql "$work/$kind.restored.fdb" "SELECT d FROM vr;" | grep -q "2001-02-28" || fail "restored $kind view"
done

# --- every default character set, both front ends: the same declarations,
# and texts as on a UTF-8 database
for cs in UTF8 NONE ISO8859_1 WIN1252 WIN1251; do
  for opt in "" --udr; do
    db="$work/cs-$cs$opt.fdb"
    create "$db" "$cs"
    vdb $opt install "$db" 2> /dev/null || fail "$cs$opt install"
    settled "$cs$opt" "$opt" "$db"
    sql "$db" "SET LIST ON; SELECT woy(TIMESTAMP '2009-01-01 00:00:00') AS w, seconds2period(93784) AS p,
               addperiod('23:00:00', '2:00:00') AS a, period2seconds('-1:02:03:04') AS s FROM rdb\$database;" > "$work/texts"
    for want in "^W +200853 *$" "^P +01:02:03:04 *$" "^A +01:01:00:00 *$" "^S +-93784 *$"; do
      grep -Eq "$want" "$work/texts" || fail "$cs$opt: no '$want' in $(cat "$work/texts")"
    done
  done
done
# A view on a text function no longer keeps a legacy install from settling.
db="$work/cs-WIN1252.fdb"
sql "$db" "CREATE VIEW wv (w) AS SELECT woy(TIMESTAMP '2009-01-01 00:00:00') FROM rdb\$database; COMMIT;"
settled "WIN1252 with a view on woy" "" "$db"

# --- a dialect 1 database: install declares what the dialect allows and
# names the rest with the reason and the remedy; status reports the same
# split; each declared function answers its documented example as in
# dialect 3.
# name<TAB>example query, from the reference (where a | is written \| and
# a reserved name is quoted)
sed -n 's/^| `\([^`]*\)` |.* | `\(SELECT .* FROM rdb\$database\)` | `.*` |$/\1\t\2/p' "$src/docs/functions.md" \
  | sed 's/\\|/|/g' | awk -F'\t' -v OFS='\t' '{ gsub(/"/, "", $1); $1 = tolower($1); print }' > "$work/examples"
[ "$(wc -l < "$work/examples")" = "$total" ] || fail "examples read: $(wc -l < "$work/examples")"
# A dialect 1 timestamp as text (28-FEB-2001, 03-MAR-2000 8:00:00.0000) as
# dialect 3 writes it.
iso_dates() {
  awk 'BEGIN { split("JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC", m, " "); for (i = 1; i <= 12; i++) mon[m[i]] = sprintf("%02d", i) }
    $1 == "CAST" && $2 ~ /^[0-9][0-9]-[A-Z][A-Z][A-Z]-[0-9][0-9][0-9][0-9]$/ {
      t = NF > 2 ? $3 : "0:00:00.0000"; if (t ~ /^[0-9]:/) t = "0" t
      $0 = sprintf("%-31s %s-%s-%s %s", $1, substr($2, 8), mon[substr($2, 4, 3)], substr($2, 1, 2), t) }
    { print }'
}
answers() { # answers DB NAMES [1]: each function's example, one result block per
  # name, as text (isql shows a dialect 1 timestamp as a date); with 1
  # (dialect 1) a quoted name is called unquoted
  awk -F'\t' -v names="$2" 'BEGIN { while ((getline l < names) > 0) want[l] = 1 }
    $1 in want { q = "\"" toupper($1) "\"("; if (d1) { i = index($2, q); if (i) $2 = substr($2, 1, i - 1) toupper($1) "(" substr($2, i + length(q)) }
                 sub(/^SELECT /, "SELECT CAST(", $2); sub(/ FROM rdb\$database$/, " AS VARCHAR(32000) CHARACTER SET NONE) FROM rdb$database", $2)
                 print "SELECT '\''=" $1 "'\'' FROM rdb$database;"; print $2 ";" }' d1="${3:-}" "$work/examples" > "$work/ex.sql"
  { echo "SET LIST ON;"; cat "$work/ex.sql"; } > "$work/exl.sql"
  "$FB_ISQL" -q -ch UTF8 -i "$work/exl.sql" "$1" 2>&1 | sed 's/[[:space:]]*$//' | grep -av '^$' | iso_dates |
    awk '$1 == "CONSTANT" && $2 ~ /^=/ { if (n != "") print n "\t" v; n = substr($2, 2); v = ""; next }
         { v = v (v == "" ? "" : " ") $0 } END { if (n != "") print n "\t" v }'
}
for opt in "" --udr; do
  d1="$work/d1$opt.fdb" d3="$work/d3$opt.fdb"
  create "$d1" UTF8 1
  create "$d3" UTF8
  vdb $opt install "$d3" 2> /dev/null || fail "dialect 3 install$opt"
  [ "$(st vdb $opt install "$d1")" = 1 ] || fail "dialect 1 install$opt exit $rc: $(cat "$work/err")"
  grep -q "install done" "$work/err" && fail "dialect 1 install$opt says done: $(cat "$work/err")"
  grep -q "cannot be declared in this dialect 1 database" "$work/err" && grep -q "gfix -sql_dialect 3" "$work/err" ||
    fail "dialect 1 install$opt names no reason or remedy: $(cat "$work/err")"
  sed -n 's/^  \([a-z0-9_]*\): .*/\1/p' "$work/err" | sort > "$work/refused"
  for name in lower year encodetime; do  # a reserved word, a DATE, a TIME
    grep -qx "$name" "$work/refused" || fail "dialect 1$opt: $name not named"
  done
  grep -q "^  lower: its name is a reserved word" "$work/err" || fail "dialect 1$opt: reason for lower: $(cat "$work/err")"
  [ "$(st vdb $opt status "$d1")" = 1 ] || fail "dialect 1 status$opt exit $rc"
  n=$(wc -l < "$work/refused")
  grep -q "^identical $((total - n))$" "$work/out" && grep -q "^excluded  $n$" "$work/out" ||
    fail "dialect 1 status$opt does not report the install's split ($n excluded): $(cat "$work/out")"
  sed -n '/^excluded/,$ s/^  //p' "$work/out" | sort | cmp -s - "$work/refused" ||
    fail "dialect 1 status$opt names other functions than install"
  [ "$(st vdb $opt install "$d1")" = 1 ] && grep -q "nothing to do" "$work/err" || fail "second dialect 1 install$opt"
  # (examples that use what dialect 1 lacks, such as CURRENT_DATE, aside)
  grep -v "CURRENT_DATE\|CURRENT_TIME\b\|DATE '\|TIME '\|AS DATE\|AS TIME\b" "$work/examples" | cut -f1 |
    grep -vxF -f "$work/refused" > "$work/allowed"
  [ "$(wc -l < "$work/allowed")" -gt $((total - n - 10)) ] || fail "dialect 1$opt: only $(wc -l < "$work/allowed") examples"
  answers "$d1" "$work/allowed" 1 > "$work/a1"
  answers "$d3" "$work/allowed" > "$work/a3"
  answers "$d3" "$work/allowed" > "$work/a3b"
  grep -a "Statement failed" "$work/a1" && fail "dialect 1$opt: an example failed"
  # The answers of dialect 3, but for those that two runs there do not agree
  # on (clocks, random numbers).
  awk -F'\t' -v a="$work/a3" -v b="$work/a3b" '
    BEGIN { while ((getline l < a) > 0) { split(l, p, "\t"); x[p[1]] = p[2] }
            while ((getline l < b) > 0) { split(l, p, "\t"); if (x[p[1]] != p[2]) skip[p[1]] = 1 } }
    !($1 in skip) && x[$1] != $2 { print $1 ": " $2 " in dialect 1, " x[$1] " in dialect 3" }' "$work/a1" > "$work/adiff"
  [ ! -s "$work/adiff" ] || fail "dialect 1$opt answers differ: $(head "$work/adiff")"
  [ "$(wc -l < "$work/a1")" = "$(wc -l < "$work/allowed")" ] || fail "dialect 1$opt: $(wc -l < "$work/a1") answers"
done

# --- front ends: on UDR declarations, status without --udr says what they
# are; a legacy install refuses to move a function in use back to legacy,
# naming the obstacle and the remedy.
db="$work/udr.fdb"
sql "$db" "SET TERM ^; CREATE PROCEDURE p_due RETURNS (d TIMESTAMP) AS BEGIN d = addday(TIMESTAMP '2000-01-01', 1); SUSPEND; END^
           SET TERM ;^ COMMIT;"
[ "$(st vdb status "$db")" = 1 ] || fail "legacy status on UDRs exit $rc"
grep -q "are UDR declarations" "$work/err" && grep -q -- "--udr status" "$work/err" || fail "status does not name the front end: $(cat "$work/err")"
before=$(vdb --udr status "$db")
[ "$(st vdb install "$db")" = 1 ] || fail "legacy install over used UDRs exit $rc"
grep -q "addday is used by P_DUE.*VR\|addday is used by P_DUE" "$work/err" && grep -q "from the UDR front end back to the legacy one" "$work/err" &&
  grep -q "drop P_DUE, run vexal-db install again, then create P_DUE again" "$work/err" && grep -q "nothing was changed" "$work/err" ||
  fail "UDR to legacy refusal: $(grep -A3 addday "$work/err")"
[ "$(vdb --udr status "$db")" = "$before" ] || fail "a refused install changed the database"

# A used UDR whose arguments would change is refused too: the engine would
# alter it and leave its users unable to load.
sql "$db" "DROP PROCEDURE p_due; COMMIT;
           ALTER FUNCTION addday (p1 TIMESTAMP, p2 INTEGER, p3 INTEGER) RETURNS TIMESTAMP EXTERNAL NAME 'vexal_udr!addday' ENGINE UDR; COMMIT;
           SET TERM ^; CREATE PROCEDURE p_due RETURNS (d TIMESTAMP) AS BEGIN d = addday(TIMESTAMP '2000-01-01', 1, 0); SUSPEND; END^
           SET TERM ;^ COMMIT;"
[ "$(st vdb --udr install "$db")" = 1 ] && grep -q "addday is used by P_DUE: its arguments or result differ" "$work/err" &&
  grep -q "drop P_DUE, run vexal-db --udr install again, then create P_DUE again" "$work/err" || fail "used UDR with other arguments: $(cat "$work/err")"
# P_DUE still loads: its call reaches the module, which refuses a declaration
# of other parameters than addday takes (the engine's own error for a
# procedure it cannot load would name P_DUE instead).
sql "$db" "SELECT d FROM p_due;" > "$work/due" 2>&1 || true
grep -q "vexal_udr!addday is declared with other parameters than it takes" "$work/due" ||
  fail "the refused install broke P_DUE: $(cat "$work/due")"
sql "$db" "DROP PROCEDURE p_due; COMMIT;"
vdb --udr install "$db" 2> /dev/null || fail "udr install after dropping P_DUE"

# --- the version that declared the functions: read back by status, which
# finds them identical but exits 1 (install has work to do); install
# records this version.
ver=$(sed -n 's/^project(vexal VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
sql "$db" "COMMENT ON FUNCTION addday IS 'declared by vexal 0.9.0'; COMMIT;"
[ "$(st vdb --udr status "$db")" = 1 ] && grep -q "^identical $total$" "$work/out" || fail "status over an older record: $(cat "$work/out")"
grep -q "not ok: 1 declared by another version" "$work/out" || fail "status names no other version: $(cat "$work/out")"
grep -q "1 of the library's functions was declared by vexal 0.9.0 (this is vexal $ver)" "$work/err" || fail "no older version named: $(cat "$work/err")"
[ "$(st vdb --udr install "$db")" = 0 ] && grep -q "install done (1 function)$" "$work/err" || fail "recording the version: $(cat "$work/err")"
vdb --udr status "$db" 2>&1 | grep -q "declared by" && fail "status names another version after install"

# --- what a script relies on
[ "$(st vdb --version)" = 0 ] && [ "$(cat "$work/out")" = "vexal-db (vexal) $ver" ] || fail "--version: $(cat "$work/out" "$work/err")"
[ "$(st "$src/scripts/vexal-db" --version)" = 0 ] && grep -q " $ver$" "$work/out" || fail "--version from the source tree"
[ "$(st vdb --help)" = 0 ] || fail "--help exit $rc"
for part in "^Commands:" "^Options:" "^Exit status:" "^Environment:" "^Examples:" "--dry-run" "ISC_PASSWORD"; do
  grep -q -- "$part" "$work/out" || fail "--help has no $part"
done
# The manual page says what --help says: the same options, exit statuses
# and variables.
sed 's/\\-/-/g; s/\\f[BIR]//g' "$src/docs/vexal-db.1" > "$work/man"
for word in $(grep -o -- '--[a-z-]*\|^  [0-9][0-9+N]*\|[A-Z][A-Z_]*_[A-Z]*' "$work/out" | sort -u); do
  grep -q -- "$word" "$work/man" || fail "the manual page lacks $word of --help"
done
db="$work/cs-UTF8.fdb"
# Each wrong use: status 2 and a message of its own on one line, then the
# usage line at most.
while IFS='|' read -r args; do
  # shellcheck disable=SC2086
  [ "$(st vdb $args)" = 2 ] || fail "'$args' exit $rc"
  head -n 1 "$work/err" | grep -q "^vexal-db: ." || fail "'$args' message: $(cat "$work/err")"
  [ "$(wc -l < "$work/err")" -le 2 ] || fail "'$args' says too much: $(cat "$work/err")"
done <<EOF
--bogus status $db
--udr --text-length 0 status $db
--udr --text-length 00 status $db
--udr --text-length 32766 status $db
--udr --text-length 1x status $db
--text-length 5 status $db
--udr --text-length
frob $db
status
status $db extra
--dry-run status $db
EOF
# A connection that fails: the engine's first line, then one line naming the
# cause and the remedy; never a temporary path.
head -c 4096 /dev/urandom > "$work/junk.fdb"
while IFS='|' read -r target remedy; do
  [ "$(st vdb status "$target")" = 2 ] || fail "$target: exit $rc: $(cat "$work/err")"
  [ "$(wc -l < "$work/err")" = 2 ] && sed -n 2p "$work/err" | grep -q "^vexal-db: cannot read the catalogue of $target: $remedy" ||
    fail "$target: no remedy '$remedy': $(cat "$work/err")"
  grep -q "/tmp/\|\.sql" "$work/err" && fail "$target: a temporary file named: $(cat "$work/err")"
done <<EOF
$work/no-such.fdb|the database file does not exist: check the path
$work/junk.fdb|the file is not a Firebird database
EOF
# A file of this engine opened through another engine's client (Debian's,
# where this build uses a tree of Firebird's own layout): the remedy names
# FB_ROOT.
other=""
[ "$FB_LAYOUT" != tarball ] || other=$(unset FB_ROOT FIREBIRD FB_VERSION; . "$src/scripts/fbenv.sh"
  if [ "$FB_LAYOUT" = debian ] && [ -n "$FB_PROVIDER" ]; then echo "$FB_ROOT"; fi)
if [ -n "$other" ]; then
  FB_ROOT=$other sh "$src/scripts/make-fbroot.sh" "$work/other" "$build" > /dev/null
  # (an older engine that can read this one's files, Firebird 4 those of
  # 5, answers instead)
  rc=$(FB_ROOT=$other; export FB_ROOT; fb_private "$work/other"; st vdb status "$db")
  if [ "$rc" = 2 ] || grep -q "on-disk structure" "$work/err"; then
    sed -n 2p "$work/err" |
      grep -q "^vexal-db: cannot read the catalogue of $db: the file belongs to another Firebird version than this client (Firebird [0-9.]*): set FB_ROOT" ||
      fail "a file of Firebird $FB_VERSION through $other: exit $rc: $(cat "$work/err")"
  fi
fi
# A user the database does not let change its functions (the embedded
# engine applies SQL privileges to the user name given) is told so, and
# nothing changes.
sql "$db" "DROP EXTERNAL FUNCTION addyear; COMMIT;"
[ "$(ISC_USER=CLERK st vdb install "$db")" = 1 ] || fail "install as CLERK: exit $rc: $(cat "$work/err")"
grep -q "^vexal-db: the user CLERK may not change this database's functions: connect as the database owner or SYSDBA" "$work/err" &&
  grep -q "nothing was changed" "$work/err" || fail "refusal as CLERK: $(cat "$work/err")"
grep -q "/tmp/\|\.sql" "$work/err" && fail "the refusal names a temporary file: $(cat "$work/err")"
vdb install "$db" 2> /dev/null || fail "install after the refusal"

# Several databases: one summary line each, the worst exit status; --quiet
# prints only those lines, --format json one object per database.
d2="$work/cs-NONE.fdb"
sql "$d2" "DROP EXTERNAL FUNCTION addday; COMMIT;"
[ "$(st vdb status "$db" "$d2")" = 1 ] || fail "status of two databases: exit $rc"
grep -q "^$db: ok: $total functions declared as vexal .* (legacy), callable; EXECUTE: PUBLIC ($total)$" "$work/out" &&
  grep -q "^$d2: not ok: 1 missing (of $total, legacy); EXECUTE: PUBLIC ($((total - 1)))$" "$work/out" ||
  fail "two summaries: $(grep -v '^  ' "$work/out")"
[ "$(st vdb --quiet status "$db" "$d2" "$work/no-such.fdb")" = 2 ] && [ "$(wc -l < "$work/out")" = 2 ] ||
  fail "--quiet: exit $rc: $(cat "$work/out")"
[ "$(st vdb --format json status "$d2" "$db")" = 1 ] && [ "$(wc -l < "$work/out")" = 2 ] || fail "json: exit $rc: $(cat "$work/out")"
python3 - "$work/out" "$d2" "$db" "$total" <<'PY' || fail "json: $(cat "$work/out")"
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
bad, good, total = rows[0], rows[1], int(sys.argv[4])
assert [bad["database"], good["database"]] == sys.argv[2:4]
assert bad["ok"] is False and bad["counts"]["missing"] == 1 and bad["functions"]["missing"] == ["addday"], bad
assert good["ok"] is True and good["counts"]["identical"] == total and good["callable"] is True, good
assert good["front_end"] == "legacy" and good["execute"] == [{"grantee": "PUBLIC", "functions": total}], good
assert good["dialect"] == 3 and good["engine_version"][:1].isdigit() and good["declared_by"], good
PY
vdb install "$d2" 2> /dev/null || fail "install of $d2"
[ "$(ISC_USER='' st vdb status "$db")" = 2 ] || fail "no user exit $rc"
grep -q "Firebird user: *$" "$work/err" && fail "prompted without a terminal"
grep -q "set ISC_USER" "$work/err" || fail "no user: $(cat "$work/err")"
# --dry-run prints the SQL and changes nothing.
sql "$db" "DROP EXTERNAL FUNCTION addday; COMMIT;"
[ "$(st vdb --dry-run install "$db")" = 0 ] && grep -q "^DECLARE EXTERNAL FUNCTION \\(addday\\|\"ADDDAY\"\\) .*'vexal';\$" "$work/out" &&
  grep -q "^COMMIT;$" "$work/out" || fail "dry-run install: $(cat "$work/out" "$work/err")"
[ "$(st vdb status "$db")" = 1 ] && grep -q "^missing   1$" "$work/out" || fail "dry-run changed the database"
[ "$(st vdb --dry-run uninstall "$db")" = 0 ] && [ "$(grep -c "^DROP EXTERNAL FUNCTION" "$work/out")" = $((total - 1)) ] ||
  fail "dry-run uninstall: $(head "$work/out" "$work/err")"
[ "$(st vdb install "$db")" = 0 ] && grep -q "install done (1 function)$" "$work/err" || fail "one function: $(cat "$work/err")"

echo "lifecycle: all checks passed"
