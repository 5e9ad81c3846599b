#!/bin/sh
# Checks, in the manner of auditwheel, that every ELF file of a tarball (or
# of a folder, or the files named) loads on the tarball's floor: it reads
# each file's needed symbol versions (readelf, any processor's files) and
# fails on one newer than
#   GLIBC_2.17          glibc 2.17 (RHEL 7, Firebird 5's own release builds)
#   GLIBCXX_3.4.19      the libstdc++ of GCC 4.8 (RHEL 7's)
#   CXXABI_1.3.7
#   GCC_4.8.0           its libgcc_s
# and on a program that exports anything of the libstdc++ it carries.
# Each finding names the file, the version and the symbols that need it.
# --glibc-only leaves libstdc++ out: the headers of a compiler newer than
# Debian 12's GCC 12 (where releases are made) call functions of their own
# libstdc++ (GCC 13's basic_string::_M_replace_cold, GLIBCXX_3.4.31), so a
# tarball built with one needs that libstdc++ or newer.
#   scripts/glibc-floor.sh [--glibc-only] TARBALL.tar.gz | FOLDER | FILE...
set -eu
glibc_only=""
[ "${1:-}" = --glibc-only ] && { glibc_only=1; shift; }
[ $# -ge 1 ] || { echo "usage: glibc-floor.sh [--glibc-only] TARBALL.tar.gz | FOLDER | FILE..." >&2; exit 2; }
command -v readelf > /dev/null 2>&1 || { echo "glibc-floor.sh: needs readelf (binutils)" >&2; exit 2; }
floor_glibc=${VEXAL_FLOOR_GLIBC:-2.17}
floor_glibcxx=3.4.19 floor_cxxabi=1.3.7 floor_gcc=4.8.0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ $# -eq 1 ] && [ -f "$1" ] && case $1 in *.tar.gz|*.tgz) true ;; *) false ;; esac; then
  tar -xzf "$1" -C "$tmp"
  set -- "$tmp"
fi
find "$@" -type f | sort > "$tmp/files"
# Is version A (dotted numbers) newer than B?
newer() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]; }
bad=0 n=0
while IFS= read -r f; do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  n=$((n + 1))
  name=${f#"$tmp"/}
  # The version needs: "Name: GLIBC_2.34  Flags: none  Version: 5".
  for v in $(readelf -W -V "$f" | sed -n 's/^ *0x[0-9a-f]*: *Name: \([A-Z_]*_[0-9.]*\) .*/\1/p' | sort -u); do
    case $v in
      GLIBC_PRIVATE) over=1 ;;
      GLIBC_[0-9]*) newer "${v#GLIBC_}" "$floor_glibc" && over=1 || over="" ;;
      GLIBCXX_[0-9]*) newer "${v#GLIBCXX_}" "$floor_glibcxx" && over=1 || over="" ;;
      CXXABI_[0-9]*) newer "${v#CXXABI_}" "$floor_cxxabi" && over=1 || over="" ;;
      GCC_[0-9]*) newer "${v#GCC_}" "$floor_gcc" && over=1 || over="" ;;
      *) over="" ;;
    esac
    case $v in GLIBC_*) ;; *) [ -z "$glibc_only" ] || over="" ;; esac
    [ -z "$over" ] && continue
    syms=$(readelf -W --dyn-syms "$f" | awk -v v="@$v" '{ for (i = 1; i <= NF; i++) if (index($i, v) && substr($i, length($i) - length(v) + 1) == v) print substr($i, 1, length($i) - length(v)) }' | sort -u | tr '\n' ' ')
    echo "$name needs $v (above the floor): ${syms:-(no symbol named)}"
    bad=1
  done
  # A program that carries libstdc++ must not export it (a library loaded
  # later would bind to this copy).
  if readelf -W -h "$f" | grep -q 'Type: *DYN' && readelf -W -l "$f" | grep -q 'INTERP'; then
    exported=$(readelf -W --dyn-syms "$f" | awk '$7 != "UND" && $5 != "LOCAL" && $8 ~ /^_Z/ { print $8 }' | head -n 5 | tr '\n' ' ')
    [ -z "$exported" ] || { echo "$name is a program that exports C++ symbols: $exported"; bad=1; }
  fi
done < "$tmp/files"
[ "$n" -gt 0 ] || { echo "glibc-floor.sh: no ELF file in $*" >&2; exit 1; }
[ "$bad" -eq 0 ] || { echo "glibc-floor.sh: $n ELF files, some above the floor (glibc $floor_glibc, libstdc++ $floor_glibcxx, CXXABI $floor_cxxabi)" >&2; exit 1; }
if [ -n "$glibc_only" ]; then
  echo "glibc-floor.sh: $n ELF files, none needs more than glibc $floor_glibc (libstdc++ not checked)"
else
  echo "glibc-floor.sh: $n ELF files, none needs more than glibc $floor_glibc, GLIBCXX_$floor_glibcxx, CXXABI_$floor_cxxabi, GCC_$floor_gcc"
fi
