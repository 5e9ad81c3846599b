#!/bin/sh
# The way over from Firebird 3: a database made on Firebird 3 with the
# library's legacy declarations and a view, a procedure and a trigger that
# use them, backed up with Firebird 3's gbak and restored with the gbak of
# the engine under test. `vexal-db --udr install` then converts every
# declaration in place, status reports all of them identical, and the view,
# the procedure and the trigger answer through the UDR module.
#   migration_test.sh BUILD_DIR SOURCE_DIR
#   migration_test.sh --make-backup FILE BUILD_DIR SOURCE_DIR
# The backup is made with Debian's Firebird 3 when it is installed, else
# taken from VEXAL_FB3_BACKUP (a file --make-backup wrote on a machine that
# has Firebird 3); without either the test exits 77 (skipped).
set -eu
out=""
if [ "${1:-}" = --make-backup ]; then out=$2; shift 2; fi
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
. "$(dirname "$0")/scratch.sh"
scratch migration
total=$(wc -l < "$build/sql/declarations.tsv")

# ------------------------------------------------ on Firebird 3: the backup
make_backup() { # FILE: 0 when made, 1 without Debian's Firebird 3
  (
    unset FB_ROOT FIREBIRD
    FB_VERSION=3.0
    . "$src/scripts/fbenv.sh"
    [ "$FB_VERSION" = 3.0 ] && [ "$FB_LAYOUT" = debian ] && [ -n "$FB_ISQL" ] && [ -n "$FB_GBAK" ] && [ -n "$FB_PROVIDER" ] ||
      exit 3
    FB_ROOT=$FB_ROOT sh "$src/scripts/make-fbroot.sh" "$work/fb3root" "$build" > /dev/null
    fb_private "$work/fb3root"
    cat > "$work/fb3.sql" <<EOF
SET BAIL ON;
CREATE DATABASE '$work/fb3.fdb' DEFAULT CHARACTER SET UTF8;
INPUT '$build/sql/declare.sql';
CREATE VIEW v_vexal (d, q, s) AS
  SELECT addday(TIMESTAMP '2001-01-31', 1), quarter(TIMESTAMP '2012-04-01'), lrtrim('  ab  ') FROM rdb\$database;
SET TERM ^;
CREATE PROCEDURE p_vexal (n INTEGER) RETURNS (d TIMESTAMP, m INTEGER) AS
BEGIN
  d = addday(TIMESTAMP '1999-12-31 23:00:00', n);
  m = "MONTH"(d);
  SUSPEND;
END^
SET TERM ;^
CREATE TABLE t_vexal (s VARCHAR(20), t VARCHAR(20));
SET TERM ^;
CREATE TRIGGER t_vexal_bi FOR t_vexal BEFORE INSERT AS
BEGIN
  NEW.t = lrtrim(NEW.s);
END^
SET TERM ;^
COMMIT;
EOF
    "$FB_ISQL" -q -ch UTF8 -i "$work/fb3.sql" > "$work/fb3.out" 2>&1 || { cat "$work/fb3.out" >&2; exit 1; }
    "$FB_GBAK" -b "$work/fb3.fdb" "$1" > "$work/gbak3.out" 2>&1 || { cat "$work/gbak3.out" >&2; exit 1; }
    echo "Firebird 3 ($FB_GBAK): database with $total legacy declarations, a view, a procedure and a trigger backed up" >&2
  )
}
if [ -n "$out" ]; then
  make_backup "$out" || fail "no Debian Firebird 3 to make the backup with"
  exit 0
fi
backup=$work/fb3.fbk
rc=0
make_backup "$backup" || rc=$?
if [ "$rc" -eq 3 ]; then
  if [ -n "${VEXAL_FB3_BACKUP:-}" ] && [ -f "$VEXAL_FB3_BACKUP" ]; then
    cp "$VEXAL_FB3_BACKUP" "$backup"
    echo "the Firebird 3 backup from $VEXAL_FB3_BACKUP"
  else
    echo "SKIP: no Firebird 3 here and no VEXAL_FB3_BACKUP (a backup that tests/install/migration_test.sh --make-backup FILE BUILD_DIR . writes on a machine with Firebird 3; .ci/run makes one)"; exit 77
  fi
elif [ "$rc" -ne 0 ]; then
  fail "the database on Firebird 3"
fi

# ------------------------------------------- on the engine under test: restore
. "$src/scripts/fbenv.sh"
[ -n "$FB_GBAK" ] || fail "no gbak for Firebird $FB_VERSION"
fb_private "$build/fbroot"
db=$work/restored.fdb
"$FB_GBAK" -c "$backup" "$db" > "$work/gbak.out" 2>&1 || { cat "$work/gbak.out" >&2; fail "restore with $FB_GBAK"; }
echo "restored on Firebird $FB_VERSION with $FB_GBAK"
tool() { "$src/scripts/vexal-db" --share "$build/sql" "$@" < /dev/null; }
sql() { printf 'SET HEADING OFF;\n%s\n' "$1" | "$FB_ISQL" -q -ch UTF8 "$db" 2>&1; }

tool --udr install "$db" > "$work/install.out" 2>&1 || { cat "$work/install.out" >&2; fail "vexal-db --udr install on the restored database"; }
legacy=$(sql "SELECT COUNT(*) FROM rdb\$functions WHERE rdb\$legacy_flag = 1;" | tr -d ' \n')
[ "$legacy" = 0 ] || fail "$legacy legacy declarations left after the conversion"
tool --udr status "$db" > "$work/status.out" 2>&1 || true
grep -q "^identical *$total$" "$work/status.out" || { cat "$work/status.out" >&2; fail "status after the conversion"; }

# The objects that use the functions answer, through the UDR module now.
got=$(sql "SELECT d || '|' || q || '|' || s FROM v_vexal;" | tr -s ' \n' ' ')
case $got in *"2001-02-01 00:00:00.0000|2|ab"*) ;; *) fail "the view gave: $got" ;; esac
got=$(sql "SELECT d || '|' || m FROM p_vexal(1);" | tr -s ' \n' ' ')
case $got in *"2000-01-01 23:00:00.0000|1"*) ;; *) fail "the procedure gave: $got" ;; esac
got=$(sql "INSERT INTO t_vexal (s) VALUES ('  cd  '); SELECT '[' || t || ']' FROM t_vexal; ROLLBACK;" | tr -s ' \n' ' ')
case $got in *"[cd]"*) ;; *) fail "the trigger gave: $got" ;; esac
echo "migration: all checks passed (Firebird 3 backup restored on Firebird $FB_VERSION, $total declarations converted to UDR, view, procedure and trigger answer)"
