#!/bin/sh
# Writes the catalogue form of every declaration (what the engine stores for
# it) by applying declare.sql to a scratch embedded database:
#   signatures.sh FBROOT DECLARE_SQL CATALOGUE_SQL OUTPUT
# The installer compares a database's catalogue with this file.
set -eu
. "$(dirname "$0")/fbenv.sh"
root=$1 declare=$2 catalogue=$3 out=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fb_private "$root"
printf "SET BAIL ON;\nCREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\nINPUT '%s';\n" "$work/s.fdb" "$declare" \
  | "$FB_ISQL" -q -ch UTF8 > "$work/create.out" 2>&1 || { cat "$work/create.out" >&2; exit 1; }
"$FB_ISQL" -q -b -ch UTF8 -i "$catalogue" "$work/s.fdb" > "$work/cat.out"
sed -n 's/[[:space:]]*$//; /^[FA]|/p' "$work/cat.out" | sort -u > "$out"
