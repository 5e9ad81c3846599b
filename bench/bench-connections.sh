#!/bin/sh
# The server benchmark over several connections: how the throughput of a
# function grows with the connections calling it at once in a real
# Firebird server process (the distribution's server program, SuperServer,
# which runs every connection as a thread of one process), queried over TCP
# on the loopback address. N clients (1, 2, 4, 8 and 12 by default), all
# attached before anything is timed, run the same query at once:
# SELECT COUNT(f(...)) over a cross join of a 1,000-row table (1000 x INNER
# rows, default 300: 300,000 calls per connection; legacy calls of the
# default configuration over 1000 x LEGACY_INNER, default 100). S(N) =
# throughput with N connections / throughput with 1, computed within each
# run and the median of the runs taken; every query of a count is
# interleaved with the others (vexal_query_timer -c).
#
# Each vexal UDR function stands beside its do-nothing twin of the same
# declaration (bench/engine/udr_floor.cpp: uuid4 serves every UUID
# function) and, where there is one, the engine's built-in; the legacy
# front end beside the legacy call floor (bench/engine/floor.cpp). Two
# servers: the default configuration, and BugcheckAbort = 1 (legacy calls
# and the UDR floor only). The table goes into docs/performance.md between
# its "connections" markers.
#
#   bench/bench-connections.sh [BUILD_DIR]
#   RUNS=3 CONNECTIONS=1,2,4,8,12 INNER=300 bench/bench-connections.sh build
#
# WORK (default BUILD_DIR/bench-connections) is the scratch folder, OUT
# (default docs/performance.md) the report, NO_BUILD=1 skips building the
# targets. Takes about 15 minutes.
set -eu
. "$(dirname "$0")/bench-lib.sh"
bench_init bench-connections 3 "$@"
counts=${CONNECTIONS:-1,2,4,8,12}
inner=${INNER:-300}
legacy_inner=${LEGACY_INNER:-100}
FB_ROOT=$(sed -n 's/^FB_ROOT:PATH=//p' "$build/CMakeCache.txt")
. "$src/scripts/fbenv.sh"
FBS_SCRIPTS=$src/scripts
. "$src/scripts/fbserver.sh"

[ -n "$FB_SERVER" ] || { echo "bench-connections.sh: no Firebird server program (Debian package firebird$FB_VERSION-server)" >&2; exit 77; }
[ -n "${NO_BUILD:-}" ] ||
  cmake --build "$build" -j2 --target vexal vexal_udr vexal_generated vexal_bench_floor vexal_bench_udr_floor \
    vexal_query_timer > /dev/null
rm -rf "$work"
mkdir -p "$work/udf"
cp "$build/vexal.so" "$build/libvexal_udr.so" "$build/bench/vexal_bench_floor.so" "$work/udf/"
trap 'fbs_stop' EXIT
trap 'exit 1' INT TERM

# ------------------------------------------------------------------- cases
# key | registry name | arguments | UDR twin | legacy floor entry | built-in
# Columns of the 1,000-row table a: i INTEGER, ts TIMESTAMP, s VARCHAR(40),
# b BLOB SUB_TYPE TEXT. A legacy floor entry marks what is also measured
# through the legacy front end.
cat > "$work/cases" <<'EOF'
addday|ADDDAY|(a.ts, 1)|addday|floor_ti_t|DATEADD(1 DAY TO a.ts)
"LOWER"|LOWER|(a.s)|lower||LOWER(a.s)
encryptmd5|ENCRYPTMD5|(a.s)|encryptmd5||
uuid4|UUID4|()|uuid4|floor_0_s36|UUID_TO_CHAR(GEN_UUID())
uuid1mac|UUID1MAC|()|uuid4||
uuid1rand|UUID1RAND|()|uuid4||
intrandom|INTRANDOM|(a.i, 1000)|intrandom||
blobsize|BLOBSIZE|(a.b)|blobsize||OCTET_LENGTH(a.b)
EOF

