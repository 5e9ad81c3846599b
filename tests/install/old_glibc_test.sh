#!/bin/sh
# The tarball's binaries on the C library of the system this runs on (in
# .ci/run: a Debian 11 root, glibc 2.31, with Debian 11's Firebird 3.0):
# the tarball's vexal-db declares every function in an embedded database of
# that engine, through each front end, its modules (the legacy one from a
# private root's UDF folder, the UDR one from its udr folder) are loaded
# and every function's documented example gives its documented result, and
# NULL in each argument NULL (EXAMPLES_SQL, written by the build's
# examples_sql).
#   old_glibc_test.sh TARBALL EXAMPLES_SQL
set -eu
[ $# -eq 2 ] || { echo "usage: old_glibc_test.sh TARBALL EXAMPLES_SQL" >&2; exit 2; }
src=$(cd "$(dirname "$0")/../.." && pwd)
tgz=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
. "$src/scripts/fbenv.sh"
[ -n "$FB_ISQL" ] || { echo "FAIL: no Firebird engine here (scripts/deps.sh installs one)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
tar -xzf "$tgz" -C "$work"
pkg=$(ls -d "$work"/vexal-*/)
pkg=${pkg%/}
sh "$src/scripts/make-fbroot.sh" "$work/fbroot" "$pkg/lib"
fb_private "$work/fbroot"
total=$(grep -c '^SELECT .* FROM (SELECT ' "$examples")
libc=$(ldd --version 2>&1 | head -n 1)
for frontend in legacy udr; do
  db=$work/$frontend.fdb
  printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$db" | "$FB_ISQL" -q -ch UTF8 || fail "create the database"
  opt=""; [ "$frontend" = udr ] && opt=--udr
  "$pkg/bin/vexal-db" $opt install "$db" < /dev/null > "$work/install.out" 2>&1 ||
    fail "the tarball's vexal-db $opt install ($libc): $(cat "$work/install.out")"
  "$FB_ISQL" -q -ch UTF8 -i "$examples" "$db" > "$work/$frontend.out" 2>&1 || true
  ok=$(grep -c '^[a-z0-9_#]* ok *$' "$work/$frontend.out" || true)
  if [ "$ok" -ne "$total" ]; then
    grep -v -e '^[a-z0-9_#]* ok *$' -e '^ *$' "$work/$frontend.out" | head -n 20
    fail "$frontend front end: $ok of $total checks right with the tarball's modules ($libc, Firebird $FB_VERSION)"
  fi
  echo "$frontend front end: all $total checks right with the tarball's modules (every example, NULL in each argument)"
done
echo "old glibc: all checks passed ($(basename "$tgz") on $libc, Firebird $FB_VERSION)"
