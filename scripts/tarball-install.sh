#!/bin/sh
# install.sh: installs the vexal modules of this tarball into a Firebird
# engine of Firebird's own layout (the release tarball's /opt/firebird):
#   ./install.sh [ENGINE_ROOT]      (default: $FB_ROOT, else /opt/firebird)
# The UDR module goes into <root>/plugins/udr, the legacy module into
# <root>/UDF, made with the owner and mode of <root>/plugins when missing.
# Nothing is changed when the folder is not an engine root.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-${FB_ROOT:-/opt/firebird}}
if [ ! -x "$root/bin/isql" ] || [ ! -d "$root/plugins" ] || ! ls "$root"/plugins/libEngine[0-9]*.so > /dev/null 2>&1; then
  echo "install.sh: $root is not a Firebird engine root (it needs bin/isql and plugins/libEngine*.so);" \
       "name the engine's folder: ./install.sh /opt/firebird" >&2
  exit 1
fi
root=$(cd "$root" && pwd)
[ -w "$root/plugins" ] || { echo "install.sh: cannot write to $root/plugins (run it as the engine's owner or root)" >&2; exit 1; }
put() { # FILE DIR: a copy with the owner of the engine's own plugins
  cp "$1" "$2/"
  chmod 0644 "$2/$(basename "$1")"
  chown --reference="$root/plugins" "$2/$(basename "$1")" 2> /dev/null || true
}
for d in "$root/plugins/udr" "$root/UDF"; do
  if [ ! -d "$d" ]; then
    mkdir "$d"
    chown --reference="$root/plugins" "$d" 2> /dev/null || true
    chmod --reference="$root/plugins" "$d"
  fi
done
put "$here/lib/libvexal_udr.so" "$root/plugins/udr"
put "$here/lib/vexal.so" "$root/UDF"
cat <<MSG
vexal: installed libvexal_udr.so into $root/plugins/udr and vexal.so into $root/UDF.
Declare the functions in a database as UDRs (no setting needed; the only kind Firebird 6 runs):
    FB_ROOT=$root $here/bin/vexal-db --udr install DATABASE
The legacy functions (Firebird 3 to 5) also need this line in $root/firebird.conf, then a server restart:
    UdfAccess = Restrict UDF
MSG
