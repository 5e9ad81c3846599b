#!/bin/sh
# packaging/debian/docs.sh on a small project: a changelog of two versions
# becomes a Debian changelog that dpkg reads back entry by entry, and the
# build stops when the newest entry is not the version being built, a line
# is neither an item nor its continuation, or a heading has another form.
#   package_docs_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
. "$(dirname "$0")/scratch.sh"
scratch package-docs
mkdir -p "$work/p/docs"
p=$work/p
cp "$src/LICENSE" "$p/LICENSE"
printf '.TH T 1\n.SH NAME\nt \\- t\n' > "$p/docs/vexal-db.1"
cat > "$p/CHANGELOG.md" <<'MD'
# Changelog

An introduction, which is no entry.

## 1.1.0 - 2025-01-01

- Faster `addday`: it now takes
  half the time.
- A second item.

## 1.0.0 - 2024-02-29

- First release.
MD
who="Ann Example <ann@example.org>"
sh "$src/packaging/debian/docs.sh" "$p" "$work/out" 1.1.0 "$who" || fail "docs.sh on a valid changelog"
zcat "$work/out/changelog.gz" > "$work/changelog"
parsed=$(dpkg-parsechangelog -l "$work/changelog" --format rfc822 --all | sed -n 's/^\(Version\|Date\): //p' | tr '\n' '|')
[ "$parsed" = "1.1.0|Wed, 01 Jan 2025 00:00:00 +0000|1.0.0|Thu, 29 Feb 2024 00:00:00 +0000|" ] ||
  fail "entries read back: $parsed"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$who" ] || fail "maintainer"
grep -qx '  \* Faster addday: it now takes' "$work/changelog" || fail "item: $(cat "$work/changelog")"
grep -qx '    half the time\.' "$work/changelog" || fail "continuation: $(cat "$work/changelog")"
grep -qx 'Copyright: 2026 the vexal developers' "$work/out/copyright" || fail "copyright holder: $(cat "$work/out/copyright")"
[ "$(sed -n '/^License: Expat$/,$p' "$work/out/copyright" | sed -n '$p')" = " SOFTWARE." ] || fail "licence text"
zcat "$work/out/vexal-db.1.gz" | cmp -s - "$p/docs/vexal-db.1" || fail "manual page"

# Refusals: the message names what to do.
check_refused() { # version what expected-message
  if sh "$src/packaging/debian/docs.sh" "$p" "$work/bad" "$1" "$who" 2> "$work/err"; then fail "$2 accepted"; fi
  grep -q "$3" "$work/err" || fail "$2: $(cat "$work/err")"
}
check_refused 1.2.0 "a version without an entry" "is '1.1.0', not this version 1.2.0: add its entry"
sed -i 's/^- A second item\./A second item without its dash./' "$p/CHANGELOG.md"
check_refused 1.1.0 "a stray line" "line 9 is neither an item nor its continuation"
sed -i 's/^A second item without its dash\./- A second item./; s/^## 1.0.0 - 2024-02-29$/## 1.0.0 (2024-02-29)/' "$p/CHANGELOG.md"
check_refused 1.1.0 "a heading of another form" "line 11 is not a heading"
echo "package documents: all checks passed"
