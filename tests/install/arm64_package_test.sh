#!/bin/sh
# The cross-built arm64 package, installed as a user installs it, in the
# Debian 12 arm64 root under qemu-user (.ci/run): it installs with Debian's
# arm64 Firebird, vexal-db declares the functions through both front ends in
# an embedded database, and each answers as the reference says.
#   arm64_package_test.sh VEXAL_DEB
# Changes the root's Firebird configuration (UdfAccess): run it in a
# throwaway root only.
set -eu
deb=$1
fail() { echo "arm64_package_test.sh: $*" >&2; exit 1; }
[ "$(dpkg --print-architecture)" = arm64 ] || fail "not an arm64 system"
apt-get install -y -qq "$deb" > /tmp/arm64-package.log 2>&1 || { cat /tmp/arm64-package.log >&2; fail "the package does not install"; }
. /usr/share/vexal/fbenv.sh
conf=$FB_CONF_DIR/firebird.conf
sed -i '/^UdfAccess *=/d' "$conf" && echo 'UdfAccess = Restrict UDF' >> "$conf"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ISC_USER=SYSDBA ISC_PASSWORD=masterkey
for frontend in legacy udr; do
  db=$work/$frontend.fdb
  echo "CREATE DATABASE '$db' DEFAULT CHARACTER SET UTF8;" | "$FB_ISQL" -q -ch UTF8 || fail "cannot create $db"
  opt=""; [ "$frontend" = udr ] && opt=--udr
  vexal-db $opt install "$db" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "vexal-db $opt install"; }
  got=$(printf '%s\n' "SET LIST ON;" "SELECT addmonth(TIMESTAMP '2001-01-31', 1) AS a, zahlrunden(1.005e0, 2) AS z, f_sqrt(2e0) AS s FROM rdb\$database;" |
    "$FB_ISQL" -q -ch UTF8 "$db" 2>&1)
  printf '%s\n' "$got" | grep -q '^A  *2001-02-28 00:00:00' || fail "$frontend: addmonth: $got"
  printf '%s\n' "$got" | grep -q '^Z  *1.010000000000000' || fail "$frontend: zahlrunden: $got"
  printf '%s\n' "$got" | grep -q '^S  *1.414213562373095' || fail "$frontend: f_sqrt: $got"
  echo "arm64_package_test.sh: $(basename "$deb"): $frontend front end declared and answering" >&2
done
