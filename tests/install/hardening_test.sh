#!/bin/sh
# Every binary the project ships is hardened as Debian's hardening=+all
# builds it: hardening-check (devscripts) passes on each (PIE for a
# program, stack protector, fortified functions, full RELRO and immediate
# binding), and every compilation unit of the project's own code in it was
# compiled with the stack protector (strong), stack clash protection and
# control-flow protection: -fcf-protection on x86_64, branch protection
# (-mbranch-protection=standard) on arm64 (the compiler records its options
# in the debug information, DW_AT_producer; libstdc++ linked into a
# program is the distribution's and recorded otherwise).
# hardening-check reads control-flow protection from the note that the
# linker writes only when every object linked has it: a C library whose
# start files (crti.o) lack it (Debian 12's, built without CET) leaves
# every binary without the note, so there the instructions themselves are
# checked (endbr64 at function entries); the same holds for arm64's branch
# protection note, where hardening-check looks for it.
#   hardening_test.sh FILE...
set -eu
[ $# -ge 1 ] || { echo "usage: hardening_test.sh FILE..." >&2; exit 2; }
command -v hardening-check > /dev/null 2>&1 || { echo "SKIP: hardening-check is not installed (scripts/deps.sh installs devscripts)"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
# (Later versions check each processor's note on every binary: the other
# processor's is skipped where the option exists.)
hardening-check --help 2>&1 | grep -q -- --nobranchprotection && has_branch_check=1 || has_branch_check=""
# Whether the C library's start files carry NOTE (the linker keeps a
# control-flow note only when every object linked has it).
crt_has() { readelf -n "$(${1} -print-file-name=crti.o)" 2>/dev/null | grep -q "$2"; }
for f in "$@"; do
  [ -f "$f" ] || fail "no such file: $f"
  machine=$(readelf -h "$f" | sed -n 's/^ *Machine: *//p')
  skip=""
  case $machine in
    *X86-64*)
      need="-fstack-protector-strong -fstack-clash-protection -fcf-protection"
      [ -z "$has_branch_check" ] || skip=--nobranchprotection
      if ! readelf -n "$f" | grep -q 'x86 feature: IBT, SHSTK'; then
        crt_has "${CXX:-c++}" 'x86 feature: IBT, SHSTK' &&
          fail "$f has no control-flow protection note though the C library's crti.o has one"
        [ "$(objdump -d --no-show-raw-insn "$f" | grep -c 'endbr64')" -gt 100 ] ||
          fail "$f has no endbr64 instructions (not built with -fcf-protection)"
        skip="$skip --nocfprotection"
      fi ;;
    *AArch64*)
      need="-fstack-protector-strong -fstack-clash-protection -mbranch-protection=standard"
      skip=--nocfprotection
      if [ -n "$has_branch_check" ] && ! readelf -n "$f" | grep -q 'AArch64 feature: BTI, PAC'; then
        crt_has "${CXX_AARCH64:-aarch64-linux-gnu-g++}" 'AArch64 feature: BTI' &&
          fail "$f has no branch protection note though the C library's crti.o has one"
        skip="$skip --nobranchprotection"
      fi ;;
    *) fail "$f: no hardening known for $machine" ;;
  esac
  report=$(hardening-check $skip "$f" 2>&1) || { printf '%s\n' "$report"; fail "hardening-check $skip $f"; }
  producers=$(readelf --debug-dump=info "$f" 2>/dev/null | sed -n 's/.*DW_AT_producer *: *\(([^)]*): *\)\{0,1\}//p' | grep -e '-std=c++20' | sort -u)
  [ -n "$producers" ] || fail "$f has no debug information of the project's code (DW_AT_producer)"
  for flag in $need; do
    missing=$(printf '%s\n' "$producers" | grep -v -e " $flag\\( \\|=\\|\$\\)" || true)
    [ -z "$missing" ] || fail "$f: compiled without $flag: $(printf '%s\n' "$missing" | head -n 1)"
  done
  echo "hardened: $f ($machine; hardening-check $skip passes; $need)"
done
