#!/bin/sh
# The guides' commands as a reader runs them: every block marked runnable in
# the README and the guides under docs/ runs, in order, against a private
# server of this build's engine (scripts/fbserver.sh) over TCP, and what a
# guide shows as a block's output is compared with what the block printed
# (tests/docs/run_docs.py says how blocks are marked). A block that fails, or
# prints other lines than its guide shows, fails the test; so does a block
# with no marker.
#   docs_test.sh BUILD_DIR SOURCE_DIR [GUIDE...]
# (the guides named, or every guide)
# Exits 77 (skipped) without a server program.
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
shift 2
. "$src/scripts/fbenv.sh"
. "$src/tests/install/test-server.sh"
command -v bash > /dev/null || skip "no bash"

# Every guide a reader is sent to; the reference is generated and its
# examples are run by the registry's tests. The blocks of the guides named
# with ~ (benchmark and sanitizer runs of many minutes) run only where they
# are marked runnable.
guides="README.md CONTRIBUTING.md docs/admin.md docs/clients.md docs/release.md ~docs/performance.md ~docs/reliability.md"
[ $# -eq 0 ] || guides="$*"

test_server docs
# The password file of the guides' server, in Debian's form (readable by
# this user only, as Debian's is by root only).
(umask 077; : > "$work/SYSDBA.password")
printf 'ISC_USER=%s\nISC_PASSWORD=%s\n' "$ISC_USER" "$ISC_PASSWORD" > "$work/SYSDBA.password"
# The guides begin as a reader does: with no user or password set.
unset ISC_USER ISC_PASSWORD
list=""
for g in $guides; do
  case $g in "~"*) list="$list ~$src/${g#"~"}" ;; *) list="$list $src/$g" ;; esac
done
drivers=$(DOCS_SRC=$src DOCS_BUILD=$build python3 "$src/tests/docs/run_docs.py" "$work" "$FBS_PORT" "$work/SYSDBA.password" \
  "${FB_VERSION%%.*}" $list) || fail "the guides' blocks (above)"
export FB_ISQL FB_ROOT FB_VERSION
# Debian's Python, whose packages (PyQt5) the Qt example uses, whatever
# other Python comes first on PATH.
DOCS_PYTHON=python3
[ ! -x /usr/bin/python3 ] || DOCS_PYTHON=/usr/bin/python3
export DOCS_PYTHON
failed=0
for d in $drivers; do
  if ! DOCS_SRC=$src DOCS_BUILD=$build bash "$d/driver.sh"; then
    echo "FAIL: $(cat "$d/at") failed; it printed:" >&2
    cat "$(cat "$d/at.out")" >&2
    failed=$((failed + 1))
  fi
done
python3 "$src/tests/docs/run_docs.py" --check $drivers || failed=$((failed + 1))
[ "$failed" -eq 0 ] || fail "the guides' commands (above)"
fbs_stop
echo "docs: every runnable block of$list ran as shown on Firebird $FB_VERSION"
