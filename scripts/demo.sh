#!/bin/sh
# Builds the library and opens an embedded demo database in which every
# function is declared. With arguments, runs each as an SQL statement and
# exits; without, starts isql for interactive use.
#   scripts/demo.sh
#   scripts/demo.sh "SELECT addmonth(TIMESTAMP '2001-01-31', 1) FROM rdb\$database"
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -- vexal vexal_fbroot vexal_generated >/dev/null
. scripts/fbenv.sh
root=$(pwd)/build
fb_private "$root/fbroot"
db="$root/demo/demo.fdb"
# A new demo database whenever the declarations change.
if [ ! -f "$db" ] || [ "$root/sql/declare.sql" -nt "$db" ]; then
  mkdir -p "$root/demo"
  rm -f "$db"
  printf "SET BAIL ON;\nCREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\nINPUT '%s';\n" \
    "$db" "$root/sql/declare.sql" | "$FB_ISQL" -q -ch UTF8 >/dev/null
fi
if [ $# -eq 0 ]; then
  echo "vexal demo database $db (every function declared). Type SQL; end with ';'. Leave with QUIT;" >&2
  exec "$FB_ISQL" -q -ch UTF8 "$db"
fi
{
  echo "SET BAIL ON;"
  for statement in "$@"; do
    statement=${statement%;}
    printf '%s;\n' "$statement"
  done
} | "$FB_ISQL" -q -ch UTF8 "$db"
