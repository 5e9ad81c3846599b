#!/bin/sh
# Makes sure the Debian packages the build and the tests need are present:
# installs them when run as root, otherwise prints the command to run.
set -eu
packages="cmake ninja-build g++ pkg-config firebird-dev libfbclient2 libib-util firebird3.0-server-core
firebird3.0-utils libboost-dev libgtest-dev googletest libbenchmark-dev libssl-dev"
# The server program of the same engine, for the test that runs a real server.
packages="$packages $(echo "$packages" | tr ' ' '\n' | sed -n 's/-server-core$/-server/p')"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "vexal: installing$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # The server package's post-install cannot start a service in a container;
  # the embedded engine needs none, so that failure is harmless.
  apt-get install -y -qq $missing >/dev/null || apt-get install -y -qq $missing
else
  echo "vexal needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