setup=$work/setup.sql
{
  echo "SET BAIL ON;"
  echo "CREATE TABLE a (i INTEGER, ts TIMESTAMP, s VARCHAR(40), b BLOB SUB_TYPE TEXT);"
  echo "CREATE TABLE inner_rows (i INTEGER);"
  echo "CREATE TABLE legacy_rows (i INTEGER);"
  echo "COMMIT;"
  echo "SET TERM ^;"
  echo "EXECUTE BLOCK AS DECLARE n INTEGER = 0; BEGIN"
  echo "  WHILE (n < 1000) DO BEGIN"
  echo "    INSERT INTO a VALUES (:n, DATEADD(:n MINUTE TO TIMESTAMP '1990-01-01 00:00:00'),"
  echo "      '  Hello World, row ' || :n, 'Blob text of row ' || :n);"
  echo "    IF (n < $inner) THEN INSERT INTO inner_rows VALUES (:n);"
  echo "    IF (n < $legacy_inner) THEN INSERT INTO legacy_rows VALUES (:n);"
  echo "    n = n + 1; END END^"
  echo "SET TERM ;^"
  echo "COMMIT;"
} > "$setup"
udr_from="FROM a CROSS JOIN inner_rows"
legacy_from="FROM a CROSS JOIN legacy_rows"
queries_default=$work/queries-default
queries_abort=$work/queries-abort
: > "$queries_default"
: > "$queries_abort"
while IFS='|' read -r key name args twin floor builtin; do
  udr=$(bench_declaration "$build/sql/declarations_udr.tsv" "$name" "U_$name" | sed 's/^CREATE OR ALTER/CREATE/')
  [ -n "$udr" ] || { echo "no declaration of $name" >&2; exit 1; }
  echo "$udr" >> "$setup"
  printf '%s:udr\tSELECT COUNT(U_%s%s) %s\n' "$key" "$name" "$args" "$udr_from" >> "$queries_default"
  # One twin a declaration: the first function that names it.
  if ! grep -q "^TWIN_$twin:" "$work/twins" 2> /dev/null; then
    echo "$udr" | sed -E "s/^CREATE FUNCTION U_$name /CREATE FUNCTION UF_$twin /; s/'vexal_udr![^']*'/'vexal_bench_udr_floor!$twin'/" >> "$setup"
    echo "TWIN_$twin:$key" >> "$work/twins"
    printf 'floor(%s):udr\tSELECT COUNT(UF_%s%s) %s\n' "$twin" "$twin" "$args" "$udr_from" >> "$queries_default"
  fi
  if [ -n "$builtin" ]; then
    printf '%s:builtin\tSELECT COUNT(%s) %s\n' "$key" "$builtin" "$udr_from" >> "$queries_default"
  fi
  if [ -n "$floor" ]; then
    bench_declaration "$build/sql/declarations.tsv" "$name" "V_$name" >> "$setup"
    bench_declaration "$build/sql/declarations.tsv" "$name" "FL_$name" |
      sed -E "s/ENTRY_POINT '[^']*' MODULE_NAME 'vexal'/ENTRY_POINT '$floor' MODULE_NAME 'vexal_bench_floor'/" >> "$setup"
    # BugcheckAbort = 1 makes legacy calls as cheap as UDR's: the UDR rows.
    for q in "$queries_default:$legacy_from" "$queries_abort:$udr_from"; do
      printf '%s:legacy\tSELECT COUNT(V_%s%s) %s\n' "$key" "$name" "$args" "${q#*:}" >> "${q%%:*}"
      printf 'floor(%s):legacy\tSELECT COUNT(FL_%s%s) %s\n' "$floor" "$name" "$args" "${q#*:}" >> "${q%%:*}"
    done
  fi
done < "$work/cases"
# The UDR floor with BugcheckAbort = 1 too: the setting is for legacy calls.
grep -e "^floor(addday):udr" -e "^addday:builtin" "$queries_default" >> "$queries_abort"
echo "COMMIT;" >> "$setup"

for config in default abort; do
  if [ "$config" = abort ]; then fbs_setup "$work/$config" "$work/udf" "BugcheckAbort = 1"; else fbs_setup "$work/$config" "$work/udf"; fi
  cp "$build/bench/libvexal_bench_udr_floor.so" "$FBS_ROOT/udr/"
  # The UUID state of the server in its own folder, not the machine's /tmp.
  TMP=$FBS_ROOT/tmp fbs_start
  (
    fbs_clients
    db="127.0.0.1/$FBS_PORT:$FBS_WORK/db/bench.fdb"
    fbs_create "$db"
    echo "$config: connections $counts, server $FBS_PID on port $FBS_PORT${FBS_USER:+ as $FBS_USER} ..." >&2
    bench_sql "$setup" "$work/$config.setup.out" "$db"
    eval "q=\$queries_$config"
    "$build/bench/vexal_query_timer" -c "$counts" "$db" "$runs" "$q" > "$work/results-$config.tsv"
  )
  fbs_stop
  if grep ERROR "$work/results-$config.tsv" >&2; then exit 1; fi
