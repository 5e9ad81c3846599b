#!/bin/sh
# Builds and runs the whole test suite:
#   1. the normal build: unit tests, engine tests (every function declared and
#      called in the embedded engine) and a smoke run of every benchmark;
#   2. the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the unit tests under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
# The engine keeps its lock and temporary files in the builds' private roots
# (fb_private in fbenv.sh): the system's /tmp/firebird, which a server
# running as user firebird needs, is left as it was, or absent.
system_lock_dir() {
  if [ -e /tmp/firebird ]; then stat -c '%U:%G %a %Y' /tmp/firebird; ls -A /tmp/firebird; else echo absent; fi
}
lock_dir_before=$(system_lock_dir)
run() {
  dir=$1; shift
  echo "== $dir" >&2
  scripts/build.sh "$dir" "$@"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 1500)
}
run build -DVEXAL_TESTS=ON -DVEXAL_BENCHMARKS=ON -DVEXAL_SANITIZE=
run build-asan -DVEXAL_TESTS=ON -DVEXAL_SANITIZE=address,undefined -DVEXAL_BENCHMARKS=OFF
run build-tsan -DVEXAL_TESTS=ON -DVEXAL_SANITIZE=thread -DVEXAL_BENCHMARKS=OFF
if [ "$(system_lock_dir)" != "$lock_dir_before" ]; then
  echo "vexal: the tests changed the system's /tmp/firebird" >&2
  printf 'before:\n%s\nafter:\n%s\n' "$lock_dir_before" "$(system_lock_dir)" >&2
  exit 1
fi
echo "vexal: /tmp/firebird as before the tests ($(system_lock_dir | head -n 1))" >&2
echo "vexal: all tests passed" >&2
