# fbenv.sh: finds the Firebird engine to use. Source it (`. scripts/fbenv.sh`)
# from a POSIX shell; it sets the variables below, defines fb_private, and
# never fails: whatever is not found is left empty, for the caller to decide
# whether it needs it.
#
# Two layouts are known: Debian's packages (programs isql-fb, gbak, firebird
# under /usr/bin or /usr/lib/firebird/<version>/bin, the engine's root under
# /usr/lib/<arch>/firebird/<version>) and Firebird's own release tarball,
# installed into /opt/firebird or unpacked anywhere (bin/isql, bin/gbak,
# bin/firebird, lib/libfbclient.so, include/, plugins/ in one folder).
#
# Which engine, when several are installed:
#   1. FB_ROOT, when set: that engine root, of either layout;
#   2. else FIREBIRD, as Firebird's own tools read it, when it names a root
#      of the tarball layout (one with bin/isql);
#   3. else Debian's engine, of the client library's version (FB_VERSION
#      preset picks another installed version);
#   4. else /opt/firebird, where the release tarball installs.
#
#   FB_VERSION   the engine's version, major.minor: 3.0, 4.0, 5.0, 6.0. For
#                Debian's packages that of the client library (libfbclient),
#                which is what loads the engine in-process; for a tarball
#                root that of its lib/libfbclient.so.<version> (or isql -z).
#   FB_ROOT      the engine's root folder, which FIREBIRD names (plugins/,
#                intl/, firebird.msg, plugins.conf):
#                /usr/lib/x86_64-linux-gnu/firebird/4.0 on Debian 13
#   FB_LAYOUT    debian or tarball
#   FB_PROVIDER  the engine's provider name (`Providers = ...` in
#                firebird.conf): Engine12 for 3.0, Engine13 for 4.0 and 5.0,
#                Engine14 for 6.0; empty when the root has no engine plugin
#                (client packages only)
#   FB_ISQL      the isql program itself. Debian 13's /usr/bin/isql-fb is a
#                wrapper that sets FIREBIRD to the system root before it runs
#                the real one, so a private root given in FIREBIRD would be
#                silently ignored; FB_ISQL is never that wrapper.
#   FB_GBAK      the backup program of the same engine (a newer engine's
#                database files cannot be opened by an older one's tools)
#   FB_SERVER    the server program (firebird); empty without the server package
#   FB_GUARD     its guardian (fbguard); empty without it
#   FB_INCLUDE   the folder of its headers (ibase.h); empty when none
#   FB_LIB       the folder of its client library (libfbclient.so)
#   FB_UDF_DIR   <root>/UDF, the folder `UdfAccess = Restrict UDF` names
#                (Debian's 4.0 packages and the tarballs do not create it:
#                it may not exist)
#   FB_UDR_DIR   <root>/plugins/udr, where the UDR plugin loads modules from
#   FB_CONF_DIR  the folder of the engine's firebird.conf (Debian:
#                /etc/firebird/<version>, which also holds SYSDBA.password)
#
#   fb_private ROOT
#     points the embedded engine at a private root (scripts/make-fbroot.sh
#     makes one): exports FIREBIRD=ROOT, ISC_USER=SYSDBA without a password,
#     and keeps the engine's lock and temporary files inside the root
#     (FIREBIRD_LOCK=ROOT/lock, FIREBIRD_TMP=ROOT/tmp). Without those, the
#     engine creates the system's /tmp/firebird owned by the user running it,
#     and a root-owned one keeps Debian's server (user firebird) from starting.

fb__first_exe() { # the first of its arguments that is an executable file
  for fb__f in "$@"; do
    [ -f "$fb__f" ] && [ -x "$fb__f" ] && { echo "$fb__f"; return 0; }
  done
  return 0
}
fb__is_script() { [ "$(head -c 2 "$1" 2>/dev/null)" = "#!" ]; }
fb__is_tarball() { [ -x "$1/bin/isql" ] && [ -d "$1/plugins" ]; }

if [ -z "${FB_ROOT:-}" ] && [ -n "${FIREBIRD:-}" ] && fb__is_tarball "$FIREBIRD"; then
  FB_ROOT=$(cd "$FIREBIRD" && pwd)
fi

if [ -z "${FB_ROOT:-}" ]; then
  # The root beside the client library: Debian installs libfbclient.so.2 as a
  # link to libfbclient.so.<version>, and the engine under
  # <its folder>/firebird/<major.minor>.
  fb__client=$( (/sbin/ldconfig -p || ldconfig -p) 2>/dev/null | sed -n 's/^[[:space:]]*libfbclient\.so\.2 .*=> //p' | head -n 1)
  if [ -z "$fb__client" ]; then
    for fb__f in /usr/lib/*/libfbclient.so.2 /usr/lib64/libfbclient.so.2 /usr/lib/libfbclient.so.2; do
      [ -e "$fb__f" ] && { fb__client=$fb__f; break; }
    done
  fi
  if [ -n "$fb__client" ]; then
    fb__real=$(readlink -f "$fb__client")
    fb__v=$(basename "$fb__real" | sed -n 's/^libfbclient\.so\.\([0-9]*\.[0-9]*\).*/\1/p')
    [ -n "${FB_VERSION:-}" ] || FB_VERSION=$fb__v
    fb__d=$(dirname "$fb__real")/firebird/$FB_VERSION
    { [ -d "$fb__d/plugins" ] || [ -f "$fb__d/firebird.msg" ]; } && FB_ROOT=$fb__d
  fi
