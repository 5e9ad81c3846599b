#!/bin/sh
# Makes a build's release artefacts in OUT_DIR (default BUILD_DIR/release):
# the Debian package and its debug symbols (CPack: vexal_*.deb,
# vexal-dbgsym_*.ddeb), the tarball for engines of Firebird's own layout
# (scripts/tarball.sh), and SHA256SUMS, the checksums of those files, by
# which a user checks a download (docs/release.md). Every file is the same,
# byte for byte, for the same commit, whoever builds it where and when.
#   scripts/release.sh BUILD_DIR [OUT_DIR]     prints OUT_DIR
set -eu
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: release.sh BUILD_DIR [OUT_DIR]" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
out=${2:-$build/release}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.tar.gz "$out/SHA256SUMS"
(cd "$build" && cpack -G DEB -B "$out" > "$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages" "$out/cpack.log"
sh "$src/scripts/tarball.sh" "$build" "$out" > /dev/null
(cd "$out" && ls vexal_*.deb vexal-dbgsym_*.ddeb vexal-*.tar.gz 2>/dev/null | LC_ALL=C sort | xargs sha256sum > SHA256SUMS)
echo "$out"