done

# ------------------------------------------------------------------ report
# Per label and count: S(N) = N * t(1) / t(N) of the same run, the median of
# the runs, and beside it the ratio to its twin's S(N); the throughput at 1
# connection in million calls a second.
# Which twin each call has: its key and the floor's label prefix.
twins() {
  while IFS='|' read -r key name args twin floor builtin; do
    echo "$key:udr floor($twin)"
    echo "$key:builtin floor($twin)"
    [ -z "$floor" ] || echo "$key:legacy floor($floor)"
  done < "$work/cases"
}
twins > "$work/twin-map"
report_table() { # RESULTS LEGACY_ROWS
  awk -F'\t' -v map="$work/twin-map" -v udr_rows="$((1000 * inner))" -v legacy_rows="$2" '
    BEGIN { while ((getline l < map) > 0) { split(l, f, " "); tw[f[1]] = f[2] } }
    function median(list,   v, m, a, b, x) {
      m = split(list, v, " ")
      for (a = 1; a <= m; ++a) for (b = a + 1; b <= m; ++b) if (v[b] + 0 < v[a] + 0) { x = v[a]; v[a] = v[b]; v[b] = x }
      return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    }
    { t[$1, $2, $3] = $4; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
      if (!($2 in cseen)) { cseen[$2] = 1; count[++nc] = $2 } if ($3 > runs) runs = $3 }
    END {
      head = "| call | front end | calls/s, 1 connection |"; line = "|---|---|---|"
      for (c = 2; c <= nc; ++c) { head = head " S(" count[c] ") |"; line = line "---|" }
      if (nc >= 3) { head = head " S(" count[nc - 1] ") ÷ twin | S(" count[nc] ") ÷ twin |"; line = line "---|---|" }
      print head; print line
      for (k = 1; k <= n; ++k) {
        q = order[k]; split(q, p, ":"); rows = p[2] == "legacy" ? legacy_rows : udr_rows
        one = ""
        for (r = 1; r <= runs; ++r) one = one " " rows / t[q, count[1], r]
        thr[q] = median(one)
        for (c = 2; c <= nc; ++c) {
          l = ""
          for (r = 1; r <= runs; ++r) l = l " " count[c] / count[1] * t[q, count[1], r] / t[q, count[c], r]
          s[q, c] = median(l)
        }
      }
      for (k = 1; k <= n; ++k) {
        q = order[k]; split(q, p, ":")
        twin = (q in tw) ? tw[q] ":" (p[2] == "builtin" ? "udr" : p[2]) : ""
        if (!(twin in thr)) twin = ""
        row = "| `" p[1] "` | " p[2] " | " sprintf("%.2f M", thr[q] / 1e6) " |"
        for (c = 2; c <= nc; ++c) row = row sprintf(" %.2f |", s[q, c])
        if (nc >= 3) row = row (twin != "" ? sprintf(" %.2f | %.2f |", s[q, nc - 1] / s[twin, nc - 1], s[q, nc] / s[twin, nc]) : " | |")
        print row
      }
    }' "$1"
}
{
  echo "Firebird $FB_VERSION server ($(bench_server_name)), over TCP on the loopback address; connections $counts;"
  echo "$((1000 * inner)) calls a connection (legacy calls in the default configuration: $((1000 * legacy_inner))); median of $runs runs."
  echo "Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) CPUs visible (shared), $(uname -sr)."
  echo
  echo "Default configuration:"
  echo
  report_table "$work/results-default.tsv" "$((1000 * legacy_inner))"
  echo
  echo "\`BugcheckAbort = 1\`:"
  echo
  report_table "$work/results-abort.tsv" "$((1000 * inner))"
} > "$work/report.md"
cat "$work/report.md"
[ "$out" = - ] || [ ! -f "$out" ] || bench_splice "$out" connections "$work/report.md"
