#!/usr/bin/env bash
# Debian's own archive among apt's sources (tools/packages.sh, debian_archive),
# as apt itself reads them, with another vendor's source for the same release
# listed first, as WineHQ's is on many machines that build Windows programs:
# by the origin of the Release files that apt holds, across all sources,
# else by the keyring (Debian 12's name and Debian 13's); entries that apt
# leaves out or cannot fetch from are passed over, folded fields read; a
# source that names a suite (stable) counts by the codename of the Release
# file that apt holds for it, and before any apt-get update it is passed
# over, saying so; a cloud image's list of mirrors gives debootstrap its
# first mirror (tools/second-wine.sh, debootstrap_archive). apt reads a
# configuration of the test's own (APT_CONFIG), none of the machine's:
# sources, lists and its cache in a work folder, so that the machine's own
# cache is left alone.
# Usage: sources.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../checks.sh"
source "$(dirname "$0")/../../tools/packages.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$1/tools-sources
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
debian=http://archive.example/debian
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
debian13_keyring=/usr/share/keyrings/debian-archive-keyring.pgp
winehq=https://dl.winehq.example/wine-builds/debian/
winehq_keyring=/etc/apt/keyrings/winehq-archive.key
dvd='cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1 20230610-10:23]/'
# As Debian's cloud images name it; apt reads the file only to fetch.
mirrors=mirror+file:/etc/apt/mirrors/debian.list
export APT_CONFIG=$work/apt.conf

