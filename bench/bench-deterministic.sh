#!/bin/sh
# What DETERMINISTIC saves: a call with constant arguments in a WHERE over a
# table of ROWS texts, as a ratio to the same query with the call's result
# written out as a constant, in the embedded engine of the build's Firebird:
#   - encryptmd5('abc'), a call with arguments, declared as the library
#     declares it (DETERMINISTIC) and declared without it;
#   - version(), a call without arguments, both ways.
# Firebird 3 to 5 evaluate only a deterministic call without arguments once
# per statement; the Firebird 6 snapshot also one whose arguments are
# constant. Prints the medians and their ratios, and writes this engine's
# row into docs/performance.md between its deterministic markers (the rows
# of other engines stay).
#
#   bench/bench-deterministic.sh [BUILD_DIR]
#   RUNS=9 ROWS=1000000 bench/bench-deterministic.sh build-fb6
#
# WORK (default BUILD_DIR/bench-deterministic) is the scratch folder; OUT
# (default docs/performance.md) the report, or "-" for none; NO_BUILD=1
# skips building the targets.
set -eu
. "$(dirname "$0")/bench-lib.sh"
bench_init bench-deterministic 7 "$@"
[ -n "${NO_BUILD:-}" ] || cmake --build "$build" -j2 --target vexal_udr >/dev/null

root=$work/root
bench_embedded_root "$root"

db=$work/det.fdb
udr=$build/sql/declarations_udr.tsv
{
  echo "SET BAIL ON;"
  echo "CREATE DATABASE '$db' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;"
  echo "CREATE TABLE t (s VARCHAR(32) CHARACTER SET ASCII);"
  echo "COMMIT;"
  echo "SET TERM ^;"
  echo "EXECUTE BLOCK AS DECLARE n INTEGER = 0; BEGIN"
  echo "  WHILE (n < $rows) DO BEGIN"
  echo "    INSERT INTO t VALUES (LPAD(:n, 32, '0'));"
  echo "    n = n + 1; END END^"
  echo "SET TERM ;^"
  # The library's declarations, and the same without DETERMINISTIC.
  for f in ENCRYPTMD5 VERSION; do
    bench_declaration "$udr" $f
    bench_declaration "$udr" $f "${f}_ND" | sed 's/ DETERMINISTIC / /'
  done
  echo "COMMIT;"
} > "$work/setup.sql"
bench_sql "$work/setup.sql" "$work/setup.out"
grep -c ' DETERMINISTIC ' "$work/setup.sql" | grep -qx 2 || { echo "bench-deterministic.sh: no DETERMINISTIC declarations" >&2; exit 1; }
md5=900150983cd24fb0d6963f7d28e17f72 ver=$(echo "SET HEADING OFF; SELECT \"VERSION\"() FROM rdb\$database;" |
  "$FB_ISQL" -q "$db" | sed -n 's/^ *\(vexal [^ ]*\) *$/\1/p')
[ -n "$ver" ] || { echo "bench-deterministic.sh: version() gave nothing" >&2; exit 1; }
printf '%s\t%s\n' \
  warm "SELECT COUNT(*) FROM t WHERE s = \"ENCRYPTMD5\"('abc') OR s = \"VERSION\"() OR s = ENCRYPTMD5_ND('abc') OR s = VERSION_ND()" \
  md5_const "SELECT COUNT(*) FROM t WHERE s = '$md5'" \
  md5_det "SELECT COUNT(*) FROM t WHERE s = \"ENCRYPTMD5\"('abc')" \
  md5_nd "SELECT COUNT(*) FROM t WHERE s = ENCRYPTMD5_ND('abc')" \
  ver_const "SELECT COUNT(*) FROM t WHERE s = '$ver'" \
  ver_det "SELECT COUNT(*) FROM t WHERE s = \"VERSION\"()" \
  ver_nd "SELECT COUNT(*) FROM t WHERE s = VERSION_ND()" > "$work/queries"
results=$work/results.tsv
"$build/bench/vexal_query_timer" "$db" "$runs" "$work/queries" > "$results"
if grep -q ERROR "$results"; then
  grep ERROR "$results" >&2
  exit 1
fi
median() { # LABEL
  awk -F '\t' -v l="$1" '$1 == l { print $3 }' "$results" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
row=$work/row.md
awk -v v="$FB_VERSION" -v mc="$(median md5_const)" -v md="$(median md5_det)" -v mn="$(median md5_nd)" \
    -v vc="$(median ver_const)" -v vd="$(median ver_det)" -v vn="$(median ver_nd)" 'BEGIN {
  printf "| Firebird %s | %.3f s | %.2f | %.2f | %.3f s | %.2f | %.2f |\n", v, mc, md / mc, mn / mc, vc, vd / vc, vn / vc }' > "$row"
cat "$row"
[ "$out" = - ] || {
  # This engine's row replaces its old one; the other engines' rows stay.
  awk -v row="$(cat "$row")" -v v="| Firebird $FB_VERSION |" '
    index($0, "<!-- deterministic:begin") == 1 { print; inside = 1; next }
    inside && index($0, "<!-- deterministic:end") == 1 { if (!done) print row; inside = 0 }
    inside && index($0, v) == 1 { if (!done) print row; done = 1; next }
    { print }' "$out" > "$out.new"
  cat "$out.new" > "$out" && rm -f "$out.new"
}
