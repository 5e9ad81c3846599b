# Sourced by the package tests, with build set to the build folder: a
# scratch folder $work (removed on exit), fail, and make_package.
. "$(dirname "$0")/scratch.sh"
scratch package

# Builds the Debian package of $build with CPack into $work/pkg and sets deb
# (the package) and ddeb (its debug symbols, empty when CPack makes none).
make_package() {
  (cd "$build" && cpack -G DEB -B "$work/pkg" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail cpack; }
  deb=$(ls "$work"/pkg/vexal_*.deb)
  ddeb=$(ls "$work"/pkg/vexal-dbgsym_*.ddeb 2>/dev/null || true)
}
