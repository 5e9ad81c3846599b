#!/bin/sh
# Builds a private Firebird root for the embedded engine: FIREBIRD=<root> makes
# the engine read this root's firebird.conf, so nothing under /etc changes.
#   make-fbroot.sh ROOT UDF_DIR
# The engine's lock and temporary files go into ROOT/lock and ROOT/tmp
# (fb_private in fbenv.sh points FIREBIRD_LOCK and FIREBIRD_TMP there).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/fbenv.sh"
root=$1
udfdir=$(cd "$2" && pwd)
sys=$FB_ROOT
[ -n "$sys" ] && [ -n "$FB_PROVIDER" ] || { echo "make-fbroot.sh: no Firebird engine installed (scripts/deps.sh installs one)" >&2; exit 1; }
rm -rf "$root"
mkdir -p "$root/plugins" "$root/intl" "$root/udr" "$root/lock" "$root/tmp"
# Real copies of the plugins: Firebird 4 refuses a plugin reached through a
# symbolic link ("Actual module name does not match requested").
for f in "$sys"/plugins/*.so; do cp "$f" "$root/plugins/"; done
# The character-set library must be a real copy: through a link the engine
# reports every set but NONE, OCTETS, ASCII and UTF8 as not installed.
# (Debian names it libfbintl.so, Firebird's own tarball fbintl.)
for f in "$sys"/intl/libfbintl.so "$sys"/intl/fbintl; do [ -f "$f" ] && cp "$f" "$root/intl/"; done
cp "$(readlink -f "$sys/intl/fbintl.conf")" "$root/intl/fbintl.conf"
ln -s "$sys/lib" "$root/lib"
ln -s "$sys/firebird.msg" "$root/firebird.msg"
# The time-zone data Firebird 4 and later keep in their root.
[ -d "$sys/tzdata" ] && ln -s "$sys/tzdata" "$root/tzdata"
: > "$root/databases.conf"
# The UDR front end is found where plugins.conf says; it must be a real file
# (the build copies it there again whenever it is relinked).
[ -f "$udfdir/libvexal_udr.so" ] && cp "$udfdir/libvexal_udr.so" "$root/udr/"
sed "s|= \$(dir_plugins)/udr\$|= $root/udr|" "$(readlink -f "$sys/plugins.conf")" > "$root/plugins.conf"
cat > "$root/firebird.conf" <<CONF
# Private root of the vexal build: UDFs load from the build folder only.
Providers = $FB_PROVIDER
UdfAccess = Restrict $udfdir
CONF
