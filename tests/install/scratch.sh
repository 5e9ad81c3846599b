# Sourced by the installer tests (with build set to the build folder):
# scratch NAME makes the test's scratch folder $work, removed when the test
# exits, and fail reports a failed check.
scratch() {
  work="$build/testdb/$1-$$"
  rm -rf "$work"; mkdir -p "$work"
  trap 'rm -rf "$work"' EXIT
}
fail() { echo "FAIL: $*" >&2; exit 1; }
