#!/bin/sh
# The Debian package and its debug symbols pass lintian, the one of the
# Debian release they are built on: any error or warning fails, as does a
# hardening tag of any level, and lintian's report is printed; the packages are built under umask 002.
# Exits 77 (skipped) without lintian.
#   lintian_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
command -v lintian > /dev/null 2>&1 || { echo "SKIP: lintian is not installed (scripts/deps.sh installs it)"; exit 77; }
. "$src/tests/install/package-lib.sh"
# Built under umask 002 (Debian 13's default for ordinary users), which
# makes the staging folders group-writable: the packages must not keep that.
umask 002
make_package
rc=0
report=$(lintian --fail-on error,warning --display-info $deb $ddeb 2>&1) || rc=$?
# lintian also says that it runs as root, which is no finding.
report=$(printf '%s\n' "$report" | grep -v '^running with root privileges is not recommended!$' || true)
# No hardening tag at any level (hardening-no-fortify-functions is only
# information).
if [ "$rc" -ne 0 ] || printf '%s\n' "$report" | grep -q -e '^[EW]: ' -e '^[EWIP]: .* hardening-'; then
  printf '%s\n' "$report"
  fail "lintian $(lintian --version) reports errors or warnings on $(basename "$deb") ${ddeb:+$(basename "$ddeb")}"
fi
echo "lintian $(lintian --version): no errors or warnings on $(basename "$deb") ${ddeb:+$(basename "$ddeb")}"
