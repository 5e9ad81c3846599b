#!/bin/sh
# Builds the library and opens an embedded demo database in which every
# function is declared. With arguments, runs each as an SQL statement and
# exits; without, starts isql for interactive use.
#   scripts/demo.sh
#   scripts/demo.sh "SELECT addmonth(TIMESTAMP '2001-01-31', 1) FROM rdb\$database"
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
# The engine fbenv.sh finds (FB_ROOT or FIREBIRD name another); a release
# tree's build has a folder of its own, as in scripts/test.sh.
. scripts/fbenv.sh
dir=build
[ "$FB_LAYOUT" = tarball ] && dir=build-fb${FB_VERSION%%.*}
export FB_ROOT
scripts/build.sh "$dir" -- vexal vexal_udr vexal_fbroot vexal_generated >/dev/null
root=$(pwd)/$dir
fb_private "$root/fbroot"
db="$root/demo/demo.fdb"
# Firebird 6 cannot run legacy functions: the demo declares UDRs there.
declare=$root/sql/declare.sql
[ "${FB_VERSION%%.*}" -lt 6 ] || declare=$root/sql/declare_udr.sql
# A new demo database whenever the declarations change.
if [ ! -f "$db" ] || [ "$declare" -nt "$db" ]; then
  mkdir -p "$root/demo"
  rm -f "$db"
  printf "SET BAIL ON;\nCREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\nINPUT '%s';\n" \
    "$db" "$declare" | "$FB_ISQL" -q -ch UTF8 >/dev/null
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
