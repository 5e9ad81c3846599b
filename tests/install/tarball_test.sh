#!/bin/sh
# The tarball for engines of Firebird's own layout: made from the build,
# unpacked, and its install.sh run on a copy of the build's engine root (so
# the engine the other tests use is left as it is). install.sh refuses a
# folder that is no engine root, puts the modules into plugins/udr and a new
# UDF folder made like plugins/, and says what to run next; vexal-db from
# the tarball then declares every function in an embedded database of that
# engine, which calls them.
#   tarball_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
. "$src/scripts/fbenv.sh"
. "$(dirname "$0")/scratch.sh"
scratch tarball
[ "$FB_LAYOUT" = tarball ] || { echo "SKIP: the build's engine is Debian's (the .deb serves it)"; exit 77; }
tgz=$(sh "$src/scripts/tarball.sh" "$build" "$work/pkg") || fail "tarball.sh"
tar -xzf "$tgz" -C "$work"
pkg=$(ls -d "$work"/vexal-*/)
pkg=${pkg%/}
engine=$work/opt/firebird
mkdir -p "$work/opt"
cp -a "$FB_ROOT" "$engine"
rm -rf "$engine/UDF" "$engine/plugins/udr/libvexal_udr.so"

# Not an engine root: refused, nothing made.
mkdir -p "$work/empty"
if FB_ROOT=$work/empty sh "$pkg/install.sh" > "$work/refused.out" 2>&1; then fail "install.sh accepted a folder that is no engine root"; fi
grep -q "is not a Firebird engine root" "$work/refused.out" || fail "refusal: $(cat "$work/refused.out")"
[ -z "$(ls -A "$work/empty")" ] || fail "install.sh changed a folder that is no engine root"

FB_ROOT=$engine sh "$pkg/install.sh" > "$work/install.out" 2>&1 || fail "install.sh: $(cat "$work/install.out")"
cmp -s "$engine/plugins/udr/libvexal_udr.so" "$pkg/lib/libvexal_udr.so" || fail "libvexal_udr.so not in plugins/udr"
cmp -s "$engine/UDF/vexal.so" "$pkg/lib/vexal.so" || fail "vexal.so not in UDF"
[ "$(stat -c '%U:%G %a' "$engine/UDF")" = "$(stat -c '%U:%G %a' "$engine/plugins")" ] || fail "UDF not made like plugins/"
grep -q "^    UdfAccess = Restrict UDF$" "$work/install.out" || fail "no UdfAccess line: $(cat "$work/install.out")"
grep -q "FB_ROOT=$engine $pkg/bin/vexal-db --udr install DATABASE" "$work/install.out" || fail "no vexal-db command: $(cat "$work/install.out")"

# The engine as installed: FIREBIRD names it, lock files of its own.
export FIREBIRD=$engine FIREBIRD_LOCK=$work/lock FIREBIRD_TMP=$work/lock ISC_USER=SYSDBA
unset ISC_PASSWORD
mkdir -p "$work/lock"
db=$work/t.fdb
printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$db" | "$engine/bin/isql" -q || fail "create the database"
total=$(wc -l < "$pkg/share/vexal/sql/declarations.tsv")
FB_ROOT=$engine "$pkg/bin/vexal-db" --udr install "$db" < /dev/null || fail "vexal-db --udr install from the tarball"
FB_ROOT=$engine "$pkg/bin/vexal-db" --udr status "$db" < /dev/null > "$work/status.out" 2>&1 || true
grep -q "^identical *$total$" "$work/status.out" || fail "status: $(cat "$work/status.out")"
printf "SET HEADING OFF;\nSELECT addday(TIMESTAMP '2001-01-31', 1) FROM rdb\$database;\n" | "$engine/bin/isql" -q "$db" > "$work/call.out" 2>&1
grep -q "2001-02-01 00:00:00" "$work/call.out" || fail "a UDR call: $(cat "$work/call.out")"
# The legacy module, allowed as install.sh says: it loads from UDF (its
# libraries found in the engine's process) where the engine runs legacy
# functions; where it cannot, vexal-db refuses.
echo "UdfAccess = Restrict UDF" >> "$engine/firebird.conf"
db2=$work/legacy.fdb
printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$db2" | "$engine/bin/isql" -q || fail "create the database"
if [ "${FB_VERSION%%.*}" -ge 6 ]; then
  if FB_ROOT=$engine "$pkg/bin/vexal-db" install "$db2" < /dev/null 2> "$work/legacy.err"; then fail "legacy install on Firebird $FB_VERSION"; fi
  grep -q -- "--udr" "$work/legacy.err" || fail "legacy refusal: $(cat "$work/legacy.err")"
else
  FB_ROOT=$engine "$pkg/bin/vexal-db" install "$db2" < /dev/null || fail "vexal-db install from the tarball"
  printf "SET HEADING OFF;\nSELECT addday(TIMESTAMP '2001-01-31', 1) FROM rdb\$database;\n" | "$engine/bin/isql" -q "$db2" > "$work/call.out" 2>&1
  grep -q "2001-02-01 00:00:00" "$work/call.out" || fail "a legacy call: $(cat "$work/call.out")"
fi
echo "tarball: all checks passed (installed into a copy of Firebird $FB_VERSION's root, $total declarations)"
