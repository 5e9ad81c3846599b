#!/bin/sh
# vexal-db stopped at any moment of a run: HUP, INT and TERM at a sweep of
# delays across a whole install and uninstall (INT at its default and
# ignored, as in a background job of a script), and SIGKILL; both front
# ends. What vexal-db says is checked against the catalogue each time:
# "done" (exit 0) only when the database holds the whole change, "nothing
# was changed" only when it is as it was, a change reported committed only
# when it is; never a change in part, nothing committed after vexal-db is
# gone, nothing left in its temporary folder.
#   signals_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
. "$src/scripts/fbenv.sh"
fb_private "$build/fbroot"
. "$(dirname "$0")/scratch.sh"
scratch signals
total=$(wc -l < "$build/sql/declarations.tsv")
declared() {
  printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM rdb$functions WHERE COALESCE(rdb$system_flag, 0) = 0;\n' |
    "$FB_ISQL" -q "$1" | tr -d ' \n'
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
fronts="legacy udr"
[ "${FB_VERSION%%.*}" -lt 6 ] || fronts=udr  # (no legacy functions on Firebird 6)
mkdir "$work/tmp"
trials=0 kept=0 done=0 late=0
# trial FRONT ACTION SIGNAL DISPOSITION DELAY_MS: one run, stopped after the
# delay; the database holds no function before an install and all of them
# before an uninstall.
trial() {
  front=$1 action=$2 sig=$3 disp=$4 delay=$5
  db="$work/t.fdb" opt=""
  [ "$front" = legacy ] || opt=--udr
  rm -f "$db"
  printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$db" | "$FB_ISQL" -q
  if [ "$action" = install ]; then before=0 after=$total; else
    "$src/scripts/vexal-db" --share "$build/sql" $opt install "$db" < /dev/null 2> /dev/null || fail "setup install"
    before=$total after=0
  fi
  case $disp in
    default) envopt=--default-signal=HUP,INT,TERM ;;
    ignored) envopt=--ignore-signal=INT ;;
  esac
  # (a signal at once may stop the shell's child before it opens the file)
  : > "$work/err"
  TMPDIR=$work/tmp env "$envopt" "$src/scripts/vexal-db" --share "$build/sql" $opt "$action" "$db" \
    < /dev/null > /dev/null 2> "$work/err" &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -s "$sig" "$pid" 2> /dev/null || true
  rc=0; wait "$pid" || rc=$?
  n=$(declared "$db")
  what="$front $action, $sig ($disp) after $delay ms: exit $rc, $n declared"
  case $n in "$before"|"$after") ;; *) fail "$what: a change in part: $(cat "$work/err")" ;; esac
  [ -z "$(ls -A "$work/tmp")" ] || fail "$what: left $(ls -A "$work/tmp")"
  last=$(tail -n 1 "$work/err")
  if [ "$sig" = KILL ]; then
    # Nothing of vexal-db's goes on: what the database holds stays.
    sleep 0.3
    [ "$(declared "$db")" = "$n" ] || fail "$what: the database changed after vexal-db was killed"
  elif [ "$rc" = 0 ]; then
    [ "$n" = "$after" ] && echo "$last" | grep -q "$action done ($total functions)" || fail "$what: $last"
    done=$((done + 1))
  else
    case $sig in HUP) num=1 ;; INT) num=2 ;; TERM) num=15 ;; esac
    [ "$rc" = $((128 + num)) ] || fail "$what: not $((128 + num)): $(cat "$work/err")"
    [ "$disp" != ignored ] || fail "$what: an ignored INT stopped vexal-db"
    case $last in
      "") [ "$n" = "$before" ] || fail "$what: said nothing" ;;  # (stopped as the program started)
      "vexal-db: stopped by SIG$sig; nothing was changed") [ "$n" = "$before" ] || fail "$what: $last"; kept=$((kept + 1)) ;;
      "vexal-db: stopped by SIG$sig after the change was committed: $action done ($total functions)")
        [ "$n" = "$after" ] || fail "$what: $last"; late=$((late + 1)) ;;
      *) fail "$what: says $(cat "$work/err")" ;;
    esac
  fi
  trials=$((trials + 1))
}
for front in $fronts; do
  opt=""
  [ "$front" = legacy ] || opt=--udr
  # How long a whole install takes here: the delays sweep it and a little more.
  rm -f "$work/t.fdb"
  printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$work/t.fdb" | "$FB_ISQL" -q
  t0=$(now_ms)
  "$src/scripts/vexal-db" --share "$build/sql" $opt install "$work/t.fdb" < /dev/null 2> /dev/null || fail "timing install"
  span=$(($(now_ms) - t0 + 50))
  steps=7
  for sig in INT TERM HUP; do
    i=0
    while [ "$i" -le "$steps" ]; do
      trial "$front" install "$sig" default $((span * i / steps))
      i=$((i + 1))
    done
  done
  for delay in 0 $((span / 3)) $((span * 2 / 3)); do
    trial "$front" install INT ignored "$delay"
    trial "$front" uninstall TERM default "$delay"
    trial "$front" install KILL default "$delay"
  done
done
echo "signals: all $trials trials agree with the catalogue (Firebird $FB_VERSION, $fronts):" \
  "$kept stopped with nothing changed, $late stopped after the commit, $done done"
