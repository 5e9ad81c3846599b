# bench-lib.sh: what the engine and server benchmarks share. Source it from
# a benchmark script with the script's name and its default number of runs:
#   . "$(dirname "$0")/bench-lib.sh"; bench_init bench-zone 9 "$@"
# bench_init sets src (the source tree), build (BUILD_DIR, default build),
# runs (RUNS), rows (ROWS, default 1000000), work (WORK, default
# BUILD_DIR/NAME) and out (OUT, default docs/performance.md).

bench_init() { # NAME DEFAULT_RUNS [BUILD_DIR]
  src=$(cd "$(dirname "$0")/.." && pwd)
  build=$(cd "${3:-$src/build}" && pwd)
  runs=${RUNS:-$2}
  rows=${ROWS:-1000000}
  work=${WORK:-$build/$1}
  out=${OUT:-$src/docs/performance.md}
}

# The declaration of the function with registry name NAME (upper case), from
# a declarations file the build writes (sql/declarations.tsv for the legacy
# front end, sql/declarations_udr.tsv for UDR), as a statement; declared as
# NEW instead of its own SQL name when NEW is given.
bench_declaration() { # TSV NAME [NEW]
  awk -F'\t' -v n="$2" -v new="${3:-}" '$1 == n {
    d = $3; if (new == "") new = $2
    at = index(d, $2); print substr(d, 1, at - 1) new substr(d, at + length($2)) ";" }' "$1"
}

# The server program as a report names it: Debian's path, or the program
# of a release tree without the folder it was unpacked in (a path of one
# machine only).
bench_server_name() {
  if [ "${FB_LAYOUT:-}" = tarball ]; then echo "a release tree's bin/$(basename "$FB_SERVER")"; else echo "$FB_SERVER"; fi
}

# Runs the isql script SQL (on DATABASE, when the script does not create
# one); its output goes to OUT, shown when it fails, which ends the
# benchmark.
bench_sql() { # SQL OUT [DATABASE]
  "$FB_ISQL" -q -ch UTF8 -i "$1" ${3:+"$3"} > "$2" 2>&1 || { cat "$2" >&2; exit 1; }
}

# Replaces what lies between the lines of FILE that begin with
# "<!-- MARKER:begin" and "<!-- MARKER:end" (both kept) by the lines of
# REPORT. A file without the markers is left as it is.
bench_splice() { # FILE MARKER REPORT
  grep -q "^<!-- $2:begin" "$1" || return 0
  awk -v report="$3" -v b="<!-- $2:begin" -v e="<!-- $2:end" '
    index($0, b) == 1 { print; while ((getline line < report) > 0) print line; skip = 1; next }
    index($0, e) == 1 { skip = 0 }
    !skip { print }' "$1" > "$1.new"
  cat "$1.new" > "$1" && rm -f "$1.new"
}

# What a benchmark in the embedded engine starts with: its targets built
# (unless NO_BUILD is set), an empty work folder, the installed Firebird
# found (fbenv.sh) and a private root ROOT with BugcheckAbort = 1 and the
# further firebird.conf lines given, which the engine then uses.
bench_embedded_root() { # ROOT [CONF_LINE...]
  [ -n "${NO_BUILD:-}" ] || cmake --build "$build" -j2 --target vexal vexal_generated vexal_query_timer >/dev/null
  rm -rf "$work"
  mkdir -p "$work"
  . "$src/scripts/fbenv.sh"
  sh "$src/scripts/make-fbroot.sh" "$1" "$build"
  bench__root=$1
  shift
  { echo "BugcheckAbort = 1"; for bench__line in "$@"; do echo "$bench__line"; done; } >> "$bench__root/firebird.conf"
  fb_private "$bench__root"
}
