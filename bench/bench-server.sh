#!/bin/sh
# The server benchmark: what one function call per row costs in a real
# Firebird server process (the distribution's server program, SuperServer),
# queried over TCP on the loopback address, as users run it. Over a table of
# 1,000,000 rows, each function is timed through the legacy front end, UDR
# with the generated declarations (texts VARCHAR(32765)), UDR with texts of
# at most 255 characters (vexal-db --udr --text-length 255), and the
# engine's built-in equivalent; per call = (query - scan) / rows, the median
# over the runs. Two configurations, each in a server of its own: the
# default, and BugcheckAbort = 1. The table goes into docs/performance.md,
# between its server markers: "server" for Debian's engine, "server-fb5"
# (and so on) for a build against an engine tree of Firebird's own layout.
# Each figure is given as measured and as a ratio to the built-in measured
# in the same run, which is what compares across machines. The same server
# with several connections calling at once: bench/bench-connections.sh.
#
#   bench/bench-server.sh [BUILD_DIR]
#   RUNS=3 ROWS=1000000 bench/bench-server.sh build
#   FB_ROOT=/opt/firebird bench/bench-server.sh build-fb5
#
# WORK (default BUILD_DIR/bench-server) is the scratch folder, OUT (default
# docs/performance.md) the report, NO_BUILD=1 skips building the targets and
# REPORT_ONLY=1 writes the report again from the results in WORK. Takes
# about 7 minutes.
set -eu
. "$(dirname "$0")/bench-lib.sh"
bench_init bench-server 3 "$@"
# The build's own engine (the one it was configured with).
FB_ROOT=$(sed -n 's/^FB_ROOT:PATH=//p' "$build/CMakeCache.txt")
. "$src/scripts/fbenv.sh"
marker=server
[ "$FB_LAYOUT" = tarball ] && marker=server-fb${FB_VERSION%%.*}
FBS_SCRIPTS=$src/scripts
. "$src/scripts/fbserver.sh"

[ -n "$FB_SERVER" ] || { echo "bench-server.sh: no Firebird server program (Debian package firebird$FB_VERSION-server)" >&2; exit 77; }
[ -n "${NO_BUILD:-}" ] ||
  cmake --build "$build" -j2 --target vexal vexal_udr vexal_generated vexal_query_timer > /dev/null
[ -n "${REPORT_ONLY:-}" ] || rm -rf "$work"
mkdir -p "$work"
trap 'fbs_stop' EXIT
trap 'exit 1' INT TERM

# ------------------------------------------------------------------- cases
# key | registry name | arguments | built-in equivalent
# Columns: i INTEGER, d DOUBLE PRECISION, ts TIMESTAMP, s VARCHAR(40).
cat > "$work/cases" <<'EOF'
addday|ADDDAY|(ts, 1)|DATEADD(1 DAY TO ts)
f_bin_and|F_BIN_AND|(i, 255)|BIN_AND(i, 255)
f_sqrt|F_SQRT|(d)|SQRT(d)
"LOWER"|LOWER|(s)|LOWER(s)
padleft|PADLEFT|(s, '*', 50)|LPAD(s, 50, '*')
EOF

setup=$work/setup.sql
queries=$work/queries
{
  echo "SET BAIL ON;"
  echo "CREATE TABLE t (i INTEGER, d DOUBLE PRECISION, ts TIMESTAMP, s VARCHAR(40));"
  echo "COMMIT;"
  echo "SET TERM ^;"
  echo "EXECUTE BLOCK AS DECLARE n INTEGER = 0; BEGIN"
  echo "  WHILE (n < $rows) DO BEGIN"
  echo "    INSERT INTO t VALUES (:n, :n * 1.2345e0 + 0.5e0,"
  echo "      DATEADD(MOD(:n, 5000000) MINUTE TO TIMESTAMP '1990-01-01 00:00:00'), '  Hello World, row ' || :n);"
  echo "    n = n + 1; END END^"
  echo "SET TERM ;^"
  echo "COMMIT;"
} > "$setup"
printf 'scan\tSELECT COUNT(i) FROM t\n' > "$queries"
while IFS='|' read -r key name args builtin; do
  # Library names get a prefix: unprefixed, a declared name would hide the
  # built-in it is compared with.
  bench_declaration "$build/sql/declarations.tsv" "$name" "V_$name" >> "$setup"
  bench_declaration "$build/sql/declarations_udr.tsv" "$name" "U_$name" | sed 's/^CREATE OR ALTER/CREATE/' >> "$setup"
  printf '%s:builtin\tSELECT COUNT(%s) FROM t\n' "$key" "$builtin" >> "$queries"
  printf '%s:legacy\tSELECT COUNT(V_%s%s) FROM t\n' "$key" "$name" "$args" >> "$queries"
  printf '%s:udr\tSELECT COUNT(U_%s%s) FROM t\n' "$key" "$name" "$args" >> "$queries"
  short=$(bench_declaration "$build/sql/declarations_udr.tsv" "$name" "S_$name" | sed 's/^CREATE OR ALTER/CREATE/')
  case $short in
    *"VARCHAR(32765)"*)
      echo "$short" | sed 's/VARCHAR(32765)/VARCHAR(255)/g' >> "$setup"
      printf '%s:udr255\tSELECT COUNT(S_%s%s) FROM t\n' "$key" "$name" "$args" >> "$queries" ;;
  esac
