#!/bin/sh
# The engine benchmark: what one function call per row costs in the embedded
# Firebird engine, over a table of 1,000,000 rows, side by side with
#   - the call floor of the same signature (bench/engine/floor.cpp: the
#     cheapest external function with the same declaration),
#   - the engine's built-in equivalent,
#   - the equivalent in Firebird's own bundled UDF libraries (ib_udf, fbudf),
#     where the engine still ships them (Firebird 4 no longer does),
#   - the same function through the UDR front end, and beside it the UDR
#     call floor (bench/engine/udr_floor.cpp: the cheapest UDR with the same
#     declaration), also with its texts declared VARCHAR(255) as
#     vexal-db --text-length 255 declares them, in time and, where valgrind
#     is installed, in instructions per call (callgrind over CG_ROWS rows,
#     default 20000; CALLGRIND=0 skips it),
# in the default configuration and with BugcheckAbort = 1, each in a private
# Firebird root of its own. Several interleaved runs; medians and ratios go
# into docs/performance.md (between its engine markers) and the chart
# docs/performance-engine.svg.
#
#   bench/bench-engine.sh [BUILD_DIR]
#   RUNS=9 DEFAULT_RUNS=3 ROWS=1000000 bench/bench-engine.sh build
#
# WORK (default BUILD_DIR/bench-engine) is the scratch folder, OUT (default
# docs/) where the report goes, and NO_BUILD=1 skips building the targets:
# the test suite runs the whole command on a few rows that way.
#
# The legacy calls in the default configuration cost about 10 s each per
# million rows (the engine's signal handling around every call), so that
# configuration measures a small set of cheap functions; the whole command
# takes about 35 minutes.
set -eu
. "$(dirname "$0")/bench-lib.sh"
bench_init bench-engine 9 "$@"
default_runs=${DEFAULT_RUNS:-3}
out=${OUT:-$src/docs}  # a folder: the report and its chart
. "$src/scripts/fbenv.sh"
udf_sys=$FB_UDF_DIR

[ -n "${NO_BUILD:-}" ] ||
  cmake --build "$build" -j2 --target vexal vexal_udr vexal_generated vexal_bench_floor vexal_bench_udr_floor \
    vexal_query_timer >/dev/null
rm -rf "$work"
mkdir -p "$work" "$out"
: > "$work/udr-entries"

# ------------------------------------------------------------ the two roots
for config in default abort; do
  root=$work/root-$config
  sh "$src/scripts/make-fbroot.sh" "$root" "$build"
  # UDFs from the library's folder, the floor module's and Firebird's own.
  sed -i "s|^UdfAccess = .*|UdfAccess = Restrict $build;$build/bench;$udf_sys|" "$root/firebird.conf"
  [ "$config" = abort ] && echo "BugcheckAbort = 1" >> "$root/firebird.conf"
  cp "$build/bench/libvexal_bench_udr_floor.so" "$root/udr/"
done

# ------------------------------------------------------------------- cases
# case | library function (SQL name) | call | floor entry | built-in | peer declaration | peer call
# Arguments: i INTEGER, d DOUBLE PRECISION, ts TIMESTAMP, s VARCHAR(40), b BLOB.
# A `*` in the first column marks the cheap functions also measured in the
# default configuration.
cat > "$work/cases" <<'EOF'
*bin_and|f_bin_and|F(i, 255)|floor_ii_i|BIN_AND(i, 255)|ib_udf:bin_and|P(i, 255)
modulo|modulo|F(i, 7)|floor_ii_i|MOD(i, 7)|ib_udf:mod|P(i, 7)
*sqrt|f_sqrt|F(d)|floor_d_d|SQRT(d)|ib_udf:sqrt|P(d)
cos_rad|cos_rad|F(d)|floor_d_d|COS(d)|ib_udf:cos|P(d)
round|zahlrunden|F(d, 2)|floor_di_d|ROUND(d, 2)||
*addday|addday|F(ts, 1)|floor_ti_t|DATEADD(1 DAY TO ts)|fbudf:addDay|P(ts, 1)
addmonth|addmonth|F(ts, 1)|floor_ti_t|DATEADD(1 MONTH TO ts)|fbudf:addMonth|P(ts, 1)
weekofyear|weekofyear|F(ts)|floor_t_i|EXTRACT(WEEK FROM ts)||
isleapyear|isleapyear|F(ts)|floor_t_i||fbudf:isLeapYear|P(ts)
upper|upper|F(s)|floor_s_s|UPPER(s)||
*lower|lower|F(s)|floor_s_s|LOWER(s)|ib_udf:lower|P(s)
ltrim|ltrim|F(s)|floor_s_s|TRIM(LEADING FROM s)|ib_udf:ltrim|P(s)
padleft|padleft|F(s, '*', 40)|floor_ssi_s|LPAD(s, 40, '*')|ib_udf:lpad|P(s, 40, '*')
replace|replace|F(s, 'o', '0')|floor_sss_s|REPLACE(s, 'o', '0')||
substr|substr|F(s, 'row')|floor_ss_i|POSITION('row' IN s) - 1||
inttohex|inttohex|F(i, 8)|floor_ii_s8|||
crosssum|crosssum|F(i)|floor_i_i|||
invl|invl|F(i, 0)|floor_ii_i|COALESCE(i, 0)|fbudf:invl|P(i, 0)
encryptmd5|encryptmd5|F(s)|floor_s_s32|||
uuid4|uuid4|F()|floor_0_s36|UUID_TO_CHAR(GEN_UUID())||
blobsize|blobsize|F(b)|floor_b_i|OCTET_LENGTH(b)||
EOF

