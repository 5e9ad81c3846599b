#!/bin/sh
# The Debian package: built with CPack, unpacked into a scratch folder. It
# depends on the client packages of the engine it was built against (never
# on another version's), puts both modules of the build (stripped, their
# debug information in the debug symbols package) into that engine's
# folders, runs no maintainer scripts, and its installer declares every
# function in a fresh embedded database and reports them all as identical.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
. "$src/scripts/fbenv.sh"
. "$src/tests/install/package-lib.sh"
make_package
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q "libfbclient2 (>= $FB_VERSION)" || fail "package does not depend on libfbclient2 $FB_VERSION: $depends"
echo "$depends" | grep -q "firebird$FB_VERSION-utils" || fail "package does not depend on firebird$FB_VERSION-utils: $depends"
others=$(dpkg-deb -f "$deb" Depends Recommends | grep -o 'firebird[0-9.]*-[a-z-]*' | grep -v "^firebird$FB_VERSION-" || true)
[ -z "$others" ] && echo "Firebird $FB_VERSION only: $depends" || fail "package names another Firebird: $others"
# No maintainer scripts: installing, upgrading or removing the package
# never runs anything that could reach a database.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tf - | grep -v -x -e './' -e './control' -e './md5sums' || true)
[ -z "$scripts" ] || fail "the package has maintainer scripts or other control files: $scripts"
dpkg-deb -x "$deb" "$work/root"
udf="$work/root$FB_UDF_DIR/vexal.so" udr="$work/root$FB_UDR_DIR/libvexal_udr.so"
[ -f "$udf" ] || fail "vexal.so is not in the engine's UDF folder $FB_UDF_DIR: $(dpkg-deb -c "$deb" | grep '\.so')"
[ -f "$udr" ] || fail "libvexal_udr.so is not in the engine's UDR folder $FB_UDR_DIR"
# The package holds the build's modules, stripped: the same build ID.
build_id() { readelf -n "$1" | sed -n 's/^ *Build ID: //p'; }
for pair in "$udf $build/vexal.so" "$udr $build/libvexal_udr.so"; do
  set -- $pair
  id=$(build_id "$1")
  [ -n "$id" ] && [ "$id" = "$(build_id "$2")" ] || fail "$(basename "$1") in the package is not the build's ($id)"
  # Its debug information is in the debug symbols package, under its build ID.
  if [ -n "$ddeb" ]; then
    dpkg-deb -c "$ddeb" | grep -q "/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug$" ||
      fail "no debug information for $(basename "$1") in $(basename "$ddeb")"
  fi
done
fb_private "$build/fbroot"
printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$work/t.fdb" | "$FB_ISQL" -q -ch UTF8
"$work/root/usr/bin/vexal-db" install "$work/t.fdb" < /dev/null || fail "install from the package"
total=$(wc -l < "$work/root/usr/share/vexal/sql/declarations.tsv")
"$work/root/usr/bin/vexal-db" status "$work/t.fdb" < /dev/null | grep -q "^identical $total$" || fail "status"
echo "package: all checks passed"