done < "$work/cases"
echo "COMMIT;" >> "$setup"

for config in default abort; do
  [ -z "${REPORT_ONLY:-}" ] || break
  if [ "$config" = abort ]; then fbs_setup "$work/$config" "$build" "BugcheckAbort = 1"; else fbs_setup "$work/$config" "$build"; fi
  fbs_start
  (
    fbs_clients
    db="127.0.0.1/$FBS_PORT:$FBS_WORK/db/bench.fdb"
    fbs_create "$db"
    echo "$config: $rows rows, server $FBS_PID on port $FBS_PORT${FBS_USER:+ as $FBS_USER} ..." >&2
    bench_sql "$setup" "$work/$config.setup.out" "$db"
    "$build/bench/vexal_query_timer" "$db" "$runs" "$queries" > "$work/results-$config.tsv"
  )
  fbs_stop
  if grep ERROR "$work/results-$config.tsv" >&2; then exit 1; fi
done

# ------------------------------------------------------------------ report
# Per call in µs: (query - scan of the same run) / rows, the median of the runs.
per_call() { # RESULTS
  awk -F'\t' -v rows="$rows" '
    $1 == "scan" { scan[$2] = $3; next }
    { t[$1, $2] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } ; if ($2 > runs) runs = $2 }
    END {
      for (k = 1; k <= n; ++k) {
        q = order[k]; m = 0
        for (r = 1; r <= runs; ++r) v[++m] = (t[q, r] - scan[r]) / rows * 1e6
        for (a = 1; a <= m; ++a) for (b = a + 1; b <= m; ++b) if (v[b] < v[a]) { x = v[a]; v[a] = v[b]; v[b] = x }
        med = m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
        print q "\t" med
      }
      for (r = 1; r <= runs; ++r) s += scan[r]
      print "scan\t" s / runs
    }' "$1"
}
per_call "$work/results-default.tsv" > "$work/default.tsv"
per_call "$work/results-abort.tsv" > "$work/abort.tsv"
table() { # PER_CALL_FILE
  awk -F'\t' '
    { split($1, p, ":"); if (p[1] == "scan") { scan = $2; next }
      v[p[1], p[2]] = $2; if (!(p[1] in seen)) { seen[p[1]] = 1; order[++n] = p[1] } }
    function f(x) { return x == "" ? "" : sprintf("%.2f µs", x) }
    function r(x, b) { return x == "" || b <= 0 ? "" : sprintf(" (%.1f×)", x / b) }
    END {
      print "| call | built-in | legacy (× built-in) | UDR (× built-in) | UDR, `--text-length 255` (× built-in) |"
      print "|---|---|---|---|---|"
      for (k = 1; k <= n; ++k) {
        c = order[k]; b = v[c, "builtin"]
        print "| `" c "` | " f(b) " | " f(v[c, "legacy"]) r(v[c, "legacy"], b) " | " f(v[c, "udr"]) r(v[c, "udr"], b) \
              " | " f(v[c, "udr255"]) r(v[c, "udr255"], b) " |"
      }
      printf "\nThe scan alone (`SELECT COUNT(i) FROM t`): %.3f s.", scan
      for (k = 1; k <= n; ++k)
        if (v[order[k], "udr255"] != "" && v["addday", "udr"] > 0)
          printf " %s through UDR at 255 characters: %.2f times `addday` through UDR.", "`" order[k] "`", v[order[k], "udr255"] / v["addday", "udr"]
      printf "\n"
    }' "$1"
}
{
  echo "Firebird $FB_VERSION server ($(bench_server_name)), over TCP on the loopback address;"
  echo "$rows rows, per call = (query - scan) / rows, median of $runs runs."
  echo "Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) CPUs visible (shared), $(uname -sr)."
  echo
  echo "Default configuration:"
  echo
  table "$work/default.tsv"
  echo
  echo "\`BugcheckAbort = 1\`:"
  echo
  table "$work/abort.tsv"
} > "$work/report.md"
cat "$work/report.md"
[ ! -f "$out" ] || bench_splice "$out" "$marker" "$work/report.md"
