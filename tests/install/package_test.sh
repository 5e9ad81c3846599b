#!/bin/sh
# The Debian package: built with CPack, unpacked into a scratch folder, its
# installer declares every function in a fresh embedded database and reports
# them all as identical.
#   package_test.sh BUILD_DIR
set -eu
build=$1
work="$build/testdb/package-$$"
rm -rf "$work"; mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
(cd "$build" && cpack -G DEB -B "$work/pkg" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail cpack; }
deb=$(ls "$work"/pkg/vexal_*.deb)
dpkg-deb -I "$deb" | grep -q "Depends: .*libfbclient2" || fail "package does not depend on libfbclient2"
dpkg-deb -x "$deb" "$work/root"
udf=$(find "$work/root" -name vexal.so -path '*firebird/3.0/UDF*')
[ -n "$udf" ] || fail "vexal.so is not in the engine's UDF folder"
cmp -s "$udf" "$build/vexal.so" || fail "packaged module differs from the build"
export FIREBIRD="$build/fbroot" ISC_USER=SYSDBA
unset ISC_PASSWORD
printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$work/t.fdb" | isql-fb -q -ch UTF8
"$work/root/usr/bin/vexal-db" install "$work/t.fdb" < /dev/null || fail "install from the package"
total=$(wc -l < "$work/root/usr/share/vexal/sql/declarations.tsv")
"$work/root/usr/bin/vexal-db" status "$work/t.fdb" < /dev/null | grep -q "^identical $total$" || fail "status"
echo "package: all checks passed"