# The cases measured against the UDR floor too; those with texts also at
# VARCHAR(255) (as the case name with "@255").
udr_floor_cases=" bin_and addday cos_rad lower ltrim encryptmd5 blobsize "
udr_short_cases=" lower ltrim encryptmd5 "

# The statement of a script that declares NAME (to its ';'), found without
# regard to case; the name may be quoted.
statement() { # FILE KEYWORDS NAME
  awk -v kw="$2" -v name="$3" '
    BEGIN { kw = toupper(kw); name = toupper(name) }
    !on {
      u = toupper($0); gsub(/"/, "", u)
      if (index(u, kw " " name " ") == 1 || index(u, kw " " name "(") == 1 || u == kw " " name) on = 1
    }
    on { line = $0; cut = index(line, ";"); if (cut) line = substr(line, 1, cut); print line; if (cut) exit }
  ' "$1"
}
# Renames the function a statement declares (the name after its keywords).
rename() { # KEYWORDS NEW
  sed -E "1s/^($1) +(\"[^\"]+\"|[A-Za-z0-9_]+)/\\1 $2/I"
}

# --------------------------------------------------------------- database
db=$work/bench.fdb
setup=$work/setup.sql
queries_default=$work/queries-default
queries_abort=$work/queries-abort
{
  echo "SET BAIL ON;"
  echo "CREATE DATABASE '$db' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;"
  echo "CREATE TABLE t (i INTEGER, d DOUBLE PRECISION, ts TIMESTAMP, s VARCHAR(40), b BLOB SUB_TYPE TEXT);"
  echo "COMMIT;"
  echo "SET TERM ^;"
  echo "EXECUTE BLOCK AS DECLARE n INTEGER = 0; BEGIN"
  echo "  WHILE (n < $rows) DO BEGIN"
  echo "    INSERT INTO t VALUES (:n, :n * 1.2345e0 + 0.5e0,"
  echo "      DATEADD(MOD(:n, 5000000) MINUTE TO TIMESTAMP '1990-01-01 00:00:00'),"
  echo "      '  Hello World, row ' || :n, 'Blob text of row ' || :n);"
  echo "    n = n + 1; END END^"
  echo "SET TERM ;^"
  echo "COMMIT;"
} > "$setup"
: > "$queries_default"
: > "$queries_abort"
scan="SELECT COUNT(i) FROM t"
printf 'scan\t%s\n' "$scan" >> "$queries_abort"
printf 'scan\t%s\n' "$scan" >> "$queries_default"
while IFS='|' read -r key fn call floor builtin peer peer_call; do
  cheap=0
  case $key in \**) cheap=1; key=${key#\*} ;; esac
  up=$(echo "$fn" | tr a-z A-Z)
  legacy=$(statement "$build/sql/declare.sql" "DECLARE EXTERNAL FUNCTION" "$fn")
  udr=$(statement "$build/sql/declare_udr.sql" "CREATE FUNCTION" "$fn")
  [ -n "$legacy" ] && [ -n "$udr" ] || { echo "no declaration of $fn" >&2; exit 1; }
  # Library names get a prefix: unprefixed, a declared name (replace, lower)
  # would hide the built-in it is compared with.
  echo "$legacy" | rename "DECLARE EXTERNAL FUNCTION" "V_$up" >> "$setup"
  echo "$udr" | rename "CREATE FUNCTION" "U_$up" >> "$setup"
  echo "$legacy" | rename "DECLARE EXTERNAL FUNCTION" "FLOOR_$up" \
    | sed -E "s/ENTRY_POINT '[^']*' MODULE_NAME 'vexal'/ENTRY_POINT '$floor' MODULE_NAME 'vexal_bench_floor'/" >> "$setup"
  args=$(echo "$call" | sed 's/^F//')
  lines="$key:vexal	SELECT COUNT(V_$up$args) FROM t
$key:floor	SELECT COUNT(FLOOR_$up$args) FROM t
$key:udr	SELECT COUNT(U_$up$args) FROM t"
  case $udr_floor_cases in *" $key "*)
    printf '%s\t%s\n%s@255\t%s\n' "$key" "$fn" "$key" "$fn" >> "$work/udr-entries"
    to_floor="s/'vexal_udr!([^']*)'/'vexal_bench_udr_floor!\\1'/"
    echo "$udr" | rename "CREATE FUNCTION" "UF_$up" | sed -E "$to_floor" >> "$setup"
    lines="$lines
