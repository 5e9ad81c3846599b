#!/bin/sh
# Runs a command of this source tree inside a Debian 12 arm64 root on an
# x86_64 machine, every arm64 program run by qemu-user: how CI runs the suite
# with Debian's arm64 Firebird.
#   scripts/arm64-root.sh [--copy PATH]... [--out DIR] COMMAND...
#   scripts/arm64-root.sh scripts/test.sh --normal
# The root itself is scripts/debian-root.sh's (made with debootstrap --arch
# arm64, cached, a fresh copy each run; --copy and --out as there). This
# script installs qemu-user-static when it is missing and registers its
# aarch64 interpreter with the kernel's binfmt_misc for the run, with the
# F flag (the kernel opens the interpreter once, so the root needs no copy
# of it), and removes that registration again when the run ends, however it
# ends. A registration of the system's (binfmt-support's, systemd's) is used
# and left as it was. Needs root.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "arm64-root.sh: needs root (binfmt_misc, debootstrap, chroot)" >&2; exit 2; }
suite=${SUITE:-bookworm}
conf=/usr/lib/binfmt.d/qemu-aarch64.conf
if [ ! -f "$conf" ] || [ ! -x /usr/bin/qemu-aarch64-static ]; then
  echo "arm64-root.sh: installing qemu-user-static" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
fi

bfm=/proc/sys/fs/binfmt_misc
mounted="" ours=""
cleanup() {
  [ -z "$ours" ] || { echo -1 > "$bfm/$ours" 2>/dev/null || true; }
  [ -z "$mounted" ] || umount "$bfm" 2>/dev/null || true
  ours="" mounted=""
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ ! -f "$bfm/register" ]; then
  mount -t binfmt_misc binfmt_misc "$bfm" || { echo "arm64-root.sh: cannot mount binfmt_misc" >&2; exit 1; }
  mounted=1
fi
# A registration of the system's (binfmt-support's, systemd's) is used and
# left alone. Otherwise this run registers one of its own, under a name of
# its own (runs at the same time each have theirs: removing one leaves the
# others working).
registered=""
for f in "$bfm"/*; do
  [ -f "$f" ] || continue
  case ${f##*/} in register|status|vexal-aarch64-*) continue ;; esac
  if grep -q '^enabled' "$f" && grep -q '^magic 7f454c460201010000000000000000000200b700' "$f"; then registered=${f##*/}; fi
done
if [ -z "$registered" ]; then
  # Debian's own line for the aarch64 interpreter, with F, so that programs
  # inside a chroot find it.
  name=vexal-aarch64-$$
  line=$(sed -n 's/^:qemu-aarch64:/:'"$name"':/p' "$conf")
  case ${line##*:} in *F*) ;; *) line=${line}F ;; esac
  [ -n "$line" ] || { echo "arm64-root.sh: no aarch64 line in $conf" >&2; exit 1; }
  printf '%s' "$line" > "$bfm/register" || { echo "arm64-root.sh: cannot register the aarch64 interpreter" >&2; exit 1; }
  ours=$name
  echo "arm64-root.sh: registered $ours with binfmt_misc for this run" >&2
else
  echo "arm64-root.sh: using the aarch64 interpreter registered as $registered" >&2
fi
CACHE=${CACHE:-/var/cache/vexal/roots}
export CACHE
# debian-root.sh's options, then the suite, then the command. Not exec: the
# registration is removed when the run ends.
opts=""
while :; do
  case ${1:-} in
    --copy|--out) [ $# -ge 2 ] || { echo "arm64-root.sh: $1 needs a value" >&2; exit 2; }
                  opts="$opts $1 '$(printf '%s' "$2" | sed "s/'/'\\\\''/g")'"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: arm64-root.sh [--copy PATH]... [--out DIR] COMMAND..." >&2; exit 2; }
rc=0
eval "set -- $opts --arch arm64 $suite \"\$@\""
"$here/debian-root.sh" "$@" || rc=$?
exit $rc