# deb822 source: FILE URL KEYRING|- [FIELD...], each further FIELD a line
# added to the stanza as it is.
sources_file() {
    local file=$1 url=$2 keyring=$3
    shift 3
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$url" "$codename" "$codename" >>"$work/parts/$file"
    [ "$keyring" = - ] || printf 'Signed-By: %s\n' "$keyring" >>"$work/parts/$file"
    [ $# -eq 0 ] || printf '%s\n' "$@" >>"$work/parts/$file"
    echo >>"$work/parts/$file"
}
# The Release file and one index that apt holds for a source, as after
# apt-get update, where apt looks for them: URI (as apt gives it) ORIGIN,
# then the suite as the source names it and the codename that its Release
# file gives (this machine's by default).
held_lists() { # URI ORIGIN [SUITE [CODENAME]]
    local suite=${3:-$codename} packages
    packages=$(apt-get indextargets --no-release-info --format '$(FILENAME)' "Repo-URI: ${1%/}/" "Release: $suite" \
        "Identifier: Packages" | head -n 1)
    if [ -z "$packages" ]; then
        echo "FAIL: apt names no lists for $1 $suite to hold"
        exit 1
    fi
    printf 'Origin: %s\nLabel: %s\nSuite: %s\nCodename: %s\n' "$2" "$2" "$suite" "${4:-$codename}" >"${packages%_dists_*}_dists_${suite}_InRelease"
    : >"$packages"
}

# Each case: what it shows | the sources (commands) | the lists held | the
# archive expected, "URI KEYRING TRUSTED" ("" for none) | what is said on
# standard error, a pattern ("" for nothing).
cases=(
    "WineHQ's source first, each with its keyring, the lists held"
    "sources_file 00-winehq-$codename.sources $winehq $winehq_keyring; sources_file debian.sources $debian $debian_keyring"
    "held_lists $winehq WineHQ; held_lists $debian Debian"
    "$debian/ $debian_keyring -"
    ""

    "the same before any apt-get update: by the keyring"
    "sources_file 00-winehq-$codename.sources $winehq $winehq_keyring; sources_file debian.sources $debian $debian_keyring"
    ""
    "$debian/ $debian_keyring -"
    ""

    "Debian 13's source file before any apt-get update: by its keyring's name"
    "sources_file 00-winehq-$codename.sources $winehq $winehq_keyring
     printf 'Types: deb deb-src\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: %s\n' $debian $codename $codename $debian13_keyring >\"\$work/parts/debian.sources\""
    ""
    "$debian/ $debian13_keyring -"
    ""

    "WineHQ's first with no keyring of its own (apt-key's way), Debian's a one-line source: by the origin"
    "sources_file 00-winehq-$codename.sources $winehq -; echo 'deb $debian $codename main' >\"\$work/sources.list\""
    "held_lists $winehq WineHQ; held_lists $debian Debian"
    "$debian/ - -"
    ""

    "a one-line Debian source marked trusted, after WineHQ's"
    "sources_file 00-winehq-$codename.sources $winehq $winehq_keyring; echo 'deb [ trusted=yes ] $debian $codename main' >\"\$work/sources.list\""
    "held_lists $winehq WineHQ; held_lists $debian Debian"
    "$debian/ - yes"
    ""

    "a source signed with Debian's keyring but not yet fetched, then one whose Release file comes from Debian: by the origin, across all"
    "sources_file 00-new.sources http://new.example/debian $debian_keyring; sources_file debian.sources $debian -"
    "held_lists $debian Debian"
    "$debian/ - -"
    ""

    "a disabled stanza first (Enabled: no), and Debian's with folded fields"
    "sources_file 00-off.sources http://off.example/debian $debian_keyring 'Enabled: no'
     printf 'Types: deb\nURIs:\n %s\nSuites:\n %s\nComponents: main\nSigned-By:\n %s\n' $debian $codename $debian_keyring >\"\$work/parts/debian.sources\""
    ""
    "$debian/ $debian_keyring -"
    ""

    "a Debian DVD (cdrom:) listed first, the lists held: passed over"
    "echo 'deb $dvd $codename main' >\"\$work/sources.list\"; sources_file debian.sources $debian -"
    "held_lists '${dvd/:/://}' Debian; held_lists $debian Debian"
    "$debian/ - -"
    ""

    "a cloud image's list of mirrors (mirror+file:), before any apt-get update"
    "sources_file debian.sources $mirrors $debian13_keyring"
    ""
    "$mirrors/ $debian13_keyring -"
    ""

    "WineHQ's source alone: none"
    "sources_file winehq-$codename.sources $winehq $winehq_keyring"
    "held_lists $winehq WineHQ"
    ""
    ""

    "Debian's source naming suites (stable, stable-updates) after WineHQ's, neither with a keyring, Debian's lists held: by the codename and the origin that its Release file gives"
    "sources_file 00-winehq-$codename.sources $winehq -
     printf 'Types: deb\nURIs: %s\nSuites: stable stable-updates\nComponents: main\n' $debian >\"\$work/parts/debian.sources\""
    "held_lists $debian Debian stable; held_lists $debian Debian stable-updates $codename-updates"
    "$debian/ - -"
    ""

    "a one-line source naming a suite (testing) whose Release file gives another release: none"
    "echo 'deb $debian testing main' >\"\$work/sources.list\""
    "held_lists $debian Debian testing another"
    ""
    ""

    "a source naming a suite (oldstable) before any apt-get update: none, saying that apt tells once it has run"
    "echo 'deb $debian oldstable main' >\"\$work/sources.list\""
    ""
    ""
    "^note: apt holds no Release file for the suites that its sources name \\(oldstable\\): .* once apt-get update has run$"
)
for ((i = 0; i < ${#cases[@]}; i += 5)); do
    rm -rf "$work"
    mkdir -p "$work/parts" "$work/conf" "$work/lists/partial" "$work/cache"
    printf 'Dir::Etc::sourcelist "%s";\nDir::Etc::sourceparts "%s";\nDir::Etc::parts "%s";\nDir::State::lists "%s";\nDir::Cache "%s";\n' \
        "$work/sources.list" "$work/parts" "$work/conf" "$work/lists" "$work/cache" >"$APT_CONFIG"
    eval "${cases[i + 1]}"
    eval "${cases[i + 2]}"
    got=$(debian_archive 2>"$work/said" | tr '\t' ' ')
    expected=${cases[i + 3]} said=$(cat "$work/said")
    check "case $((i / 5 + 1)), ${cases[i]}: expected [$expected], got [$got]" '[ "$got" = "$expected" ]'
    check "case $((i / 5 + 1)), ${cases[i]}: said [$said]" \
        'if [ -z "${cases[i + 4]}" ]; then [ -z "$said" ]; else grep -Eq "${cases[i + 4]}" <<<"$said"; fi'
done
# apt's cache went to the work folder, not to the machine's, where another
# test's apt may be reading it.
check "apt wrote its cache into the work folder: [$(ls "$work/cache")]" '[ -s "$work/cache/pkgcache.bin" ]'

# A list of mirrors as apt takes it: comments, then each mirror's URI with
# what apt knows of it after a tab; debootstrap is given the first that it
# can fetch from.
mkdir -p "$work/mirrors"
printf '# Debian mirrors\n\ntor+http://onion.example/debian\tpriority:1\nhttps://mirror.example/debian\tpriority:2\nhttp://second.example/debian\n' \
    >"$work/mirrors/debian.list"
got=$(BUILD=$work source "$ROOT/tools/second-wine.sh" && debootstrap_archive "mirror+file:$work/mirrors/debian.list/")
check "debootstrap is given the list's first mirror that it can fetch from: [$got]" '[ "$got" = https://mirror.example/debian ]'
got=$(BUILD=$work source "$ROOT/tools/second-wine.sh" && debootstrap_archive "$debian/")
check "and any other URI as it is: [$got]" '[ "$got" = "$debian/" ]'
verdict sources
