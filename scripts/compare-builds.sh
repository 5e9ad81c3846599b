#!/bin/sh
# Compares two builds of one commit: their modules (vexal.so,
# libvexal_udr.so) and their release artefacts (scripts/release.sh's
# folders, with SHA256SUMS) must be the same bytes. For each file that
# differs it prints how (diffoscope where it is installed, else the
# archives' listings and the first differing bytes) and fails.
#   scripts/compare-builds.sh BUILD_A RELEASE_A BUILD_B RELEASE_B
set -eu
[ $# -eq 4 ] || { echo "usage: compare-builds.sh BUILD_A RELEASE_A BUILD_B RELEASE_B" >&2; exit 2; }
a=$1 ra=$2 b=$3 rb=$4
show() {
  if command -v diffoscope > /dev/null 2>&1; then
    diffoscope --text - "$1" "$2" | head -n 200 || true
    return
  fi
  case $1 in
    *.deb|*.ddeb)
      for part in control data; do
        for f in "$1" "$2"; do
          mkdir -p "$tmp/x$part"
          dpkg-deb --$( [ $part = control ] && echo ctrl || echo fsys )-tarfile "$f" | tar -tvf - > "$tmp/x$part/$(echo "$f" | tr / _)" 2>&1 || true
        done
        diff "$tmp/x$part/$(echo "$1" | tr / _)" "$tmp/x$part/$(echo "$2" | tr / _)" | head -n 40 || true
      done ;;
    *.tar.gz)
      tar -tvzf "$1" > "$tmp/la" 2>&1; tar -tvzf "$2" > "$tmp/lb" 2>&1
      diff "$tmp/la" "$tmp/lb" | head -n 40 || true ;;
  esac
  cmp -l "$1" "$2" 2>/dev/null | head -n 10 || true
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bad=0 n=0
for f in vexal.so libvexal_udr.so; do
  n=$((n + 1))
  cmp -s "$a/$f" "$b/$f" || { echo "differs: $f"; show "$a/$f" "$b/$f"; bad=1; }
done
[ -s "$ra/SHA256SUMS" ] || { echo "compare-builds.sh: no SHA256SUMS in $ra" >&2; exit 1; }
for f in SHA256SUMS $(awk '{ print $2 }' "$ra/SHA256SUMS"); do
  n=$((n + 1))
  [ -f "$rb/$f" ] || { echo "missing in $rb: $f"; bad=1; continue; }
  cmp -s "$ra/$f" "$rb/$f" || { echo "differs: $f"; show "$ra/$f" "$rb/$f"; bad=1; }
done
[ "$bad" -eq 0 ] || { echo "compare-builds.sh: the two builds differ" >&2; exit 1; }
echo "compare-builds.sh: $n files identical in both builds:"
cat "$ra/SHA256SUMS"
