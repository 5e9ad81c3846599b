#!/bin/sh
# Fuzzes each of the library's fuzz targets (libFuzzer, address and
# undefined-behaviour sanitizers), one at a time or all at once.
#
#   scripts/fuzz.sh [seconds] [group ...]
#
# seconds   time per target (default 300); VEXAL_FUZZ_RUNS=N runs N inputs
#           per target instead
# group     dates numbers strings blobs_uuids (default: all)
#
# VEXAL_FUZZ_JOBS=N runs each target in N processes at once (sharing its
# corpus; with VEXAL_FUZZ_RUNS each runs its share), logs in fuzz-<n>.log of
# build-fuzz/logs/<group>/.
#
# VEXAL_FUZZ_PARALLEL=1 runs the groups side by side instead of in turn,
# each logging to build-fuzz/logs/<group>.log; the script waits for all of
# them and fails if any found a crash (its log's end is printed).
#
# The clang build goes to build-fuzz/. Each target starts from the committed
# seed corpus fuzz/corpus/<group>/ and keeps what it finds in
# build-fuzz/corpus/<group>/; a crashing input is written to
# build-fuzz/artifacts/<group>/ and stops the script with its status. Copy a
# crashing input into fuzz/corpus/<group>/ once fixed: the test suite
# replays that folder (ctest -R fuzz.replay).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
[ $# -gt 0 ] && shift
groups=${*:-dates numbers strings blobs_uuids}
build=$root/build-fuzz

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVEXAL_FUZZ=ON -DVEXAL_TESTS=OFF -DVEXAL_BENCHMARKS=OFF
fi
targets=
for g in $groups; do targets="$targets fuzz_$g"; done
# shellcheck disable=SC2086
cmake --build "$build" -j4 --target $targets

fuzz_group() {
  g=$1
  mkdir -p "$build/corpus/$g" "$build/artifacts/$g"
  jobs=${VEXAL_FUZZ_JOBS:-1}
  if [ -n "${VEXAL_FUZZ_RUNS:-}" ]; then limit="-runs=$((VEXAL_FUZZ_RUNS / jobs))"; else limit="-max_total_time=$seconds"; fi
  parallel=
  if [ "$jobs" -gt 1 ]; then
    mkdir -p "$build/logs/$g"
    cd "$build/logs/$g"
    parallel="-jobs=$jobs -workers=$jobs"
  fi
  echo "== fuzz_$g ($limit)"
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$g" $parallel "$limit" -timeout=30 -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$g/" "$build/corpus/$g" "$root/fuzz/corpus/$g"
}

if [ -z "${VEXAL_FUZZ_PARALLEL:-}" ]; then
  for g in $groups; do fuzz_group "$g"; done
  exit 0
fi
mkdir -p "$build/logs"
pids=
for g in $groups; do
  (fuzz_group "$g") > "$build/logs/$g.log" 2>&1 &
  pids="$pids $!"
done
failed=
# shellcheck disable=SC2086
set -- $groups
for pid in $pids; do
  g=$1; shift
  if wait "$pid"; then
    grep -E '^(== |stat::number_of_executed_units|Done )' "$build/logs/$g.log" || true
  else
    tail -n 60 "$build/logs/$g.log"
    echo "fuzz.sh: fuzz_$g failed (log: $build/logs/$g.log; input: $build/artifacts/$g/)" >&2
    failed="$failed $g"
  fi
done
[ -z "$failed" ]
