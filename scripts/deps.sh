#!/bin/sh
# Makes sure the Debian packages the build and the tests need are present:
# installs them when run as root, otherwise prints the command to run.
# With FB_ROOT (or FIREBIRD) naming an engine root of Firebird's own layout,
# only that engine's runtime libraries and the build's tools.
# The Firebird engine and tools are those of the client library's version:
# the one installed, or else the one this Debian release ships (3.0 on
# Debian 12, 4.0 on Debian 13), so the suite tests the release's own engine.
#
# With --arch arm64, also what the arm64 cross build needs (scripts/build.sh
# DIR --arch arm64): Debian's cross compiler and the release's arm64
# Firebird client beside the machine's own (dpkg --add-architecture arm64).
# Debian's libib-util:arm64 cannot be installed beside the machine's
# libib-util (a file they share differs), and firebird-dev of one processor
# replaces the other's: the machine's firebird-dev serves both (its headers
# are the same), and libib-util:arm64 is unpacked into
# /var/cache/vexal/arm64 (where cmake/aarch64-linux-gnu.cmake links it).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cross=""
if [ "${1:-}" = --arch ]; then
  [ "${2:-}" = arm64 ] || { echo "deps.sh: --arch: only arm64 is known" >&2; exit 2; }
  cross=arm64
fi
. "$here/fbenv.sh"
updated=""
if [ "$FB_LAYOUT" = tarball ]; then
  # An engine root of Firebird's own layout (FB_ROOT, /opt/firebird) brings
  # its headers, client and tools; Debian gives its runtime libraries: ICU of
  # the release (the engine loads the newest it finds), libtommath,
  # libtomcrypt, libedit, zlib, and re2 where the engine links it (6.0).
  icu=$(dpkg-query -W -f='${Package} ${Status}\n' 'libicu[0-9]*' 2>/dev/null | sed -n 's/^\(libicu[0-9][0-9]*\) .*install ok installed$/\1/p' | sort -V | tail -n 1)
  if [ -z "$icu" ] && [ "$(id -u)" -eq 0 ]; then apt-get update -qq; updated=1; fi
  [ -n "$icu" ] || icu=$(apt-cache pkgnames libicu 2>/dev/null | grep -E '^libicu[0-9]+$' | sort -V | tail -n 1)
  re2=$(ldd "$FB_ROOT"/plugins/libEngine*.so "$FB_ROOT"/lib/libfbclient.so 2>/dev/null |
    sed -n 's/.*libre2\.so\.\([0-9]*\) .*/libre2-\1/p' | head -n 1)
  packages="cmake ninja-build g++ pkg-config python3 xz-utils libboost-dev libgtest-dev googletest libbenchmark-dev libssl-dev
$icu libtommath1 libtomcrypt1 libedit2 zlib1g $re2"
else
version=$FB_VERSION
if [ -z "$version" ] && [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  updated=1
fi
[ -n "$version" ] || version=$(apt-cache policy libfbclient2 2>/dev/null | sed -n 's/^ *Candidate: *\([0-9]*:\)\{0,1\}\([0-9]*\.[0-9]*\).*/\2/p')
[ -n "$version" ] || { echo "vexal: no Firebird package found (apt-get update, then run this again)" >&2; exit 1; }
packages="cmake ninja-build g++ pkg-config python3 xz-utils firebird-dev libfbclient2 libib-util firebird$version-server-core
firebird$version-utils libboost-dev libgtest-dev googletest libbenchmark-dev libssl-dev lintian"
# The server program of the same engine, for the test that runs a real server.
packages="$packages firebird$version-server"
# The fuzz targets' compiler and its libFuzzer and sanitizer runtimes
# (scripts/fuzz.sh, which CI runs).
packages="$packages clang libclang-rt-dev"
fi
# The client libraries of the test that calls the functions as applications
# do (Perl's DBD::Firebird, PHP's PDO_Firebird: php-interbase is the
# release's own PHP version of it; Qt 5's QIBASE driver, through PyQt5's
# QtSql); they reach any engine's server over TCP.
packages="$packages libdbd-firebird-perl php-cli php-interbase python3-pyqt5.qtsql libqt5sql5-ibase"
# ip, with which the UUID node tests give network namespaces of their own
# the cards they need (two containers with one card address, say).
packages="$packages iproute2"
if [ -n "$cross" ]; then
  [ "$FB_LAYOUT" = debian ] || { echo "deps.sh: --arch arm64 builds against Debian's Firebird, not $FB_ROOT" >&2; exit 2; }
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    [ "$(id -u)" -eq 0 ] || { echo "vexal: the arm64 cross build needs: sudo dpkg --add-architecture arm64 && sudo apt-get update" >&2; exit 1; }
    echo "vexal: adding the arm64 architecture" >&2
    dpkg --add-architecture arm64
    apt-get update -qq
    updated=1
  fi
  packages="$packages g++-aarch64-linux-gnu libfbclient2:arm64"
fi
# hardening-check (the hardening test), from devscripts without the many
# packaging tools it recommends.
lean="devscripts"
missing="" missing_lean=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
for p in $lean; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_lean="$missing_lean $p"
done
# The arm64 libib_util.so, unpacked from Debian's package of the same version
# as the machine's.
ibutil=/var/cache/vexal/arm64
if [ -n "$cross" ] && [ ! -f "$ibutil/usr/lib/aarch64-linux-gnu/libib_util.so" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "vexal: the arm64 cross build needs root once, to unpack libib-util:arm64 into $ibutil" >&2; exit 1; }
  [ -n "$updated" ] || { apt-get update -qq; updated=1; }
  v=$(dpkg-query -W -f='${Version}' libib-util 2>/dev/null || true)
  d=$(mktemp -d)
  (cd "$d" && chown _apt "$d" 2>/dev/null; apt-get download -qq "libib-util:arm64${v:+=$v}") >&2 ||
    { rm -rf "$d"; echo "vexal: cannot download libib-util:arm64" >&2; exit 1; }
  mkdir -p "$ibutil"
  dpkg-deb -x "$d"/libib-util_*_arm64.deb "$ibutil"
  rm -rf "$d"
fi
[ -z "$missing$missing_lean" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "vexal: installing$missing$missing_lean" >&2
  export DEBIAN_FRONTEND=noninteractive
  [ -n "$updated" ] || apt-get update -qq
  # The server package's post-install cannot start a service in a container;
  # the embedded engine needs none, so that failure is harmless.
  [ -z "$missing" ] || apt-get install -y -qq $missing >/dev/null || apt-get install -y -qq $missing
  [ -z "$missing_lean" ] || apt-get install -y -qq --no-install-recommends $missing_lean >/dev/null
else
  echo "vexal needs these Debian packages; install them with:" >&2
  [ -z "$missing" ] || echo "  sudo apt-get install -y$missing" >&2
  [ -z "$missing_lean" ] || echo "  sudo apt-get install -y --no-install-recommends$missing_lean" >&2
  exit 1
fi
