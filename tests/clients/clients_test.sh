#!/bin/sh
# The library through client libraries as applications call it: prepared
# statements with bound parameters from Perl (DBD::Firebird), PHP
# (PDO_Firebird) and Qt 5's QIBASE driver (through PyQt5), Debian's packages, through both front ends, against a
# private server (scripts/fbserver.sh) over TCP, as a user who does not own
# the database. The cases (cases.json) cover every parameter type the
# declarations take and the forms the documentation recommends; one shows
# how a client pads a legacy text parameter.
#   clients_test.sh BUILD_DIR SOURCE_DIR
# A client whose library is not installed is skipped with the reason; exits
# 77 (skipped) when neither is, or no server program is installed.
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
here=$src/tests/clients
. "$src/scripts/fbenv.sh"
. "$src/tests/install/test-server.sh"

clients=""
if perl -MDBD::Firebird -e 1 2> /dev/null; then clients="$clients perl"
else echo "skipped perl: DBD::Firebird is not installed (Debian package libdbd-firebird-perl)"; fi
if php -r 'exit(in_array("firebird", PDO::getAvailableDrivers()) ? 0 : 1);' 2> /dev/null; then clients="$clients php"
else echo "skipped php: PHP's PDO_Firebird is not installed (Debian package php-interbase)"; fi
# PyQt5 is Debian's, for Debian's own Python (not another one first on PATH).
qt_python=python3
[ ! -x /usr/bin/python3 ] || qt_python=/usr/bin/python3
if QT_QPA_PLATFORM=offscreen "$qt_python" -c 'import sys
from PyQt5.QtCore import QCoreApplication
from PyQt5.QtSql import QSqlDatabase
app = QCoreApplication([])
sys.exit(0 if "QIBASE" in QSqlDatabase.drivers() else 1)' 2> /dev/null; then clients="$clients qt"
else echo "skipped qt: Qt 5's QIBASE driver is not installed (Debian packages python3-pyqt5.qtsql libqt5sql5-ibase)"; fi
[ -n "$clients" ] || skip "no client library is installed (scripts/deps.sh installs them)"

test_server clients
isql() { "$FB_ISQL" -q -ch UTF8 "$@"; }
tool() { "$src/scripts/vexal-db" --share "$build/sql" "$@" < /dev/null; }

# Firebird 6 cannot run legacy functions: there the cases go through UDR only.
fronts="legacy udr"
if [ "${FB_VERSION%%.*}" -ge 6 ]; then
  fronts=udr
  echo "skipped legacy: Firebird $FB_VERSION cannot run legacy external functions"
fi
app_password=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n') app_made=""
for front in $fronts; do
  db="127.0.0.1/$FBS_PORT:$work/db/$front.fdb"
  fbs_create "$db" || fail "create the $front database"
  if [ "$front" = udr ]; then tool --udr install "$db"; else tool install "$db"; fi > "$work/install.out" 2>&1 ||
    fail "vexal-db install ($front): $(cat "$work/install.out")"
  # The application's own user and tables; vexal-db's first install lets
  # every user execute the functions (EXECUTE to PUBLIC).
  {
    # The user lives in the server's security database: made once.
    [ -n "$app_made" ] || printf "CREATE USER APP PASSWORD '%s';\n" "$app_password"
    echo "CREATE TABLE notes (id INTEGER PRIMARY KEY, body BLOB SUB_TYPE TEXT CHARACTER SET UTF8);"
    echo "CREATE TABLE ids (id INTEGER PRIMARY KEY, u CHAR(16) CHARACTER SET OCTETS);"
    echo "GRANT ALL ON notes TO PUBLIC;"
    echo "GRANT ALL ON ids TO PUBLIC;"
    echo "COMMIT;"
  } > "$work/setup.sql"
  isql -b -i "$work/setup.sql" "$db" > "$work/setup.out" 2>&1 || fail "setup of the $front database: $(cat "$work/setup.out")"
  app_made=1
done

# The clients use their own library's configuration (the client library of
# the machine, which reaches any engine's server over TCP), as the
# application user.
mkdir -p "$work/app-lock"
failed=0 n=0
for front in $fronts; do
  db="127.0.0.1/$FBS_PORT:$work/db/$front.fdb"
  for client in $clients; do
    case $client in
      perl) run="perl $here/client.pl" ;;
      php) run="php $here/client.php" ;;
      qt) run="$qt_python $here/client.py" ;;
    esac
    env -u FIREBIRD FIREBIRD_LOCK="$work/app-lock" FIREBIRD_TMP="$work/app-lock" ISC_USER=APP ISC_PASSWORD="$app_password" \
      $run "$here/cases.json" "$front" "$db" > "$work/$client-$front.out" 2>&1 || failed=$((failed + 1))
    cat "$work/$client-$front.out"
    n=$((n + $(grep -c '^ok ' "$work/$client-$front.out" || true)))
  done
done
[ "$failed" -eq 0 ] || fail "$failed client runs had failures (above)"
[ "$n" -gt 0 ] || fail "no case ran"
fbs_stop
echo "clients: $n cases passed on Firebird $FB_VERSION (clients:$clients; front ends: $fronts)"
