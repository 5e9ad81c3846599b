#!/bin/sh
# The time-zone functions in the embedded engine beside addday, one call per
# row over a table of ROWS timestamps, with BugcheckAbort = 1 (where the
# engine's own cost of a call is smallest, so that what the functions
# themselves cost shows), once with TZ unset and once with
# TZ=Europe/Berlin. Prints the median query times and their ratios to
# addday's, and writes them into docs/performance.md between its zone
# markers.
#
#   bench/bench-zone.sh [BUILD_DIR]
#   RUNS=9 ROWS=1000000 bench/bench-zone.sh build
#
# WORK (default BUILD_DIR/bench-zone) is the scratch folder; OUT (default
# docs/performance.md) the report, or "-" for none; NO_BUILD=1 skips building
# the targets. The test suite runs it on a few rows that way.
set -eu
. "$(dirname "$0")/bench-lib.sh"
bench_init bench-zone 9 "$@"

root=$work/root
bench_embedded_root "$root"

db=$work/zone.fdb
{
  echo "SET BAIL ON;"
  echo "CREATE DATABASE '$db' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;"
  echo "CREATE TABLE t (ts TIMESTAMP);"
  echo "COMMIT;"
  echo "SET TERM ^;"
  echo "EXECUTE BLOCK AS DECLARE n INTEGER = 0; BEGIN"
  echo "  WHILE (n < $rows) DO BEGIN"
  echo "    INSERT INTO t VALUES (DATEADD(:n MINUTE TO TIMESTAMP '1990-01-01 00:00:00'));"
  echo "    n = n + 1; END END^"
  echo "SET TERM ;^"
  # The library's own declarations of the functions measured.
  for f in ADDDAY LOCAL2UTC UTC2LOCAL; do bench_declaration "$build/sql/declarations.tsv" $f; done
  echo "COMMIT;"
} > "$work/setup.sql"
bench_sql "$work/setup.sql" "$work/setup.out"
# The first query makes the zone table (once per process); it is not counted.
printf '%s\t%s\n' warm "SELECT COUNT(local2utc(ts)) FROM t WHERE ts < TIMESTAMP '1990-01-02'" \
  scan "SELECT COUNT(ts) FROM t" addday "SELECT COUNT(addday(ts, 1)) FROM t" \
  local2utc "SELECT COUNT(local2utc(ts)) FROM t" utc2local "SELECT COUNT(utc2local(ts)) FROM t" > "$work/queries"

# Median seconds of a label in a results file.
median() { # FILE LABEL
  awk -F '\t' -v l="$2" '$1 == l { print $3 }' "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
report=$work/report.md
{
  echo
  echo "$rows rows, median of $runs runs, \`BugcheckAbort = 1\`:"
  echo
  echo "| \`TZ\` | \`addday\` | \`local2utc\` | \`utc2local\` | \`local2utc\` / \`addday\` | \`utc2local\` / \`addday\` |"
  echo "|---|---:|---:|---:|---:|---:|"
} > "$report"
for zone in unset Europe/Berlin; do
  results=$work/results-$(echo "$zone" | tr / -).tsv
  if [ "$zone" = unset ]; then
    env -u TZ "$build/bench/vexal_query_timer" "$db" "$runs" "$work/queries" > "$results"
  else
    env TZ="$zone" "$build/bench/vexal_query_timer" "$db" "$runs" "$work/queries" > "$results"
  fi
  if grep -q ERROR "$results"; then
    grep ERROR "$results" >&2
    exit 1
  fi
  a=$(median "$results" addday) l=$(median "$results" local2utc) u=$(median "$results" utc2local)
  awk -v z="$zone" -v a="$a" -v l="$l" -v u="$u" 'BEGIN {
    printf "| %s | %.3f s | %.3f s | %.3f s | %.2f | %.2f |\n", z, a, l, u, l / a, u / a }' >> "$report"
done
echo >> "$report"
cat "$report"

[ "$out" = - ] || bench_splice "$out" zone "$report"
