#!/bin/sh
# The blob functions on text blobs of 1, 10 and 100 MiB (SIZES, in MiB) in
# the embedded engine: the time of one call (median of RUNS) and the peak
# resident memory of the engine's process, one process per function and
# size, against blobsize on the same blob (which reads only the blob's
# record). Prints the table and writes it into docs/performance.md between
# its blob markers.
#
#   bench/bench-blob.sh [BUILD_DIR]
#   RUNS=5 SIZES="1 10 100 1024" bench/bench-blob.sh build
#
# The blobs are lines of 64 bytes, with the word "needle" in the first
# kilobyte, and one as long that ends in blank lines. The engine's page
# cache is kept small (DefaultDbCachePages), so that what a function holds
# shows beside blobsize instead of the cache filling as the blob is read. WORK (default BUILD_DIR/bench-blob) is the
# scratch folder; OUT (default docs/performance.md) the report, or "-" for
# none; NO_BUILD=1 skips building the targets. The test suite runs it on a
# small size that way.
set -eu
. "$(dirname "$0")/bench-lib.sh"
bench_init bench-blob 5 "$@"
sizes=${SIZES:-1 10 100}

root=$work/root
bench_embedded_root "$root" "DefaultDbCachePages = 256"

# A blob of s MiB: the first kilobyte, then s times 1 MiB of lines (a line
# doubled 14 times). The pieces of 1, 2, 4, ... MiB are made by doubling,
# and each size is the concatenation of the pieces of its binary digits, so
# that building grows with the blob (concatenating 1 MiB at a time grows
# with its square). Beside it, in column w, the first kilobyte followed by
# s MiB of blank lines of two kinds ("\r\n \n" repeated): white space that
# changes kind at every byte, at the end of the text.
db=$work/blob.fdb
line='lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do'
head="'$line' || ASCII_CHAR(10)"
i=0
while [ $i -lt 7 ]; do head="$head || '$line' || ASCII_CHAR(10)"; i=$((i + 1)); done
head="$head || 'a needle in the first kilobyte' || ASCII_CHAR(10)"
bits=1 max=0
for s in $sizes; do [ "$s" -le "$max" ] || max=$s; done
while [ $((1 << bits)) -le "$max" ]; do bits=$((bits + 1)); done
{
  echo "SET BAIL ON;"
  echo "CREATE DATABASE '$db' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;"
  echo "CREATE TABLE t (mib INTEGER, b BLOB SUB_TYPE TEXT, c BLOB SUB_TYPE TEXT, w BLOB SUB_TYPE TEXT);"
  echo "COMMIT;"
  echo "SET TERM ^;"
  printf 'EXECUTE BLOCK AS DECLARE b BLOB SUB_TYPE TEXT; DECLARE w BLOB SUB_TYPE TEXT; DECLARE i INTEGER = 0;'
  k=0
  while [ $k -lt $bits ]; do printf ' DECLARE p%s BLOB SUB_TYPE TEXT; DECLARE q%s BLOB SUB_TYPE TEXT;' $k $k; k=$((k + 1)); done
  echo " BEGIN"
  echo "  p0 = '$line' || ASCII_CHAR(10);"
  echo "  WHILE (i < 14) DO BEGIN p0 = p0 || p0; i = i + 1; END"
  echo "  q0 = ASCII_CHAR(13) || ASCII_CHAR(10) || ' ' || ASCII_CHAR(10); i = 0;"
  echo "  WHILE (i < 18) DO BEGIN q0 = q0 || q0; i = i + 1; END"
  k=1
  while [ $k -lt $bits ]; do
    echo "  p$k = p$((k - 1)) || p$((k - 1)); q$k = q$((k - 1)) || q$((k - 1));"
    k=$((k + 1))
  done
  for s in $sizes; do
    echo "  b = $head; w = b;"
    k=0
    while [ $k -lt $bits ]; do
      [ $(((s >> k) & 1)) -eq 0 ] || echo "  b = b || p$k; w = w || q$k;"
      k=$((k + 1))
    done
    echo "  INSERT INTO t VALUES ($s, :b, :b, :w);"
  done
  echo "END^"
  echo "SET TERM ;^"
  for f in BLOBSIZE BLOBMAXSEGMENTLENGTH BLOBSEGMENTCOUNT BLOBASPCHAR BLOBMID R_BLOBMID BLOBLEFT BLOBRIGHT \
    BLOBLINE BLOBLINECOUNT BLOBWORDCOUNT BLOBSUBSTR B_STRPOS B_TEXTPOS EXCELBLOB BLOBCOMPARE B_STRCMP \
    BLOBCAT BLOBCATSTR BLOBREPLACESTRING; do
    bench_declaration "$build/sql/declarations.tsv" $f
  done
  echo "COMMIT;"
} > "$work/setup.sql"
bench_sql "$work/setup.sql" "$work/setup.out"

