#!/bin/sh
# Writes the Debian package's documents from the project's own files, so
# that each has one source:
#   OUT/changelog.gz   the Debian-format changelog, from CHANGELOG.md; its
#                      newest entry must be the version being packaged
#   OUT/copyright      the machine-readable copyright file, from LICENSE
#   OUT/vexal-db.1.gz  the manual page, docs/vexal-db.1
# Compressed with gzip -9n (no name or time stamp), as Debian's tools do, so
# that the same sources give the same bytes.
#   docs.sh SOURCE_DIR OUT_DIR VERSION "NAME <ADDRESS>"
set -eu
[ $# -eq 4 ] || { echo "usage: docs.sh SOURCE_DIR OUT_DIR VERSION MAINTAINER" >&2; exit 2; }
src=$1 out=$2 version=$3 maintainer=$4
mkdir -p "$out"

# "## 1.0.0 - 2026-12-25" starts an entry, "- text" an item, "  text"
# continues it; anything else (the title, the introduction) is not part of
# an entry. Backquotes are Markdown, not text.
newest=$(sed -n 's/^## \([^ ]*\) - [0-9-]*$/\1/p' "$src/CHANGELOG.md" | head -n 1)
[ "$newest" = "$version" ] ||
  { echo "docs.sh: the newest entry of CHANGELOG.md is '$newest', not this version $version: add its entry" >&2; exit 1; }
tr -d '`' < "$src/CHANGELOG.md" | awk -v who="$maintainer" '
  function close_entry() { if (open) printf "\n -- %s  %s\n", who, when; open = 0 }
  /^## [^ ]+ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/ {
    close_entry()
    if (seen++) printf "\n"
    cmd = "LC_ALL=C date -u -R -d " $4; cmd | getline when; close(cmd)
    printf "vexal (%s) unstable; urgency=medium\n\n", $2
    open = 1; next
  }
  /^## / { printf "docs.sh: CHANGELOG.md line %d is not a heading \"## VERSION - YYYY-MM-DD\": %s\n", NR, $0 > "/dev/stderr"; bad = 1; exit 1 }
  /^#/ { close_entry(); next }
  open && /^- / { printf "  * %s\n", substr($0, 3); next }
  open && /^  [^ ]/ { printf "    %s\n", substr($0, 3); next }
  open && /^$/ { next }
  open { printf "docs.sh: CHANGELOG.md line %d is neither an item nor its continuation: %s\n", NR, $0 > "/dev/stderr"; bad = 1; exit 1 }
  END { if (!bad) close_entry(); exit bad }
' > "$out/changelog"
gzip -9n -c "$out/changelog" > "$out/changelog.gz"

# LICENSE: a title, the copyright line, then the licence text, which the
# copyright file carries indented by one space, empty lines as " .".
holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE" | head -n 1)
[ -n "$holder" ] || { echo "docs.sh: LICENSE has no 'Copyright (c) ' line" >&2; exit 1; }
{
  printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'
  printf 'Upstream-Name: vexal\nUpstream-Contact: %s\n' "$maintainer"
  printf 'Comment: libvexal_udr.so is compiled with the public interface header of\n'
  printf ' Firebird (firebird/Interface.h, Initial Developer'"'"'s Public License 1.0),\n'
  printf ' whose terms are in /usr/share/doc/libfbclient2/copyright.\n'
  printf '\nFiles: *\nCopyright: %s\nLicense: Expat\n' "$holder"
  sed '1,/^Copyright (c) /d' "$src/LICENSE" | sed '/./,$!d' | sed 's/^$/./; s/^/ /'
} > "$out/copyright"

gzip -9n -c "$src/docs/vexal-db.1" > "$out/vexal-db.1.gz"
