#!/usr/bin/env bash
# What the workflow runs to publish a release (tools/publish.sh): the tag
# checked against the project version and a dated section of CHANGELOG.md,
# the notes made from CHANGELOG.md with one line for each paragraph and
# list item, the files to upload checked against SHA256SUMS, which must
# list them all.
# Usage: publish.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../checks.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
publish() { bash "$ROOT/tools/publish.sh" "$@"; }
work=$1/tools-publish
rm -rf "$work"
mkdir -p "$work"
version=$(sed -n 's/^project(zapusk VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
check "CMakeLists.txt names the project version: [$version]" '[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]'

# The tag: only v and the version, whose section in the changelog is dated.
# Each row: tag | the version's heading in the changelog ("" for none) |
# expected output, or "fails" with what the message must hold.
rows=(
    "v$version" "## [$version] - 2026-12-20" "$version"
    "v$version.1" "## [$version] - 2026-12-20" "fails: the tag v$version.1 does not match the project version $version"
    "$version" "## [$version] - 2026-12-20" "fails: the tag $version does not match the project version $version"
    "v9.9.9" "## [$version] - 2026-12-20" "fails: the tag v9.9.9 does not match the project version $version"
    "release-$version" "## [$version] - 2026-12-20" "fails: the tag release-$version does not match"
    "v$version" "## [$version] - Unreleased" "fails: section for $version is not dated"
    "v$version" "## [$version]" "fails: section for $version is not dated"
    "v$version" "" "fails: has no section for $version"
)
for ((i = 0; i < ${#rows[@]}; i += 3)); do
    tag=${rows[i]} heading=${rows[i + 1]} expected=${rows[i + 2]}
    printf '# Changelog\n\n## [Unreleased]\n\n%s\n\n- a change\n' "$heading" >"$work/tag-changelog.md"
    got=$(publish tag "$tag" "$work/tag-changelog.md" 2>&1)
    status=$?
    if [[ $expected == fails:* ]]; then
        check "tag $tag, heading [$heading]: expected a failure saying [${expected#fails: }], got status $status: [$got]" \
            '[ "$status" -ne 0 ] && grep -qF "${expected#fails: }" <<<"$got"'
    else
        check "tag $tag, heading [$heading]: expected [$expected], got status $status: [$got]" '[ "$status" -eq 0 ] && [ "$got" = "$expected" ]'
    fi
done
# This tree's changelog is in the form that the tag check reads: what is not
# yet released under Unreleased, or, on a release commit, the version dated.
check "this tree's CHANGELOG.md has an [Unreleased] section, or the project version's dated" \
    'grep -qx "## \[Unreleased\]" "$ROOT/CHANGELOG.md" || publish tag "v$version" >/dev/null'

# The notes: the version's section alone, whatever comes before and after.
cat >"$work/CHANGELOG.md" <<'CHANGELOG'
# Changelog

## [Unreleased]

- not yet

## [1.1.0] - 2027-02-01

### Fixed

- the later one

## [1.0.0] - 2026-12-20

The first
release, in a paragraph of
three lines.

### Added

- the first one,
  on two lines
  * and a second level,
    also on two

```
code stays
  as it is
```

[1.1.0]: https://example.org/1.1.0
CHANGELOG
# Each row: version and signing | the lines it begins with, blank lines
# left out | what it must not hold.
rows=(
    "1.1.0 unsigned"
    "### Fixed|- the later one|## Checking the download|The programs in the archives and the Windows Installer packages are not signed."
    "not yet|the first one|example.org|2027"
    "1.0.0 signed"
    "The first release, in a paragraph of three lines.|### Added|- the first one, on two lines|  * and a second level, also on two|\`\`\`|code stays|  as it is|\`\`\`|## Checking the download|The programs in the archives, zapusk.exe and the test kit's, and both Windows Installer packages are signed"
    "not yet|the later one|example.org|2026"
)
for ((i = 0; i < ${#rows[@]}; i += 3)); do
    read -r notes_version signed <<<"${rows[i]}"
    got=$(publish notes "$notes_version" "$signed" "$work/CHANGELOG.md" 2>&1)
    begins=$(tr '|' '\n' <<<"${rows[i + 1]}")
    check "notes for $notes_version, $signed: expected to begin with [$begins] and hold none of [${rows[i + 2]}], got [$got]" \
        '[[ "$(grep -v "^$" <<<"$got")" == "$begins"* ]] && ! grep -Eq "${rows[i + 2]}" <<<"$got"'
done
got=$(publish notes 2.0.0 signed "$work/CHANGELOG.md" 2>&1)
status=$?
check "notes for a version with no section fail, saying so: status $status, [$got]" \
    '[ "$status" -ne 0 ] && grep -qF "has no section for 2.0.0" <<<"$got"'
# The files: a release folder as tools/release.sh --url-base writes it,
# complete, then with one file missing, then one that SHA256SUMS names with
# its folder, then with an archive changed.
release=$work/release
manifests=$release/winget/manifests/z/Zapusk/Zapusk/$version
mkdir -p "$manifests"
for name in win32 win64 tests; do echo "$name" >"$release/zapusk-$version-$name.zip"; done
for name in win32 win64; do echo "$name" >"$release/zapusk-$version-$name.msi"; done
echo '{}' >"$release/zapusk.json"
for name in Zapusk.Zapusk Zapusk.Zapusk.installer Zapusk.Zapusk.locale.ru-RU Zapusk.Zapusk.locale.en-US; do
    echo "x: y" >"$manifests/$name.yaml"
done
# SHA256SUMS names each file as it is published: by its name alone.
(cd "$release" && find . -type f ! -name SHA256SUMS | LC_ALL=C sort | while read -r file; do
    sum=$(sha256sum <"$file") && printf '%s  %s\n' "${sum%% *}" "${file##*/}"
done >SHA256SUMS)
got=$(publish files "$release" 2>&1)
status=$?
check "a complete release: eleven files to upload, each there: status $status, [$got]" \
    '[ "$status" -eq 0 ] && [ "$(wc -l <<<"$got")" -eq 11 ] && while read -r file; do [ -f "$file" ] || exit 1; done <<<"$got"'
for missing in "winget/manifests/z/Zapusk/Zapusk/$version/Zapusk.Zapusk.installer.yaml" "zapusk-$version-win64.msi"; do
    mv "$release/$missing" "$work/kept"
    got=$(publish files "$release" 2>&1)
    status=$?
    check "a release without $missing fails, naming it: status $status, [$got]" \
        '[ "$status" -ne 0 ] && grep -qF "lacks $missing" <<<"$got"'
    mv "$work/kept" "$release/$missing"
done
grep -v "zapusk.json" "$release/SHA256SUMS" >"$work/sums" && cp "$release/SHA256SUMS" "$work/all-sums" && mv "$work/sums" "$release/SHA256SUMS"
got=$(publish files "$release" 2>&1)
status=$?
check "a release whose SHA256SUMS leaves out a file fails, naming it: status $status, [$got]" \
    '[ "$status" -ne 0 ] && grep -qF "SHA256SUMS does not list zapusk.json" <<<"$got"'
sed 's|  Zapusk.Zapusk.yaml$|  winget/manifests/z/Zapusk/Zapusk/'"$version"'/Zapusk.Zapusk.yaml|' "$work/all-sums" >"$release/SHA256SUMS"
got=$(publish files "$release" 2>&1)
status=$?
check "a release whose SHA256SUMS names a manifest with its folder, not as published, fails: status $status, [$got]" \
    '[ "$status" -ne 0 ] && grep -qF "SHA256SUMS does not list Zapusk.Zapusk.yaml" <<<"$got"'
mv "$work/all-sums" "$release/SHA256SUMS"
echo changed >"$release/zapusk-$version-win64.zip"
got=$(publish files "$release" 2>&1)
status=$?
check "a release whose archive does not match SHA256SUMS fails: status $status, [$got]" \
    '[ "$status" -ne 0 ] && grep -qF "do not match its SHA256SUMS" <<<"$got"'
verdict publish
