# fbserver.sh: a private Firebird server process for the tests and the
# benchmark, started from the distribution's server program. Source it after
# scripts/fbenv.sh from a POSIX shell:
#
#   fbs_setup WORK UDF_DIR [CONF_LINE...]
#       makes WORK/root (scripts/make-fbroot.sh), a security database with a
#       SYSDBA password of this run only (FBS_PASSWORD, never on a command
#       line), and a firebird.conf for a server on a free loopback port
#       (FBS_PORT) that loads UDFs from UDF_DIR only; the CONF_LINEs are
#       added to it (BugcheckAbort = 1). Ports listed in FBS_AVOID (a
#       server set up before, that does not listen yet) are not taken.
#   fbs_start    starts the server (FBS_PID) with its lock and temporary
#                files in the root, as the unprivileged user firebird when
#                run as root and that user exists (FBS_USER), else as the
#                caller; it does not wait for the server to listen
#   fbs_clients  exports what the clients need: the root (its providers),
#                lock files of their own, ISC_USER and ISC_PASSWORD
#   fbs_create DATABASE
#                creates a UTF8 database over TCP (127.0.0.1/PORT:path),
#                waiting up to 30 s for the server to listen
#   fbs_stop     stops the server by its process id: SIGTERM, then SIGKILL
#                after 10 s
#
# FBS_SCRIPTS names this folder (for make-fbroot.sh); it defaults to the
# folder of the script that sources this one. The machine's own server, its
# configuration and /tmp/firebird are never touched.

FBS_SCRIPTS=${FBS_SCRIPTS:-$(cd "$(dirname "$0")" && pwd)}
FBS_PID="" FBS_USER="" FBS_PORT="" FBS_PASSWORD="" FBS_ROOT="" FBS_WORK=""

fbs__in_use() { # PORT: something listens on it
  awk -v p="$(printf '%04X' "$1")" '$4 == "0A" && substr($2, length($2) - 3) == p { f = 1 } END { exit !f }' \
    /proc/net/tcp /proc/net/tcp6 2> /dev/null
}

fbs_setup() {
  FBS_WORK=$1
  FBS_ROOT=$1/root
  fbs__udf=$2
  shift 2
  [ -n "$FB_SERVER" ] && [ -n "$FB_PROVIDER" ] && [ -n "$FB_ISQL" ] || {
    echo "fbserver.sh: no Firebird server, engine or isql found" >&2
    return 1
  }
  mkdir -p "$FBS_WORK/client-lock" "$FBS_WORK/setup-lock"
  FBS_PORT=$((20000 + $$ % 30000))
  while fbs__in_use "$FBS_PORT" || case " ${FBS_AVOID:-} " in *" $FBS_PORT "*) true ;; *) false ;; esac; do
    FBS_PORT=$((FBS_PORT + 1))
  done
  # The same engine as the caller's (fbenv.sh), whatever the environment says.
  FB_ROOT=$FB_ROOT sh "$FBS_SCRIPTS/make-fbroot.sh" "$FBS_ROOT" "$fbs__udf" > /dev/null
  FBS_PASSWORD=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')
  fbs__sec=$FBS_ROOT/security.fdb
  printf '# Private root of a vexal test server.\nProviders = %s\nSecurityDatabase = %s\n' "$FB_PROVIDER" "$fbs__sec" \
    > "$FBS_ROOT/firebird.conf"
  # The user is made through the embedded engine, in the security database
  # itself; isql reads the password from its script.
  printf "CREATE DATABASE '%s';\nCREATE USER SYSDBA PASSWORD '%s';\nCOMMIT;\n" "$fbs__sec" "$FBS_PASSWORD" \
    | FIREBIRD="$FBS_ROOT" FIREBIRD_LOCK="$FBS_WORK/setup-lock" FIREBIRD_TMP="$FBS_WORK/setup-lock" ISC_USER=SYSDBA \
      "$FB_ISQL" -q > "$FBS_WORK/setup.out" 2>&1 || { cat "$FBS_WORK/setup.out" >&2; return 1; }
  {
    echo "# Private root of a vexal test server: a server on a loopback port of"
    echo "# its own that loads UDFs from the build folder only."
    echo "Providers = Remote, $FB_PROVIDER, Loopback"
    echo "SecurityDatabase = $fbs__sec"
    echo "RemoteServicePort = $FBS_PORT"
    echo "RemoteBindAddress = 127.0.0.1"
    echo "UdfAccess = Restrict $fbs__udf"
    for fbs__line in "$@"; do echo "$fbs__line"; done
  } > "$FBS_ROOT/firebird.conf"
  : > "$FBS_ROOT/firebird.log"
  mkdir -p "$FBS_WORK/db"
  FBS_USER=""
  if [ "$(id -u)" -eq 0 ] && id firebird > /dev/null 2>&1 && command -v setpriv > /dev/null; then
    FBS_USER=firebird
    chown -R "$FBS_USER:" "$FBS_ROOT/lock" "$FBS_ROOT/tmp" "$FBS_ROOT/firebird.log" "$fbs__sec" "$FBS_WORK/db"
  fi
}

fbs_start() {
  (
    export FIREBIRD="$FBS_ROOT" FIREBIRD_LOCK="$FBS_ROOT/lock" FIREBIRD_TMP="$FBS_ROOT/tmp"
    unset ISC_USER ISC_PASSWORD
    if [ -n "$FBS_USER" ]; then
      exec setpriv --reuid="$FBS_USER" --regid="$FBS_USER" --init-groups -- "$FB_SERVER"
    else
      exec "$FB_SERVER"
    fi
  ) > "$FBS_WORK/server.out" 2>&1 &
  FBS_PID=$!
}

fbs_clients() {
  export FIREBIRD="$FBS_ROOT" FIREBIRD_LOCK="$FBS_WORK/client-lock" FIREBIRD_TMP="$FBS_WORK/client-lock"
  export ISC_USER=SYSDBA ISC_PASSWORD="$FBS_PASSWORD"
}

fbs_create() {
  for fbs__try in $(seq 150); do
    if ! kill -0 "$FBS_PID" 2> /dev/null; then
      cat "$FBS_WORK/server.out" "$FBS_ROOT/firebird.log" >&2
      echo "fbserver.sh: the server stopped" >&2
      return 1
    fi
    printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$1" | "$FB_ISQL" -q > "$FBS_WORK/create.out" 2>&1 &&
      return 0
    sleep 0.2
  done
  cat "$FBS_WORK/create.out" >&2
  echo "fbserver.sh: no connection to the server on port $FBS_PORT" >&2
  return 1
}

fbs_stop() {
  [ -n "$FBS_PID" ] || return 0
  kill -TERM "$FBS_PID" 2> /dev/null || true
  for fbs__try in $(seq 100); do kill -0 "$FBS_PID" 2> /dev/null || break; sleep 0.1; done
  if kill -0 "$FBS_PID" 2> /dev/null; then
    echo "fbserver.sh: server $FBS_PID did not stop on SIGTERM; killed" >&2
    kill -KILL "$FBS_PID" 2> /dev/null || true
  fi
  wait "$FBS_PID" 2> /dev/null || true
  FBS_PID=""
}