# label, e (a call whose cost does not grow with the blob) or w (one that
# reads it all), and an integer expression over the row's blobs b and c
# (equal copies) and w (the blob that ends in white space).
cat > "$work/calls" <<'CALLS'
blobsize	e	blobsize(b)
blobmaxsegmentlength	e	blobmaxsegmentlength(b)
blobsegmentcount	e	blobsegmentcount(b)
blobaspchar	e	CHAR_LENGTH(blobaspchar(b))
blobleft(b, 100)	e	CHAR_LENGTH(blobleft(b, 100))
blobright(b, 100)	w	CHAR_LENGTH(blobright(b, 100))
blobmid(b, 500000, 100)	e	CHAR_LENGTH(blobmid(b, 500000, 100))
r_blobmid(b, 500001, 100)	e	CHAR_LENGTH(r_blobmid(b, 500001, 100))
blobline(b, 3)	e	CHAR_LENGTH(blobline(b, 3))
blobline (beyond the last)	w	CHAR_LENGTH(blobline(b, 2000000000))
bloblinecount	w	bloblinecount(b)
blobwordcount	w	blobwordcount(b)
blobsubstr (match at 514)	e	blobsubstr(b, 'needle')
blobsubstr (absent)	w	blobsubstr(b, 'absent')
b_strpos (absent)	w	b_strpos('absent', b)
b_textpos (match at 514)	e	b_textpos('NEEDLE', b)
b_textpos (absent)	w	b_textpos('ABSENT', b)
excelblob	e	CHAR_LENGTH(excelblob(b))
blobcompare (equal)	w	blobcompare(b, c)
b_strcmp (equal)	w	b_strcmp(b, c)
blobcat	w	blobsize(blobcat(b, c))
blobcatstr	w	blobsize(blobcatstr(b, 'x'))
blobreplacestring (every ipsum)	w	blobsize(blobreplacestring(b, 'ipsum', 'IPSUM', 1, 0))
blobreplacestring (no case)	w	blobsize(blobreplacestring(b, 'IPSUM', 'x', 1, 1))
blobreplacestring (white space at the end)	w	blobsize(blobreplacestring(w, 'ipsum', 'IPSUM', 1, 0))
CALLS

# Runs a command with its output in OUT and writes its peak resident memory
# in KiB into RSS: by /usr/bin/time where it is installed, else by python3.
peak_rss() { # RSS OUT COMMAND...
  rss=$1 o=$2; shift 2
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$rss" "$@" > "$o"
  else
    python3 -c 'import resource, subprocess, sys
with open(sys.argv[2], "w") as o: rc = subprocess.run(sys.argv[3:], stdout=o).returncode
open(sys.argv[1], "w").write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(rc)' "$rss" "$o" "$@"
  fi
}

# Median of the numbers on stdin.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

results=$work/results.tsv
: > "$results"
for s in $sizes; do
  n=0
  while IFS='	' read -r label kind expr; do
    n=$((n + 1))
    q=$work/q-$s-$n
    # A query calls the function REPS times (one row each), so that calls of
    # a tenth of a millisecond are timed too: 100 for calls that do not grow
    # with the blob, 10 below 10 MiB for the others, else once.
    if [ "$kind" = e ]; then reps=100; elif [ "$s" -lt 10 ]; then reps=10; else reps=1; fi
    printf '%s\tWITH RECURSIVE r (i) AS (SELECT 1 FROM rdb$database UNION ALL SELECT i + 1 FROM r WHERE i < %s) SELECT SUM(%s) FROM t CROSS JOIN r WHERE mib = %s\n' \
      "$label" "$reps" "$expr" "$s" > "$q"
    # One process per call and size, so that its peak is its own.
    peak_rss "$q.rss" "$q.out" "$build/bench/vexal_query_timer" "$db" "$runs" "$q"
    if grep -q ERROR "$q.out"; then
      grep ERROR "$q.out" >&2
      exit 1
    fi
    t=$(cut -f3 "$q.out" | median | awk -v r="$reps" '{ print $1 / r }')
    printf '%s\t%s\t%s\t%s\n' "$s" "$label" "$t" "$(tail -n 1 "$q.rss")" >> "$results"
  done < "$work/calls"
done

report=$work/report.md
awk -F '\t' -v runs="$runs" -v sizes="$sizes" '
  { key = $1 SUBSEP $2; t[key] = $3; rss[key] = $4; if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } }
  END {
    k = split(sizes, mib, " ")
    print ""
    printf "One call per query, median of %d runs; peak RSS of the engine process, and its excess over `blobsize` on the same blob:\n\n", runs
    printf "| call |"; for (i = 1; i <= k; i++) printf " %s MiB: time | RSS | over `blobsize` |", mib[i]; print ""
    printf "|---|"; for (i = 1; i <= k; i++) printf "---:|---:|---:|"; print ""
    for (j = 1; j <= n; j++) {
      printf "| `%s` |", order[j]
      for (i = 1; i <= k; i++) {
        key = mib[i] SUBSEP order[j]; base = rss[mib[i] SUBSEP "blobsize"]
        printf " %.3f ms | %.1f MiB | %+.1f MiB |", t[key] * 1000, rss[key] / 1024, (rss[key] - base) / 1024
      }
      print ""
    }
    print ""
    for (i = 1; i <= k; i++) {
      left = t[mib[i] SUBSEP "blobleft(b, 100)"]
      printf "At %s MiB: `blobline(b, 3)` %.2f and `blobsubstr` with its match at 514 %.2f times `blobleft(b, 100)`.\n", \
        mib[i], t[mib[i] SUBSEP "blobline(b, 3)"] / left, t[mib[i] SUBSEP "blobsubstr (match at 514)"] / left
    }
    print ""
  }' "$results" > "$report"
cat "$report"

[ "$out" = - ] || bench_splice "$out" blob "$report"
