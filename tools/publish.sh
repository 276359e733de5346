#!/usr/bin/env bash
# What the CI workflow needs to publish a release from a version tag, apart
# from GitHub's own tools: the tag checked against the version, the release
# notes, and the files to upload.
#
# Usage:
#   bash tools/publish.sh tag TAG [CHANGELOG]
#       TAG is v and the CMake project version (v1.0.0 for 1.0.0), and
#       CHANGELOG.md (or the file given) has a dated section for that
#       version, "## [1.0.0] - 2026-12-20": prints the version. Any other
#       tag fails, naming both; so does a version whose section is missing,
#       undated, or says Unreleased (the release commit dates it).
#   bash tools/publish.sh notes VERSION signed|unsigned [CHANGELOG]
#       The release notes: the version's section of CHANGELOG.md (or of the
#       file given), each paragraph and each list item on one line, as
#       GitHub shows a release's text; then whether the programs are signed
#       and how to check the downloads. Fails where the file has no section
#       for the version.
#   bash tools/publish.sh files DIR
#       The files of the release in DIR (tools/release.sh --url-base), one
#       a line: both program archives, both packages, the test kit,
#       SHA256SUMS, the Scoop manifest and the winget manifests. Each is
#       published under its own name, without its folder. Fails, naming it,
#       where one is missing, where SHA256SUMS does not list it under that
#       name, or where one does not match SHA256SUMS.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "publish: $*" >&2; exit 1; }
usage() { sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/p' "$0" >&2; exit 2; }

# The CMake project version, from the project line of CMakeLists.txt.
project_version() {
    sed -n 's/^project(zapusk VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$ROOT/CMakeLists.txt"
}

tag() {
    local version changelog=${2:-$ROOT/CHANGELOG.md} heading
    version=$(project_version)
    [ -n "$version" ] || fail "CMakeLists.txt names no project version"
    [ "$1" = "v$version" ] || fail "the tag $1 does not match the project version $version: the tag for it is v$version"
    heading=$(grep -F -m 1 "## [$version]" "$changelog" || true)
    [ -n "$heading" ] || fail "$changelog has no section for $version (a heading \"## [$version] - YYYY-MM-DD\"): the release commit adds it"
    [[ $heading =~ ^"## [$version] - "[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] ||
        fail "$changelog's section for $version is not dated (\"$heading\"): the release commit dates it, \"## [$version] - YYYY-MM-DD\""
    echo "$version"
}

notes() {
    local version=$1 signed=$2 changelog=${3:-$ROOT/CHANGELOG.md} section
    case $signed in signed | unsigned) ;; *) usage ;; esac
    # From the version's heading, "## [1.0.0]" with or without a date, to
    # the next heading of that level or the links at the end. Blank lines
    # around it are left out. A line that goes on a paragraph or a list
    # item (not blank, no heading, no new item, not in a code block) is
    # joined to it: GitHub shows each line break of a release's text.
    section=$(awk -v heading="## [$version]" '
        index($0, heading) == 1 { inside = 1; next }
        inside && (/^## / || /^\[[^]]*\]: /) { exit }
        !inside { next }
        /^[ \t]*```/ { code = !code; lines[++n] = $0; joinable = 0; next }
        code { lines[++n] = $0; next }
        /^[ \t]*$/ { lines[++n] = ""; joinable = 0; next }
        /^#/ { lines[++n] = $0; joinable = 0; next }
        /^[ \t]*([-*+]|[0-9]+\.)[ \t]/ { lines[++n] = $0; joinable = 1; next }
        joinable { line = $0; sub(/^[ \t]+/, "", line); lines[n] = lines[n] " " line; next }
        { lines[++n] = $0; joinable = 1 }
        END {
            first = 1; last = n
            while (first <= n && lines[first] ~ /^[ \t]*$/) first++
            while (last >= first && lines[last] ~ /^[ \t]*$/) last--
            for (i = first; i <= last; i++) print lines[i]
        }' "$changelog")
    [ -n "$section" ] || fail "$changelog has no section for $version (a heading \"## [$version]\")"
    echo "$section"
    echo
    echo "## Checking the download"
    echo
    if [ "$signed" = signed ]; then
        echo "The programs in the archives, zapusk.exe and the test kit's, and both Windows Installer packages are signed with Authenticode and time-stamped: Properties, Digital Signatures, in Explorer."
    else
        echo "The programs in the archives and the Windows Installer packages are not signed."
    fi
    echo
    echo "SHA256SUMS holds the SHA-256 of the files that this release was published with, each under the name it is published with: in a folder of the downloads, \`sha256sum -c SHA256SUMS\` checks them all, and in PowerShell \`Get-FileHash zapusk-$version-win64.zip\` shows one to compare."
    echo
    echo "The build provenance of each file that SHA256SUMS lists is attested by this repository's workflow, and the attestation is published beside them as \`zapusk-$version.sigstore.json\`, which has none of its own. With a GitHub login, \`gh attestation verify zapusk-$version-win64.zip --repo ${GITHUB_REPOSITORY:-OWNER/NAME}\` checks a file. Without one, Sigstore's \`cosign\` checks it against the published bundle; the project's docs/checking-downloads.md says how."
}

files() {
    local dir=${1%/} version name missing=() names
    [ -d "$dir" ] || fail "$dir is not a folder"
    version=$(project_version)
    names=("zapusk-$version-win32.zip" "zapusk-$version-win64.zip" "zapusk-$version-win32.msi"
        "zapusk-$version-win64.msi" "zapusk-$version-tests.zip" SHA256SUMS
        zapusk.json "winget/manifests/z/Zapusk/Zapusk/$version/Zapusk.Zapusk.yaml"
        "winget/manifests/z/Zapusk/Zapusk/$version/Zapusk.Zapusk.installer.yaml"
        "winget/manifests/z/Zapusk/Zapusk/$version/Zapusk.Zapusk.locale.ru-RU.yaml"
        "winget/manifests/z/Zapusk/Zapusk/$version/Zapusk.Zapusk.locale.en-US.yaml")
    for name in "${names[@]}"; do
        if [ -f "$dir/$name" ]; then echo "$dir/$name"; else missing+=("$name"); fi
    done
    [ ${#missing[@]} -eq 0 ] || fail "$dir lacks ${missing[*]} (the manifests come with tools/release.sh --url-base)"
    # SHA256SUMS names each file as it is published: without its folder.
    for name in "${names[@]}"; do
        [ "$name" = SHA256SUMS ] || cut -d' ' -f3- "$dir/SHA256SUMS" | grep -Fxq -- "${name##*/}" || missing+=("${name##*/}")
    done
    [ ${#missing[@]} -eq 0 ] || fail "$dir/SHA256SUMS does not list ${missing[*]}"
    # Checked as a user checks the downloads: in one folder.
    local flat status=0
    flat=$(mktemp -d)
    for name in "${names[@]}"; do ln -s "$(realpath "$dir/$name")" "$flat/${name##*/}"; done
    (cd "$flat" && sha256sum --quiet -c SHA256SUMS >&2) || status=$?
    rm -rf "$flat"
    [ "$status" -eq 0 ] || fail "the files in $dir do not match its SHA256SUMS"
}

[ $# -ge 1 ] || usage
command=$1
shift
case $command in
tag) [ $# -ge 1 ] && [ $# -le 2 ] || usage; tag "$@" ;;
notes) [ $# -ge 2 ] && [ $# -le 3 ] || usage; notes "$@" ;;
files) [ $# -eq 1 ] || usage; files "$1" ;;
*) usage ;;
esac
