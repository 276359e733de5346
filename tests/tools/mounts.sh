#!/usr/bin/env bash
# Entering the second Wine (tools/second-wine.sh, in_second_wine_raw) leaves
# no mount behind outside its namespace: on a machine whose mounts are
# shared, as systemd shares them, and in a chroot there, whose / is no mount
# point. debootstrap, making it, mounts nothing outside its own namespace,
# also when it is killed. Each is made in a mount namespace of the test's own, shared inside
# (the "machine"), so that nothing reaches this machine's mounts; the second
# Wine's folder is a plain folder with this machine's /usr. Each case enters
# three times and counts the namespace's mounts before and after. The second
# Wine's folders under their earlier names are removed, unless something is
# mounted inside or that cannot be told: also with the build folder reached
# through a link, in a folder named in Cyrillic, under the C locale. Mounts
# left from before a run are told apart from those added since. Needs root and a private mount namespace, which a chroot
# cannot have: skipped otherwise (status 77).
# Usage: mounts.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../checks.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "skipped: the test's own machine needs root and a private mount namespace (none here, or a chroot)"
    exit 77
fi
work=$1/tools-mounts
rm -rf "$work"

# A root folder for chroot: this machine's /usr, with Debian's links to it.
root_folder() {
    mkdir -p "$1/usr" "$1/proc" "$1/dev" "$1/tmp/tree" "$1/tmp/build"
    local link
    for link in bin sbin lib lib64; do
        [ -e "/$link" ] && ln -s "usr/$link" "$1/$link"
    done
}
# The machine: the outer chroot, with the second Wine's folder inside.
root_folder "$work/machine"
root_folder "$work/machine/srv/second-wine"
{
    echo "SECOND_WINE=/srv/second-wine ROOT=/tmp/tree BUILD=/tmp/build"
    sed -n '/^private_mounts() {/,/^}/p; /^in_second_wine_raw() {/,/^}/p' "$ROOT/tools/second-wine.sh"
} >"$work/machine/tmp/enter.sh"

