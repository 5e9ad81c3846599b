#!/bin/sh
# Runs a command of this source tree inside a Debian root of another release,
# made with debootstrap: how CI tests the suite against the Firebird that
# release ships (Debian 13 has Firebird 4) on a Debian 12 machine.
#   scripts/debian-root.sh [--copy PATH]... SUITE COMMAND...
#   scripts/debian-root.sh trixie scripts/test.sh
# --copy puts a copy of a file or folder from outside the tree (an engine
# archive, a backup file) at /carry/<its name> in the run's root. --out DIR
# binds the machine's folder DIR at /out in the run's root, for results to
# be read after the run. --runtime makes a root with only the Firebird
# engine of that release (its embedded engine, tools and client) in place
# of the build's packages: enough to run built binaries there, such as the
# tarball's on an older C library. --arch ARCH makes a root of another processor
# (arm64), whose programs the machine runs through qemu-user: the caller
# registers the interpreter with binfmt_misc (scripts/arm64-root.sh does).
#
# The root is made once per machine and suite and kept under CACHE (default
# /var/cache/vexal/roots): a minimal Debian with the build's packages
# (scripts/deps.sh) installed, made again when deps.sh changes. Every run
# works on a fresh copy of it, with the tracked files of this tree (as they
# are in the working tree) at /src, and removes the copy afterwards. Needs
# root; installs debootstrap when it is missing.
set -eu
carry="" out="" arch="" runtime=""
while :; do
  case ${1:-} in
    --runtime) runtime=1; shift; continue ;;
    --copy)
      [ -e "${2:-}" ] || { echo "debian-root.sh: no such file: ${2:-}" >&2; exit 2; }
      carry="$carry $(cd "$(dirname "$2")" && pwd)/$(basename "$2")" ;;
    --out)
      [ -d "${2:-}" ] || { echo "debian-root.sh: no such folder: ${2:-}" >&2; exit 2; }
      out=$(cd "$2" && pwd) ;;
    --arch)
      case ${2:-} in *[!a-z0-9]*|"") echo "debian-root.sh: no such architecture: ${2:-}" >&2; exit 2 ;; esac
      arch=$2 ;;
    *) break ;;
  esac
  shift 2
done
[ $# -ge 2 ] || { echo "usage: debian-root.sh [--copy PATH]... [--out DIR] [--arch ARCH] [--runtime] SUITE COMMAND..." >&2; exit 2; }
suite=$1; shift
case $suite in *[!a-z]*|"") echo "debian-root.sh: no such suite: $suite" >&2; exit 2 ;; esac
# A root of another processor is kept apart from the machine's own.
name=$suite${arch:+-$arch}
src=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "debian-root.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
cache=${CACHE:-/var/cache/vexal/roots}
mkdir -p "$cache"

if ! command -v debootstrap >/dev/null 2>&1; then
  echo "debian-root.sh: installing debootstrap" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi
# The machine's own Debian mirror.
mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '/^deb / { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

run=""
cleanup() {
  [ -n "$run" ] || return 0
  for m in out dev/shm dev/pts dev proc; do umount "$run/$m" 2>/dev/null || umount -l "$run/$m" 2>/dev/null || true; done
  # Removed only once nothing of the machine is mounted inside it.
  if grep -q " $run/" /proc/mounts; then echo "debian-root.sh: left $run (still mounted)" >&2; else rm -rf "$run"; fi
  run=""
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs a command as root inside the root $1, with /proc, /dev and a fresh
# environment.
in_root() {
  r=$1; shift
  mount -t proc proc "$r/proc"
  mount --bind /dev "$r/dev"
  mount -t devpts devpts "$r/dev/pts" 2>/dev/null || true
  mount -t tmpfs tmpfs "$r/dev/shm" 2>/dev/null || true
  cp /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
  [ -z "$out" ] || { mkdir -p "$r/out" && mount --bind "$out" "$r/out"; }
  rc=0
  chroot "$r" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    ${CI:+CI=$CI} DEBIAN_FRONTEND=noninteractive "$@" || rc=$?
  for m in out dev/shm dev/pts dev proc; do umount "$r/$m" 2>/dev/null || umount -l "$r/$m" 2>/dev/null || true; done
  return $rc
}

# A copy of the tracked files of this tree, at $1/src.
copy_tree() {
  mkdir -p "$1/src"
  (cd "$src" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$1/src"
}

# ------------------------------------------------------------ the base root
# One run at a time prepares the cached roots.
exec 9> "$cache/$name.lock"
flock 9
base=$cache/$name
if [ ! -f "$base/.done" ]; then
  rm -rf "$base"
  echo "debian-root.sh: making a $suite${arch:+ $arch} root in $base (log: $base.log)" >&2
  debootstrap --variant=minbase --include=ca-certificates ${arch:+--arch "$arch"} "$suite" "$base" "$mirror" > "$base.log" 2>&1 ||
    { tail -n 20 "$base.log" >&2; exit 1; }
  touch "$base/.done"
fi

# ------------------------------------------- the root with the build's packages
if [ -n "$runtime" ]; then
  key=$(sha256sum "$0" | cut -c1-16)
  ready=$cache/$name-runtime
  what="the Firebird engine of $suite"
  # The engine of the release's client library version (3.0 on Debian 11).
  install='apt-get update -qq &&
    v=$(apt-cache policy libfbclient2 | sed -n "s/^ *Candidate: *\([0-9]*:\)\{0,1\}\([0-9]*\.[0-9]*\).*/\2/p") &&
    [ -n "$v" ] && apt-get install -y -qq libfbclient2 libib-util firebird$v-server-core firebird$v-utils > /dev/null'
else
  key=$(sha256sum "$src/scripts/deps.sh" "$src/scripts/fbenv.sh" | sha256sum | cut -c1-16)
  ready=$cache/$name-deps
  what="the build's packages"
  install='cd /src && scripts/deps.sh'
fi
if [ "$(cat "$ready/.done" 2>/dev/null || true)" != "$key" ]; then
  rm -rf "$ready"
  echo "debian-root.sh: installing $what into a copy of the $suite root" >&2
  cp -a "$base" "$ready"
  rm -f "$ready/.done"
  copy_tree "$ready"
  run=$ready
  in_root "$ready" /bin/sh -c "$install" || { echo "debian-root.sh: installing $what failed" >&2; exit 1; }
  run=""
  rm -rf "$ready/src"
  apt_clean=$ready/var/cache/apt/archives
  rm -f "$apt_clean"/*.deb
  echo "$key" > "$ready/.done"
fi

# ------------------------------------------------------------------- the run
run=$(mktemp -d "$cache/run-$name.XXXXXX")
cp -a "$ready/." "$run/"
flock -u 9
copy_tree "$run"
if [ -n "$carry" ]; then
  mkdir -p "$run/carry"
  for f in $carry; do cp -a "$f" "$run/carry/"; done
fi
echo "debian-root.sh: running in $suite${arch:+ $arch}: $*" >&2
quoted=""
for a in "$@"; do quoted="$quoted '$(printf '%s' "$a" | sed "s/'/'\\\\''/g")'"; done
in_root "$run" /bin/sh -c "cd /src && exec $quoted"
