#!/bin/sh
# Makes the tarball for users of an engine of Firebird's own layout
# (/opt/firebird): both modules, the SQL scripts and the installer's data,
# vexal-db (its script, with the fbenv.sh it sources, and its program), the
# reference, and install.sh.
#   scripts/tarball.sh BUILD_DIR OUT_DIR     prints the tarball's path
# The files are those `cmake --install` gives (modules without the build's
# library paths), laid out as vexal-<version>/{install.sh, lib/, bin/,
# lib/vexal/, share/vexal/}, but the binaries (both modules and the
# installer's program) are those of a build of the same tree for old C
# libraries (VEXAL_GLIBC_FLOOR, cmake/glibc-floor.cmake), made here in
# BUILD_DIR/floor with the build's own settings, and checked with
# scripts/glibc-floor.sh. The archive is sorted, its owners root, its
# modes 644 and 755 whatever the umask, its time stamps the build's
# SOURCE_DATE_EPOCH (the last commit's): the same sources give the same bytes.
set -eu
[ $# -eq 2 ] || { echo "usage: tarball.sh BUILD_DIR OUT_DIR" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "tarball.sh: $build is not a configured build" >&2; exit 1; }
epoch=$(sed -n 's/^VEXAL_SOURCE_DATE_EPOCH:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$epoch" ] || { echo "tarball.sh: $build has no VEXAL_SOURCE_DATE_EPOCH: configure it again" >&2; exit 1; }
stage=$(mktemp -d "$out/stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# The floor build, configured as the build is (its engine, compiler, build
# type, and a cross build's toolchain and native build), without tests.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
floor=$build/floor
# (One at a time: tests that make tarballs of one build may run together.)
exec 9> "$build/floor.lock"
flock 9
set -- -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DFB_ROOT="$(cached FB_ROOT)" \
  -DVEXAL_GLIBC_FLOOR=ON -DVEXAL_TESTS=OFF -DVEXAL_BENCHMARKS=OFF -DCMAKE_SKIP_RPATH=ON
# (The compiler, toolchain and generator on the first configure only: the
# cache keeps them, and naming a compiler again can make CMake start over.)
if [ ! -f "$floor/CMakeCache.txt" ]; then
  set -- "$@" -G "$(cached CMAKE_GENERATOR)"
  toolchain=$(cached CMAKE_TOOLCHAIN_FILE)
  if [ -n "$toolchain" ]; then
    set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVEXAL_HOST_BUILD="$(cached VEXAL_HOST_BUILD)"
  else
    set -- "$@" -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)"
  fi
fi
FB_ROOT=$(cached FB_ROOT) cmake -S "$src" -B "$floor" "$@" > "$stage/floor.log" 2>&1 &&
  FB_ROOT=$(cached FB_ROOT) cmake --build "$floor" -j "${VEXAL_JOBS:-8}" --target vexal vexal_udr vexal_db >> "$stage/floor.log" 2>&1 ||
  { cat "$stage/floor.log" >&2; echo "tarball.sh: the build for old C libraries in $floor failed" >&2; exit 1; }
# (The libstdc++ floor holds for the headers of GCC 12's libstdc++ or
# older, Debian 12's, where releases are made: see glibc-floor.sh.)
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$floor"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
headers=$(echo '#include <cstddef>' | "$compiler" -x c++ -E -dM - 2>/dev/null | sed -n 's/^#define _GLIBCXX_RELEASE //p')
only=""
[ -n "$headers" ] && [ "$headers" -le 12 ] || only=--glibc-only
sh "$src/scripts/glibc-floor.sh" $only "$floor/vexal.so" "$floor/libvexal_udr.so" "$floor/lib/vexal/vexal-db" > "$stage/floor.log" 2>&1 ||
  { cat "$stage/floor.log" >&2; exit 1; }
DESTDIR=$stage/destdir cmake --install "$build" > "$stage/install.log" 2>&1 || { cat "$stage/install.log" >&2; exit 1; }
name=vexal-$version
top=$stage/$name
mkdir -p "$top/lib" "$top/bin" "$top/share"
for m in vexal.so libvexal_udr.so; do
  f=$(find "$stage/destdir" -name "$m" -type f | head -n 1)
  [ -n "$f" ] || { echo "tarball.sh: the install gave no $m" >&2; exit 1; }
  cp "$floor/$m" "$top/lib/"
done
share=$(find "$stage/destdir" -type d -path '*/share/vexal' | head -n 1)
[ -n "$share" ] && [ -f "$share/sql/declare_udr.sql" ] || { echo "tarball.sh: the install gave no share/vexal" >&2; exit 1; }
cp -R "$share" "$top/share/"
cp "$src/scripts/vexal-db" "$top/bin/vexal-db"
mkdir -p "$top/lib/vexal"
f=$(find "$stage/destdir" -path '*/lib/vexal/vexal-db' -type f | head -n 1)
[ -n "$f" ] || { echo "tarball.sh: the install gave no lib/vexal/vexal-db" >&2; exit 1; }
cp "$floor/lib/vexal/vexal-db" "$top/lib/vexal/vexal-db"
cp "$src/scripts/tarball-install.sh" "$top/install.sh"
cp "$src/LICENSE" "$src/CHANGELOG.md" "$top/"
chmod 0755 "$top/bin/vexal-db" "$top/lib/vexal/vexal-db" "$top/install.sh"
# The processor of the modules (a cross build's too), as uname -m names it.
case $(readelf -h "$top/lib/vexal.so" | sed -n 's/^ *Machine: *//p') in
  *X86-64*) elf_machine=x86_64 ;;
  *AArch64*) elf_machine=aarch64 ;;
  *) elf_machine=$(uname -m) ;;
esac
machine=${VEXAL_MACHINE:-$elf_machine}
tar -C "$stage" --format=gnu --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
  --mode=u=rwX,go=rX -cf - "$name" | gzip -9n > "$out/$name-linux-$machine.tar.gz"
echo "$out/$name-linux-$machine.tar.gz"
