#!/usr/bin/env bash
# Debian's own archive among apt's sources (tools/packages.sh, debian_archive),
# with another vendor's source for the same release listed first, as WineHQ's
# is on many machines that build Windows programs: by the origin of the
# Release files that apt holds, else by the keyring. apt reads a
# configuration of the test's own (APT_CONFIG): sources and lists in a work
# folder.
# Usage: sources.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../checks.sh"
source "$(dirname "$0")/../../tools/packages.sh"
work=$1/tools-sources
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
debian=http://archive.example/debian
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
winehq=https://dl.winehq.example/wine-builds/debian/
winehq_keyring=/etc/apt/keyrings/winehq-archive.key
export APT_CONFIG=$work/apt.conf

# deb822 source: FILE URL KEYRING|-
sources_file() {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$2" "$codename" "$codename" >"$work/parts/$1"
    [ "$3" = - ] || printf 'Signed-By: %s\n' "$3" >>"$work/parts/$1"
}
# The Release file and one index that apt holds for a source, as after
# apt-get update: URL ORIGIN
held_lists() {
    local name
    name=$(echo "${1#*://}" | sed 's|/*$||; s|/|_|g')_dists_${codename}
    printf 'Origin: %s\nLabel: %s\nSuite: %s\nCodename: %s\n' "$2" "$2" "$codename" "$codename" >"$work/lists/${name}_InRelease"
    : >"$work/lists/${name}_main_binary-$(dpkg --print-architecture)_Packages"
}

# Each case: what it shows | the sources (commands) | the lists held | the
# archive expected ("" for none).
cases=(
    "WineHQ's source first, each with its keyring, the lists held"
    "sources_file 00-winehq-$codename.sources $winehq $winehq_keyring; sources_file debian.sources $debian $debian_keyring"
    "held_lists $winehq WineHQ; held_lists $debian Debian"
    "$debian $debian_keyring -"

    "the same before any apt-get update: by the keyring"
    "sources_file 00-winehq-$codename.sources $winehq $winehq_keyring; sources_file debian.sources $debian $debian_keyring"
    ""
    "$debian $debian_keyring -"

    "WineHQ's first with no keyring of its own (apt-key's way), Debian's a one-line source: by the origin"
    "sources_file 00-winehq-$codename.sources $winehq -; echo 'deb $debian $codename main' >\"\$work/sources.list\""
    "held_lists $winehq WineHQ; held_lists $debian Debian"
    "$debian - -"

    "a one-line Debian source marked trusted, after WineHQ's"
    "sources_file 00-winehq-$codename.sources $winehq $winehq_keyring; echo 'deb [ trusted=yes ] $debian $codename main' >\"\$work/sources.list\""
    "held_lists $winehq WineHQ; held_lists $debian Debian"
    "$debian - yes"

    "WineHQ's source alone: none"
    "sources_file winehq-$codename.sources $winehq $winehq_keyring"
    "held_lists $winehq WineHQ"
    ""
)
for ((i = 0; i < ${#cases[@]}; i += 4)); do
    rm -rf "$work"
    mkdir -p "$work/parts" "$work/lists/partial"
    printf 'Dir::Etc::sourcelist "%s";\nDir::Etc::sourceparts "%s";\nDir::State::lists "%s";\n' \
        "$work/sources.list" "$work/parts" "$work/lists" >"$APT_CONFIG"
    eval "${cases[i + 1]}"
    eval "${cases[i + 2]}"
    got=$(debian_archive)
    expected=${cases[i + 3]}
    check "case $((i / 4 + 1)), ${cases[i]}: expected [$expected], got [$got]" '[ "$got" = "$expected" ]'
done
verdict sources
