#!/bin/sh
# Unpacks a Firebird engine tree (a release tarball's /opt/firebird, such as
# those in ../shared/firebird) into a folder of its own, once, after checking
# the archive against the SHA256SUMS file beside it; prints the engine root
# (the tree's firebird/ folder) for FB_ROOT.
#   FB_ROOT=$(scripts/engine-tree.sh ARCHIVE DIR)
set -eu
[ $# -eq 2 ] || { echo "usage: engine-tree.sh ARCHIVE DIR" >&2; exit 2; }
archive=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") dir=$2
[ -f "$archive" ] || { echo "engine-tree.sh: no such archive: $archive" >&2; exit 1; }
sums=$(dirname "$archive")/SHA256SUMS
[ -f "$sums" ] || { echo "engine-tree.sh: no SHA256SUMS beside $archive" >&2; exit 1; }
want=$(awk -v f="$(basename "$archive")" '$2 == f || $2 == "*" f { print $1 }' "$sums")
[ -n "$want" ] || { echo "engine-tree.sh: $(basename "$archive") is not in $sums" >&2; exit 1; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ "$(cat "$dir/.unpacked" 2>/dev/null || true)" != "$want" ]; then
  have=$(sha256sum "$archive" | cut -d' ' -f1)
  [ "$have" = "$want" ] || { echo "engine-tree.sh: $archive does not match its checksum" >&2; exit 1; }
  rm -rf "$dir/firebird" "$dir/.unpacked"
  tar -xJf "$archive" -C "$dir"
  [ -x "$dir/firebird/bin/isql" ] || { echo "engine-tree.sh: $archive holds no firebird/bin/isql" >&2; exit 1; }
  echo "$want" > "$dir/.unpacked"
fi
echo "$dir/firebird"
