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
run() {
  dir=$1; shift
  echo "== $dir" >&2
  scripts/build.sh "$dir" "$@"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 1500)
}
run build -DVEXAL_TESTS=ON -DVEXAL_BENCHMARKS=ON -DVEXAL_SANITIZE=
run build-asan -DVEXAL_TESTS=ON -DVEXAL_SANITIZE=address,undefined -DVEXAL_BENCHMARKS=OFF
run build-tsan -DVEXAL_TESTS=ON -DVEXAL_SANITIZE=thread -DVEXAL_BENCHMARKS=OFF
echo "vexal: all tests passed" >&2
