#!/bin/sh
# The Debian package: built with CPack, unpacked into a scratch folder. It
# depends on the client packages of the engine it was built against (never
# on another version's), puts both modules into that engine's folders, and
# its installer declares every function in a fresh embedded database and
# reports them all as identical.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
. "$src/scripts/fbenv.sh"
work="$build/testdb/package-$$"
rm -rf "$work"; mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
(cd "$build" && cpack -G DEB -B "$work/pkg" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail cpack; }
deb=$(ls "$work"/pkg/vexal_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q "libfbclient2 (>= $FB_VERSION)" || fail "package does not depend on libfbclient2 $FB_VERSION: $depends"
echo "$depends" | grep -q "firebird$FB_VERSION-utils" || fail "package does not depend on firebird$FB_VERSION-utils: $depends"
others=$(dpkg-deb -f "$deb" Depends Recommends | grep -o 'firebird[0-9.]*-[a-z-]*' | grep -v "^firebird$FB_VERSION-" || true)
[ -z "$others" ] && echo "Firebird $FB_VERSION only: $depends" || fail "package names another Firebird: $others"
dpkg-deb -x "$deb" "$work/root"
udf="$work/root$FB_UDF_DIR/vexal.so" udr="$work/root$FB_UDR_DIR/libvexal_udr.so"
[ -f "$udf" ] || fail "vexal.so is not in the engine's UDF folder $FB_UDF_DIR: $(dpkg-deb -c "$deb" | grep '\.so')"
[ -f "$udr" ] || fail "libvexal_udr.so is not in the engine's UDR folder $FB_UDR_DIR"
cmp -s "$udf" "$build/vexal.so" || fail "packaged module differs from the build"
cmp -s "$udr" "$build/libvexal_udr.so" || fail "packaged UDR module differs from the build"
fb_private "$build/fbroot"
printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$work/t.fdb" | "$FB_ISQL" -q -ch UTF8
"$work/root/usr/bin/vexal-db" install "$work/t.fdb" < /dev/null || fail "install from the package"
total=$(wc -l < "$work/root/usr/share/vexal/sql/declarations.tsv")
"$work/root/usr/bin/vexal-db" status "$work/t.fdb" < /dev/null | grep -q "^identical $total$" || fail "status"
echo "package: all checks passed"
