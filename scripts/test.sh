#!/bin/sh
# Builds and runs the whole test suite:
#   1. the normal build: unit tests, engine tests (every function declared and
#      called in the embedded engine) and a smoke run of every benchmark;
#   2. the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the unit tests under ThreadSanitizer.
#   scripts/test.sh [--normal]
# --normal runs the first build only. VEXAL_CTEST_EXCLUDE, a regular
# expression, names tests this run leaves out (and says so): the arm64 run
# under qemu-user leaves out what the emulator cannot do. The engine is the one scripts/fbenv.sh
# finds (FB_ROOT or FIREBIRD name another); an engine root of Firebird's own
# layout gets build folders of its own (build-fb5, build-fb5-asan, ...), so
# that builds for several engines live side by side.
set -eu
cd "$(dirname "$0")/.."
only_normal=""
[ "${1:-}" = --normal ] && only_normal=1
scripts/deps.sh
. scripts/fbenv.sh
prefix=build
[ "$FB_LAYOUT" = tarball ] && prefix=build-fb${FB_VERSION%%.*}
export FB_ROOT
jobs=$(nproc)
# The engine keeps its lock and temporary files in the builds' private roots
# (fb_private in fbenv.sh): the system's /tmp/firebird, which a server
# running as user firebird needs, is left as it was, or absent.
# Its contents are compared only where this user may list them: Debian's
# server package makes it firebird:firebird 770.
system_lock_dir() {
  if [ ! -e /tmp/firebird ]; then echo absent; return; fi
  stat -c '%U:%G %a %Y' /tmp/firebird
  if [ -r /tmp/firebird ] && [ -x /tmp/firebird ]; then ls -A /tmp/firebird; else echo "(not readable by $(id -un))"; fi
}
lock_dir_before=$(system_lock_dir)
skipped=0 builds=""
run() {
  dir=$1; shift
  echo "== $dir (Firebird $FB_VERSION in $FB_ROOT)" >&2
  scripts/build.sh "$dir" "$@" || { echo "vexal: the build $dir failed to build" >&2; exit 1; }
  exclude=${VEXAL_CTEST_EXCLUDE:-}
  [ -z "$exclude" ] || echo "vexal: not run here (VEXAL_CTEST_EXCLUDE): $exclude" >&2
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 1500 ${exclude:+-E "$exclude"}) > "$dir/ctest.log" 2>&1 || {
    cat "$dir/ctest.log"
    echo "vexal: tests of the build $dir failed (Firebird $FB_VERSION; log: $dir/ctest.log)" >&2
    exit 1
  }
  cat "$dir/ctest.log"
  # ctest lists the tests it skipped (a test that exits 77, or GTEST_SKIP).
  sed -n '/^The following tests did not run:/,/^$/p' "$dir/ctest.log" |
    sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' > "$dir/skipped.txt"
  n=$(wc -l < "$dir/skipped.txt")
  skipped=$((skipped + n))
  # Why each was skipped: GoogleTest prints the reason on the line after
  # "Skipped", a script its last line (ctest shows a skipped test's output
  # only in its own log).
  [ "$n" -eq 0 ] || awk -v list="$dir/skipped.txt" '
    BEGIN { while ((getline l < list) > 0) skip[l] = 1 }
    /^[0-9]+\/[0-9]+ Test: / { name = $3; out = 0; why = last = ""; next }
    /^Output:$/ { out = 1; next }
    /^<end of output>$/ {
      if (name in skip) print "vexal: skipped " name ": " (why != "" ? why : last)
      out = 0; next
    }
    out && after { why = $0; after = 0 }
    out && /: Skipped$/ { after = 1 }
    out && NF && !/^-+$/ && !/^\[/ { last = $0 }' "$dir/Testing/Temporary/LastTest.log" >&2
  builds="$builds $dir"
}
run "$prefix" -DVEXAL_TESTS=ON -DVEXAL_BENCHMARKS=ON -DVEXAL_SANITIZE=
if [ -z "$only_normal" ]; then
  run "$prefix-asan" -DVEXAL_TESTS=ON -DVEXAL_SANITIZE=address,undefined -DVEXAL_BENCHMARKS=OFF
  run "$prefix-tsan" -DVEXAL_TESTS=ON -DVEXAL_SANITIZE=thread -DVEXAL_BENCHMARKS=OFF
fi
if [ "$(system_lock_dir)" != "$lock_dir_before" ]; then
  echo "vexal: the tests changed the system's /tmp/firebird" >&2
  printf 'before:\n%s\nafter:\n%s\n' "$lock_dir_before" "$(system_lock_dir)" >&2
  exit 1
fi
echo "vexal: /tmp/firebird as before the tests ($(system_lock_dir | head -n 1))" >&2
if [ "$skipped" -eq 0 ]; then
  echo "vexal: all tests passed on Firebird $FB_VERSION ($builds )" >&2
else
  echo "vexal: all tests that ran passed on Firebird $FB_VERSION ($builds ); $skipped skipped (listed above)" >&2
fi