fi
if [ -z "${FB_ROOT:-}" ]; then
  # No client library, or its root is elsewhere: the newest engine root found
  # (or the one of the version asked for).
  for fb__d in $(ls -d /usr/lib/*/firebird/[0-9]*.[0-9]* /usr/lib/firebird/[0-9]*.[0-9]* 2>/dev/null | sort -V); do
    [ -d "$fb__d/plugins" ] || [ -f "$fb__d/firebird.msg" ] || continue
    case ${FB_VERSION:-} in ""|"$(basename "$fb__d")") FB_ROOT=$fb__d ;; esac
  done
fi
if [ -z "${FB_ROOT:-}" ] && fb__is_tarball /opt/firebird; then FB_ROOT=/opt/firebird; fi
FB_ROOT=${FB_ROOT:-}
FB_LAYOUT=debian
if [ -n "$FB_ROOT" ] && fb__is_tarball "$FB_ROOT"; then
  FB_LAYOUT=tarball
  FB_ROOT=$(cd "$FB_ROOT" && pwd)
  # The version the root's own client library carries in its file name
  # (lib/libfbclient.so.5.0.4), else the one its isql reports.
  fb__v=$(ls "$FB_ROOT"/lib/libfbclient.so.[0-9]*.[0-9]* 2>/dev/null | sed -n 's/.*libfbclient\.so\.\([0-9]*\.[0-9]*\).*/\1/p' | sort -V | tail -n 1)
  [ -n "$fb__v" ] || fb__v=$("$FB_ROOT/bin/isql" -z < /dev/null 2>/dev/null | sed -n 's/.* Firebird \([0-9]*\.[0-9]*\).*/\1/p' | head -n 1)
  FB_VERSION=$fb__v
elif [ -z "${FB_VERSION:-}" ] && [ -n "$FB_ROOT" ]; then
  FB_VERSION=$(basename "$FB_ROOT" | sed -n 's/^\([0-9]*\.[0-9]*\)$/\1/p')
fi
FB_VERSION=${FB_VERSION:-}

FB_PROVIDER=""
if [ -n "$FB_ROOT" ]; then
  fb__f=$(ls "$FB_ROOT"/plugins/libEngine[0-9]*.so 2>/dev/null | sort -V | tail -n 1)
  [ -n "$fb__f" ] && FB_PROVIDER=$(basename "$fb__f" .so | sed 's/^lib//')
fi

if [ "$FB_LAYOUT" = tarball ]; then
  # Every program from the root itself: another engine's tools cannot open
  # this one's database files.
  FB_ISQL=$FB_ROOT/bin/isql
  FB_GBAK=$(fb__first_exe "$FB_ROOT/bin/gbak")
  FB_SERVER=$(fb__first_exe "$FB_ROOT/bin/firebird")
  FB_GUARD=$(fb__first_exe "$FB_ROOT/bin/fbguard")
  FB_INCLUDE="" FB_LIB=""
  [ -f "$FB_ROOT/include/ibase.h" ] && FB_INCLUDE=$FB_ROOT/include
  [ -e "$FB_ROOT/lib/libfbclient.so" ] && FB_LIB=$FB_ROOT/lib
else
  # The real isql: Debian 13 keeps each version's programs under
  # /usr/lib/firebird/<version>/bin; Debian 12 puts Firebird 3's in /usr/bin.
  fb__path_isql=$(command -v isql-fb 2>/dev/null || true)
  if [ -n "$fb__path_isql" ] && fb__is_script "$fb__path_isql"; then fb__path_isql=""; fi
  FB_ISQL=$(fb__first_exe "/usr/lib/firebird/$FB_VERSION/bin/isql-fb" "$FB_ROOT/bin/isql-fb" \
    $fb__path_isql $(ls -d /usr/lib/firebird/[0-9]*/bin/isql-fb 2>/dev/null | sort -V -r))
  if [ -n "$FB_ISQL" ] && fb__is_script "$FB_ISQL"; then FB_ISQL=""; fi
  # Debian 12 names Firebird 3's gbak plain gbak in /usr/bin.
  FB_GBAK=$(fb__first_exe "/usr/lib/firebird/$FB_VERSION/bin/gbak" "$(dirname "${FB_ISQL:-/usr/bin/x}")/gbak")
  if [ -n "$FB_GBAK" ] && fb__is_script "$FB_GBAK"; then FB_GBAK=""; fi
  FB_SERVER=$(fb__first_exe "/usr/lib/firebird/$FB_VERSION/bin/firebird" /usr/sbin/firebird)
  FB_GUARD=$(fb__first_exe "/usr/lib/firebird/$FB_VERSION/bin/fbguard" /usr/sbin/fbguard)
  # Debian's headers and client library are in the system's folders.
  FB_INCLUDE="" FB_LIB=""
fi

FB_UDF_DIR="" FB_UDR_DIR="" FB_CONF_DIR=""
if [ -n "$FB_ROOT" ]; then
  FB_UDF_DIR=$FB_ROOT/UDF
  FB_UDR_DIR=$FB_ROOT/plugins/udr
  if [ -e "$FB_ROOT/firebird.conf" ]; then
    FB_CONF_DIR=$(dirname "$(readlink -f "$FB_ROOT/firebird.conf")")
  fi
fi

fb_private() {
  FIREBIRD=$1
  FIREBIRD_LOCK=$1/lock
  FIREBIRD_TMP=$1/tmp
  ISC_USER=SYSDBA
  export FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP ISC_USER
  unset ISC_PASSWORD
  mkdir -p "$FIREBIRD_LOCK" "$FIREBIRD_TMP"
}

unset fb__client fb__real fb__v fb__d fb__f fb__path_isql
unset -f fb__first_exe fb__is_script fb__is_tarball
