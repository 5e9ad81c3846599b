#!/bin/sh
# The tarball, made by `scripts/build.sh DIR -- tarball` in a fresh folder
# (which builds what the tarball takes and nothing else), loads where
# Firebird's own release builds do: every ELF file in it needs no newer C
# library, libstdc++ or libgcc than the floor
# (scripts/glibc-floor.sh: glibc 2.17, GCC 4.8's libstdc++), and its
# binaries are hardened like the package's (hardening_test.sh). Whether they
# then load and work on such a C library is what .ci/run checks in a
# Debian 11 root.
#   glibc_floor_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
. "$(dirname "$0")/scratch.sh"
scratch floor
sh "$src/scripts/build.sh" "$work/fresh" -DVEXAL_TESTS=OFF -DVEXAL_BENCHMARKS=OFF -- tarball > "$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "scripts/build.sh DIR -- tarball in a fresh folder"; }
tgz=$(ls "$work"/fresh/pkg/vexal-*.tar.gz)
# (libstdc++'s floor where its headers are those of GCC 12 or older,
# Debian 12's: glibc-floor.sh says why.)
headers=$(echo '#include <cstddef>' | ${CXX:-c++} -x c++ -E -dM - 2>/dev/null | sed -n 's/^#define _GLIBCXX_RELEASE //p')
only=""
[ -n "$headers" ] && [ "$headers" -le 12 ] || only=--glibc-only
sh "$src/scripts/glibc-floor.sh" $only "$tgz" || fail "the tarball's files need a newer C library than its floor"
tar -xzf "$tgz" -C "$work"
rc=0
sh "$(dirname "$0")/hardening_test.sh" "$work"/vexal-*/lib/vexal.so "$work"/vexal-*/lib/libvexal_udr.so \
  "$work"/vexal-*/lib/vexal/vexal-db || rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || fail "the tarball's binaries are not hardened"
echo "glibc floor: all checks passed ($(basename "$tgz"))"
