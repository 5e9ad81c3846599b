#!/bin/sh
# Configures and builds one build folder: build.sh DIR [cmake options...] [-- targets...]
set -eu
cd "$(dirname "$0")/.."
dir=$1; shift
opts=""; targets=""
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; targets="$*"; break; fi
  opts="$opts $1"; shift
done
gen=""
command -v ninja >/dev/null 2>&1 && gen="-G Ninja"
[ -f "$dir/CMakeCache.txt" ] && gen=""
cmake -S . -B "$dir" $gen -DCMAKE_BUILD_TYPE=RelWithDebInfo $opts >/dev/null
if [ -n "$targets" ]; then
  cmake --build "$dir" -j "$(nproc)" --target $targets
else
  cmake --build "$dir" -j "$(nproc)"
fi
