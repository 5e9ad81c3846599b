#!/bin/sh
# Makes sure the Debian packages the build and the tests need are present:
# installs them when run as root, otherwise prints the command to run.
# With FB_ROOT (or FIREBIRD) naming an engine root of Firebird's own layout,
# only that engine's runtime libraries and the build's tools.
# The Firebird engine and tools are those of the client library's version:
# the one installed, or else the one this Debian release ships (3.0 on
# Debian 12, 4.0 on Debian 13), so the suite tests the release's own engine.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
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
fi
# The client libraries of the test that calls the functions as applications
# do (Perl's DBD::Firebird, PHP's PDO_Firebird: php-interbase is the
# release's own PHP version of it); they reach any engine's server over TCP.
packages="$packages libdbd-firebird-perl php-cli php-interbase"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "vexal: installing$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  [ -n "$updated" ] || apt-get update -qq
  # The server package's post-install cannot start a service in a container;
  # the embedded engine needs none, so that failure is harmless.
  apt-get install -y -qq $missing >/dev/null || apt-get install -y -qq $missing
else
  echo "vexal needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
