#!/bin/sh
# Builds a private Firebird root for the embedded engine: FIREBIRD=<root> makes
# the engine read this root's firebird.conf, so nothing under /etc changes.
#   make-fbroot.sh ROOT UDF_DIR
set -eu
root=$1
udfdir=$(cd "$2" && pwd)
sys=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$sys" ] || sys=$(dirname "$(dirname "$(find /usr/lib -name libEngine12.so -path '*plugins*' | head -n1)")")
rm -rf "$root"
mkdir -p "$root/plugins" "$root/intl" "$root/udr"
for f in "$sys"/plugins/*; do ln -s "$f" "$root/plugins/"; done
# The character-set library must be a real copy: through a link the engine
# reports every set but NONE, OCTETS, ASCII and UTF8 as not installed.
cp "$sys/intl/libfbintl.so" "$root/intl/"
cp "$(readlink -f "$sys/intl/fbintl.conf")" "$root/intl/fbintl.conf"
ln -s "$sys/lib" "$root/lib"
ln -s "$sys/firebird.msg" "$root/firebird.msg"
: > "$root/databases.conf"
# The UDR front end is found where plugins.conf says; it must be a real file
# (the build copies it there again whenever it is relinked).
[ -f "$udfdir/libvexal_udr.so" ] && cp "$udfdir/libvexal_udr.so" "$root/udr/"
sed "s|= \$(dir_plugins)/udr\$|= $root/udr|" "$(readlink -f "$sys/plugins.conf")" > "$root/plugins.conf"
cat > "$root/firebird.conf" <<CONF
# Private root of the vexal build: UDFs load from the build folder only.
Providers = Engine12
UdfAccess = Restrict $udfdir
CONF
