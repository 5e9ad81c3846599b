#!/bin/sh
# Makes the tarball for users of an engine of Firebird's own layout
# (/opt/firebird): both modules, the SQL scripts and the installer's data,
# vexal-db (its script, with the fbenv.sh it sources, and its program), the
# reference, and install.sh.
#   scripts/tarball.sh BUILD_DIR OUT_DIR     prints the tarball's path
# The files are those `cmake --install` gives (modules without the build's
# library paths), laid out as vexal-<version>/{install.sh, lib/, bin/,
# lib/vexal/, share/vexal/}.
set -eu
[ $# -eq 2 ] || { echo "usage: tarball.sh BUILD_DIR OUT_DIR" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "tarball.sh: $build is not a configured build" >&2; exit 1; }
stage=$(mktemp -d "$out/stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage/destdir cmake --install "$build" > "$stage/install.log" 2>&1 || { cat "$stage/install.log" >&2; exit 1; }
name=vexal-$version
top=$stage/$name
mkdir -p "$top/lib" "$top/bin" "$top/share"
for m in vexal.so libvexal_udr.so; do
  f=$(find "$stage/destdir" -name "$m" -type f | head -n 1)
  [ -n "$f" ] || { echo "tarball.sh: the install gave no $m" >&2; exit 1; }
  cp "$f" "$top/lib/"
done
share=$(find "$stage/destdir" -type d -path '*/share/vexal' | head -n 1)
[ -n "$share" ] && [ -f "$share/sql/declare_udr.sql" ] || { echo "tarball.sh: the install gave no share/vexal" >&2; exit 1; }
cp -R "$share" "$top/share/"
cp "$src/scripts/vexal-db" "$top/bin/vexal-db"
mkdir -p "$top/lib/vexal"
f=$(find "$stage/destdir" -path '*/lib/vexal/vexal-db' -type f | head -n 1)
[ -n "$f" ] || { echo "tarball.sh: the install gave no lib/vexal/vexal-db" >&2; exit 1; }
cp "$f" "$top/lib/vexal/vexal-db"
cp "$src/scripts/tarball-install.sh" "$top/install.sh"
cp "$src/LICENSE" "$src/CHANGELOG.md" "$top/"
chmod 0755 "$top/bin/vexal-db" "$top/lib/vexal/vexal-db" "$top/install.sh"
# The processor of the modules (a cross build's, from the build: VEXAL_MACHINE).
machine=${VEXAL_MACHINE:-$(uname -m)}
tar -C "$stage" --owner=0 --group=0 -czf "$out/$name-linux-$machine.tar.gz" "$name"
echo "$out/$name-linux-$machine.tar.gz"