# Each case: what it shows | how the second Wine is entered, from the
# machine's namespace ($1 the machine's folder).
cases=(
    "on the machine"
    'source "$1/tmp/enter.sh"; SECOND_WINE=$1/srv/second-wine; in_second_wine_raw echo entered'
    "in a chroot, whose / is no mount point"
    'chroot "$1" bash -c "source /tmp/enter.sh; in_second_wine_raw echo entered"'
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    result=$(unshare -m --propagation private bash -c '
        machine=$1 enter=$2
        mount --make-rshared /
        for folder in "$machine/usr" "$machine/srv/second-wine/usr"; do
            mount --bind /usr "$folder"
        done
        before=$(cut -d" " -f5 /proc/self/mountinfo | sort)
        for time in 1 2 3; do
            bash -c "$enter" run "$machine"
        done
        after=$(cut -d" " -f5 /proc/self/mountinfo | sort)
        echo "left: [$(comm -13 <(echo "$before") <(echo "$after") | tr "\n" " ")]"' run "$work/machine" "${cases[i + 1]}" 2>&1)
    entered=$(grep -c "^entered$" <<<"$result")
    check "${cases[i]}: the command ran each time: [$result]" '[ "$entered" -eq 3 ]'
    check "${cases[i]}: no mount left outside the second Wine's namespace: [$result]" 'grep -q "^left: \[\]$" <<<"$result"'
done

# debootstrap, killed while it has /proc mounted inside the chroot that it
# makes, leaves no mount on the machine, nor while it runs; the folder is
# removed. A stand-in debootstrap mounts /proc inside its target and waits;
# the second Wine's archive is a stand-in too.
mkdir -p "$work/stand-ins"
cat >"$work/stand-ins/debootstrap" <<'DEBOOTSTRAP'
#!/bin/bash
target=${*: -2:1}
mkdir -p "$target/proc" && mount -t proc proc "$target/proc" && echo "$$" >"$STAND_IN_PID"
exec sleep 600
DEBOOTSTRAP
chmod +x "$work/stand-ins/debootstrap"
result=$(unshare -m --propagation private bash -c '
    ROOT=$1 BUILD=$2 stand_ins=$3
    mount --make-rshared /
    mkdir -p "$BUILD"
    source "$ROOT/tools/packages.sh"
    source "$ROOT/tools/second-wine.sh"
    debian_archive() { printf "http://archive.example/debian/\t-\t-\n"; }
    mounted() { comm -13 <(echo "$before") <(cut -d" " -f5 /proc/self/mountinfo | sort) | tr "\n" " "; }
    before=$(cut -d" " -f5 /proc/self/mountinfo | sort)
    export STAND_IN_PID=$BUILD/debootstrap.pid
    PATH=$stand_ins:$PATH second_wine &
    for _ in $(seq 1 100); do [ -s "$STAND_IN_PID" ] && break; sleep 0.1; done
    echo "while it runs: [$(mounted)]"
    kill -9 "$(cat "$STAND_IN_PID")"
    wait $!
    echo "once it is killed: [$(mounted)]"
    ls -d "$SECOND_WINE.making" 2>/dev/null' run "$ROOT" "$work/debootstrap" "$work/stand-ins" 2>&1)
check "debootstrap mounts nothing on the machine while it runs: [$result]" \
    'grep -q "^while it runs: \[\]$" <<<"$result" && [ -s "$work/debootstrap/debootstrap.pid" ]'
check "and leaves no mount once it is killed, the folder removed: [$result]" \
    'grep -q "^once it is killed: \[\]$" <<<"$result" && ! grep -q "\.making$" <<<"$result"'

# The second Wine's folders under their earlier names are removed, but not
# one with something mounted inside (a tmpfs, in a namespace of the test's
# own), nor any where what is mounted cannot be told.
# Each case: what it shows | the build folder, as the scripts are given it
# | the locale | a command run first in the namespace | whether the folders
# without a mount inside are removed (yes or no).
cyrillic=$(printf '\xd1\x81\xd0\xb1\xd0\xbe\xd1\x80\xd0\xba\xd0\xb0') # "sborka", in UTF-8
cases=(
    "a plain build folder" "$work/plain/build" C.UTF-8 "" yes
    "the build folder through a link, in a folder named in Cyrillic, under the C locale"
    "$work/link/build" C "" yes
    "the kernel's mount table out of sight" "$work/hidden/build" C.UTF-8 "mount -t tmpfs tmpfs /proc" no
)
mkdir -p "$work/$cyrillic" && ln -s "$cyrillic" "$work/link"
for ((i = 0; i < ${#cases[@]}; i += 5)); do
    build=${cases[i + 1]}
    mkdir -p "$build/debian-trixie" "$build/debian-bookworm" "$build/trixie/tmp" "$build/wine10-x86_64"
    # Each chroot made, as its .made says.
    for made in "$build/debian-trixie/.made" "$build/debian-bookworm/.made"; do
        sed -n 's/^SECOND_WINE_PACKAGES=//p' "$ROOT/tools/second-wine.sh" >"$made"
    done
    touch "$build/trixie.log"
    result=$(LC_ALL=${cases[i + 2]} unshare -m --propagation private bash -c '
        ROOT=$1 BUILD=$2 first=$3
        source "$ROOT/tools/packages.sh"
        source "$ROOT/tools/second-wine.sh"
        mount -t tmpfs tmpfs "$BUILD/trixie/tmp" && touch "$BUILD/trixie/tmp/kept"
        eval "$first"
        second_wine
        [ -f "$BUILD/trixie/tmp/kept" ] && echo "kept: inside the mount"
        umount "$BUILD/trixie/tmp"
        second_wine' run "$ROOT" "$build" "${cases[i + 3]}" 2>&1)
    check "${cases[i]}: with a mount inside, the earlier folder is left, saying so: [$result]" \
        'grep -q "^note: $build/trixie is left: " <<<"$result" && grep -q "^kept: inside the mount$" <<<"$result"'
    left=$(cd "$build" && ls -d trixie trixie.log wine10-x86_64 2>/dev/null | tr "\n" " ")
    if [ "${cases[i + 4]}" = yes ]; then
        check "${cases[i]}: without, the earlier folders are gone: [$left]" '[ -z "$left" ]'
    else
        check "${cases[i]}: the earlier folders are left, saying why: [$left] [$result]" \
            '[ "$left" = "trixie wine10-x86_64 " ] && grep -q "^note: $build/wine10-x86_64 is left: whether something is mounted inside cannot be told$" <<<"$result"'
    fi
done

# Mounts that were left inside the second Wine's folder before a run (by an
# earlier version of these scripts) are told apart from one added since.
result=$(unshare -m --propagation private bash -c '
    ROOT=$1 folder=$2
    source "$ROOT/tools/packages.sh"
    BUILD=$folder source "$ROOT/tools/second-wine.sh"
    mkdir -p "$folder/old" "$folder/new"
    mount -t tmpfs tmpfs "$folder/old"
    before=$(mounts_under "$folder")
    mount -t tmpfs tmpfs "$folder/new"
    echo "added: [$(mounts_added "$folder" "$before" | cut -d" " -f2-)]"' run "$ROOT" "$work/leftovers" 2>&1)
check "a mount left from before is not taken for one added since: [$result]" \
    '[ "$result" = "added: [$work/leftovers/new]" ]'
rm -rf "$work"
verdict mounts
