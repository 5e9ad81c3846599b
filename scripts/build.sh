#!/bin/sh
# Configures and builds one build folder: build.sh DIR [--arch arm64] [cmake options...] [-- targets...]
# --arch arm64 cross-builds for arm64 (cmake/aarch64-linux-gnu.cmake, after
# scripts/deps.sh --arch arm64): the modules and the packages, with the
# generator and the declarations' catalogue form of a native build, which it
# builds first in VEXAL_HOST_BUILD (default: build).
set -eu
cd "$(dirname "$0")/.."
dir=$1; shift
opts=""; targets=""
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; targets="$*"; break; fi
  if [ "$1" = "--arch" ]; then
    [ "${2:-}" = arm64 ] || { echo "build.sh: --arch: only arm64 is known" >&2; exit 2; }
    host=${VEXAL_HOST_BUILD:-build}
    "$0" "$host" -- vexal_gen vexal_signatures
    opts="$opts -DCMAKE_TOOLCHAIN_FILE=$(pwd)/cmake/aarch64-linux-gnu.cmake -DVEXAL_HOST_BUILD=$(cd "$host" && pwd)"
    shift 2; continue
  fi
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