$key:udrfloor	SELECT COUNT(UF_$up$args) FROM t"
    case $udr_short_cases in *" $key "*)
      short="s/VARCHAR\(32765\)/VARCHAR(255)/g"
      echo "$udr" | rename "CREATE FUNCTION" "U255_$up" | sed -E "$short" >> "$setup"
      echo "$udr" | rename "CREATE FUNCTION" "UF255_$up" | sed -E "$short; $to_floor" >> "$setup"
      lines="$lines
$key@255:udr	SELECT COUNT(U255_$up$args) FROM t
$key@255:udrfloor	SELECT COUNT(UF255_$up$args) FROM t" ;;
    esac ;;
  esac
  [ -n "$builtin" ] && lines="$lines
$key:builtin	SELECT COUNT($builtin) FROM t"
  lib=${peer%%:*} pfn=${peer#*:}
  if [ -n "$peer" ] && [ -f "$udf_sys/$lib.sql" ]; then
    pup=$(echo "P_${lib}_$pfn" | tr a-z A-Z)
    # Declared as the library's own bundled script declares it (some of its
    # declarations are commented out there: the engine has built-ins now).
    statement "$udf_sys/$lib.sql" "DECLARE EXTERNAL FUNCTION" "$pfn" | rename "DECLARE EXTERNAL FUNCTION" "$pup" >> "$setup"
    pargs=$(echo "$peer_call" | sed 's/^P//')
    lines="$lines
$key:peer	SELECT COUNT($pup$pargs) FROM t"
  fi
  echo "$lines" >> "$queries_abort"
  [ $cheap = 1 ] && echo "$lines" >> "$queries_default"
done < "$work/cases"
cg_rows=${CG_ROWS:-20000}
[ "$cg_rows" -le "$rows" ] || cg_rows=$rows
{
  echo "CREATE TABLE tc (i INTEGER, d DOUBLE PRECISION, ts TIMESTAMP, s VARCHAR(40), b BLOB SUB_TYPE TEXT);"
  echo "INSERT INTO tc SELECT FIRST $cg_rows i, d, ts, s, b FROM t;"
  echo "COMMIT;"
} >> "$setup"
echo "COMMIT;" >> "$setup"

echo "Creating $rows rows in $db ..."
(fb_private "$work/root-default"; bench_sql "$setup" "$work/setup.out")

# ------------------------------------------------------------------- runs
timer=$build/bench/vexal_query_timer
echo "BugcheckAbort = 1: $runs runs ..."
(fb_private "$work/root-abort"; "$timer" "$db" "$runs" "$queries_abort") > "$work/results-abort.tsv"
echo "Default configuration: $default_runs runs ..."
(fb_private "$work/root-default"; "$timer" "$db" "$default_runs" "$queries_default") > "$work/results-default.tsv"
if grep -q ERROR "$work"/results-*.tsv; then
  grep ERROR "$work"/results-*.tsv >&2
  exit 1
fi

# ----------------------------------------------------- instructions per call
# The UDR queries and their floors once each under callgrind, on the table
# of cg_rows rows, counting only the query's execution (the timer's
# execute_query): "label<TAB>instructions" in instructions.tsv, the scan of
# that table first; for vexal's UDR a third column, the instructions of the
# library's entry point itself (inclusive: its own work and result buffer).
: > "$work/instructions.tsv"
if [ "${CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null 2>&1; then
  echo "Instructions per call (callgrind, $cg_rows rows) ..."
  { printf 'scan\tSELECT COUNT(i) FROM tc\n'
    awk -F'\t' '{ split($1, p, ":"); kind[NR] = p[2]; key[NR] = p[1]; line[NR] = $0; if (p[2] == "udrfloor") floored[p[1]] = 1 }
      END { for (n = 1; n <= NR; n++) if (key[n] in floored && (kind[n] == "udr" || kind[n] == "udrfloor")) print line[n] }' \
      "$queries_abort"
  } | sed 's/ FROM t$/ FROM tc/' > "$work/queries-instructions"
  while IFS='	' read -r label sql; do
    printf '%s\t%s\n' "$label" "$sql" > "$work/query-one"
    (fb_private "$work/root-abort"
     valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" --collect-atstart=no \
       '--toggle-collect=*execute_query*' "$timer" "$db" 1 "$work/query-one") > "$work/callgrind.log" 2>&1 || {
      cat "$work/callgrind.log" >&2
      exit 1
    }
    total=$(sed -n 's/^totals: *//p' "$work/callgrind.out")
    own=""
    case $label in *:udr)
      fn=$(awk -F'\t' -v k="${label%:udr}" '$1 == k { print $2; exit }' "$work/udr-entries")
      # From outside the source tree: inside it, callgrind_annotate gives a
      # function's own lines instead of its inclusive cost.
      own=$(cd / && callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.out" 2>/dev/null |
        awk -v fn="$fn" 'index($0, ":" fn " [") && /libvexal_udr/ { gsub(",", "", $1); print $1; exit }') ;;
    esac
    printf '%s\t%s\t%s\n' "$label" "$total" "$own" >> "$work/instructions.tsv"
  done < "$work/queries-instructions"
  rm -f "$work/callgrind.out"
fi

python3 "$src/bench/bench-engine-report.py" "$work" "$out/performance.md" "$out/performance-engine.svg" "$rows" "$cg_rows"
