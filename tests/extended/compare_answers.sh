#!/bin/sh
# Compares the answers two builds wrote (extended.sql, extended.sql.udr:
# BUILD/answers-legacy.txt and answers-udr.txt) byte for byte: how CI checks
# that the arm64 build, run under qemu, answers every example and every
# extended-precision case exactly as the x86_64 build does.
#   compare_answers.sh DIR_A NAME_A DIR_B NAME_B
# Each front end's file must be in both folders (a front end that cannot run
# on an engine writes none: then it must be missing from both). Prints each
# differing line of both, and exits 1 on any difference.
set -eu
[ $# -eq 4 ] || { echo "usage: compare_answers.sh DIR_A NAME_A DIR_B NAME_B" >&2; exit 2; }
a=$1 an=$2 b=$3 bn=$4
compared=0 failed=0
for f in answers-legacy.txt answers-udr.txt; do
  if [ ! -f "$a/$f" ] && [ ! -f "$b/$f" ]; then continue; fi
  for d in "$a" "$b"; do
    [ -f "$d/$f" ] || { echo "compare_answers.sh: no $d/$f" >&2; exit 1; }
  done
  compared=$((compared + 1))
  if cmp -s "$a/$f" "$b/$f"; then
    echo "compare_answers.sh: $f: $(wc -l < "$a/$f") answers, the same on $an and $bn" >&2
  else
    failed=$((failed + 1))
    echo "compare_answers.sh: $f differs between $an (<) and $bn (>):" >&2
    diff "$a/$f" "$b/$f" | grep '^[<>]' >&2 || true
  fi
done
[ "$compared" -gt 0 ] || { echo "compare_answers.sh: no answers in $a or $b" >&2; exit 1; }
echo "compare_answers.sh: $compared files compared, $failed differ" >&2
[ "$failed" -eq 0 ]
