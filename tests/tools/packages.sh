#!/usr/bin/env bash
# The install step (tools/packages.sh) while another process holds the
# package manager, as apt does: a write lock on one of its lock files, held
# by another process. The step says once that it waits and for what, goes
# on once the lock is let go, and installs (a package of the test's own,
# purged at the end); held past its one bound, it fails saying so, once,
# and leaves the lock as it was; an apt-get update that meets the lists lock
# taken just after the step looked (as apt's daily timer may take it) is
# started again once the lock is let go, as is an apt-get install that
# meets the archives lock; three calls of the step share its one bound. A
# held lock is seen on each file system that Debian installs on, btrfs's
# subvolumes among them (loop images, mounted in a mount namespace of the
# test's own), from the machine and from a chroot whose root is on it; a
# lock file that cannot be looked at counts as held; where the locks cannot
# be looked at at all (perl, sudo or apt-config failing), the step refuses
# at once. Needs root: skipped otherwise (status 77).
# Usage: packages.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../checks.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/packages.sh"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: holding the package manager's lock and installing a package need root"
    exit 77
fi
# One run at a time on a machine: another test command's run of this test
# installs and purges the same package.
exec 9>/run/lock/zapusk-test-package.lock
flock 9
work=$1/tools-packages
rm -rf "$work"
mkdir -p "$work/package/DEBIAN"
package=zapusk-test-package
lock=/var/lib/dpkg/lock-frontend
cat >"$work/package/DEBIAN/control" <<CONTROL
Package: $package
Version: 1.0
Architecture: all
Maintainer: ZAPUSK tests <tests@example.org>
Description: installed and purged by ZAPUSK's tests
CONTROL
dpkg-deb --root-owner-group --build "$work/package" "$work/$package.deb" >/dev/null
holder=""
finish() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null
    dpkg --purge "$package" >/dev/null 2>&1
}
trap finish EXIT

# Takes a write lock on FILE (dpkg's front-end lock by default) from a
# process of its own, as apt holds it, and keeps it until let_go; the lock
# is taken once the file "held" is there. With --when-asked, the process
# takes it only once the file "take" is there.
hold() { # [--when-asked] [FILE]
    local asked=""
    [ "${1:-}" != --when-asked ] || { asked=$work/take; shift; }
    rm -f "$work/held" "$work/release" "$work/take"
    python3 -c 'import fcntl, os, sys, time
while sys.argv[4] and not os.path.exists(sys.argv[4]):
    time.sleep(0.1)
f = open(sys.argv[1], "w")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
while not os.path.exists(sys.argv[3]):
    time.sleep(0.1)' "${1:-$lock}" "$work/held" "$work/release" "$asked" 9>&- &
    holder=$!
    [ -n "$asked" ] || wait_held
}
wait_held() {
    for _ in $(seq 1 100); do
        [ -f "$work/held" ] && return
        sleep 0.1
    done
    echo "FAIL: the lock could not be taken for the test"
    exit 1
}
let_go() {
    touch "$work/release"
    wait "$holder" 2>/dev/null
    holder=""
}
# PATH: where the step finds its commands (a folder of stand-ins first, for
# some of the cases); TIMES: how many calls of the step the shell makes, as
# setup.sh makes several (1 by default).
install() { # BOUND LOG [PATH] [TIMES]
    PATH=${3:-$PATH} ZAPUSK_PACKAGE_WAIT=$1 bash -c 'source "$1/tools/packages.sh"
        for ((call = 0; call < $3; call++)); do install_packages "$2" || status=$?; done
        exit "${status:-0}"' run "$ROOT" "$work/$package.deb" "${4:-1}" >"$2" 2>&1 </dev/null 9>&-
}
installed() { [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ]; }

# Let go a little after the step says that it waits, so that it has looked
# more than once (or after a minute, if it never says so): the step waits,
# then installs.
hold
install 300 "$work/wait.log" &
installer=$!
for _ in $(seq 1 600); do
    grep -q "^== waiting for the package manager" "$work/wait.log" 2>/dev/null && break
    sleep 0.1
done
sleep 2
held_by=$holder
let_go
wait "$installer"
status=$?
check "with the lock let go while it waits, the install step succeeds: status $status" \
    '[ "$status" -eq 0 ] || { tail -n 10 "$work/wait.log"; false; }'
check "it has installed the package" installed
waits=$(grep -c "^== waiting for the package manager" "$work/wait.log")
check "it said once that it waits, and for what: [$(grep "waiting" "$work/wait.log")]" \
    '[ "$waits" -eq 1 ] && grep -Eq "waiting for the package manager, [0-9]+ s at most: $lock, held by process $held_by \(python3\)" "$work/wait.log"'
dpkg --purge "$package" >/dev/null 2>&1

# Held past the bound on a first run, the i386 architecture not yet added
# (a stand-in dpkg says so): the step fails, saying so once, and the lock
# stays held.
mkdir -p "$work/first-run"
cat >"$work/first-run/dpkg" <<'DPKG'
#!/bin/sh
[ "$1" = --print-foreign-architectures ] && exit 0
exec /usr/bin/dpkg "$@"
DPKG
chmod +x "$work/first-run/dpkg"
hold
install 2 "$work/bound.log" "$work/first-run:$PATH"
status=$?
check "held past a bound of 2 s, the install step fails: status $status" '[ "$status" -ne 0 ]'
said=$(grep -c "^error: the package manager is still busy" "$work/bound.log")
check "it says once that the package manager is still busy, $said times: [$(cat "$work/bound.log")]" \
    '[ "$said" -eq 1 ] && grep -q "^error: the package manager is still busy after 2 s: $lock, held by process $holder" "$work/bound.log"'
check "it installed nothing" '! installed'
# Three calls in one shell, as setup.sh makes them, share the one bound:
# only the first waits, and each says that the package manager is busy.
install 2 "$work/calls.log" "$PATH" 3
waits=$(grep -c "^== waiting for the package manager" "$work/calls.log")
said=$(grep -c "^error: the package manager is still busy" "$work/calls.log")
check "three calls under a lock held past the bound wait once, and fail each: waited $waits times, failed $said times: [$(cat "$work/calls.log")]" \
    '[ "$waits" -eq 1 ] && [ "$said" -eq 3 ]'
check "the lock is still held, by the same process" \
    'kill -0 "$holder" && [ -e "$lock" ] && source "$ROOT/tools/packages.sh" && held_package_lock "$lock" | grep -q "process $holder "'
let_go

# A lock taken just after the step looked, as apt's daily timer may take
# it: a stand-in apt-get asks the holder to take it before the step's first
# apt-get VERB starts. apt-get fails on it, and is started again once the
# lock is let go; the step installs.
# Each case: the lock | the apt-get verb it is taken before.
cases=(
    /var/lib/apt/lists/lock update
    /var/cache/apt/archives/lock install
)
mkdir -p "$work/timer"
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    taken=${cases[i]} verb=${cases[i + 1]}
    cat >"$work/timer/apt-get" <<APT
#!/bin/sh
for word in "\$@"; do
    if [ "\$word" = $verb ] && [ ! -f "$work/asked" ]; then
        touch "$work/asked" "$work/take"
        while [ ! -f "$work/held" ]; do sleep 0.1; done
    fi
done
exec /usr/bin/apt-get "\$@"
APT
    chmod +x "$work/timer/apt-get"
    rm -f "$work/asked"
    hold --when-asked "$taken"
    install 300 "$work/timer.log" "$work/timer:$PATH" &
    installer=$!
    for _ in $(seq 1 600); do
        grep -q "^== waiting for the package manager" "$work/timer.log" 2>/dev/null && break
        sleep 0.1
    done
    let_go
    wait "$installer"
    status=$?
    check "with $taken taken before apt-get $verb, the install step succeeds: status $status" \
        '[ "$status" -eq 0 ] || { tail -n 10 "$work/timer.log"; false; }'
    check "it has installed the package" installed
    check "it waited for $taken: [$(grep "^==" "$work/timer.log")]" \
        'grep -q "^== waiting for the package manager, [0-9]* s at most: $taken" "$work/timer.log"'
    dpkg --purge "$package" >/dev/null 2>&1
done

# A lock file that cannot be looked at counts as held: here a link to itself.
ln -sfn "$work/loop" "$work/loop"
seen=$(held_package_lock /nonexistent "$work/loop")
check "a lock file that cannot be looked at counts as held: [$seen]" '[[ $seen == "$work/loop, which cannot be looked at ("* ]]'

# Where the locks cannot be looked at at all, the step refuses at once,
# saying so, while the lock is held: no apt-get is started, nothing is
# installed. Stand-ins, first in PATH, fail the look; a stand-in apt-get
# notes that it was started.
# Each case: what fails | the stand-ins, "NAME BODY" lines.
cases=(
    "perl failing" 'perl echo "perl: a stand-in that fails" >&2; exit 2'
    "sudo failing, not root"
    'id [ "$1" = -u ] && { echo 1000; exit; }; exec /usr/bin/id "$@"
sudo echo "sudo: a password is required" >&2; exit 1'
    "apt-config naming no lock files" 'apt-config exit 100'
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    rm -rf "$work/blind" && mkdir -p "$work/blind"
    printf '#!/bin/sh\ntouch "%s/started"\nexec /usr/bin/apt-get "$@"\n' "$work/blind" >"$work/blind/apt-get"
    while read -r name body; do
        printf '#!/bin/sh\n%s\n' "$body" >"$work/blind/$name"
    done <<<"${cases[i + 1]}"
    chmod +x "$work/blind"/*
    hold
    install 2 "$work/blind.log" "$work/blind:$PATH"
    status=$?
    let_go
    check "with ${cases[i]}, the install step fails, saying that it cannot tell: status $status: [$(cat "$work/blind.log")]" \
        '[ "$status" -ne 0 ] && [ "$(grep -c "^error: whether another process holds the package manager cannot be told: .*; nothing was installed$" "$work/blind.log")" -eq 1 ]'
    check "with ${cases[i]}, no apt-get was started and nothing installed" '[ ! -e "$work/blind/started" ] && ! installed'
done

# A lock held on a file of each file system, btrfs in a subvolume, is seen.
for fs in ext4 xfs btrfs; do
    if ! unshare -m --propagation private true 2>/dev/null; then
        echo "note: no private mount namespace here (none at all, or a chroot): a lock held on $fs is not tried"
        continue
    fi
    if ! command -v "mkfs.$fs" >/dev/null; then
        echo "note: no mkfs.$fs here: a lock held on $fs is not tried"
        continue
    fi
    rm -f "$work/$fs.img"
    truncate -s 320M "$work/$fs.img"
    "mkfs.$fs" -q "$work/$fs.img" >/dev/null 2>&1
    seen=$(unshare -m --propagation private bash -c '
        work=$1 fs=$2 root=$3
        mkdir -p "$work/mnt"
        mount -o loop "$work/$fs.img" "$work/mnt" 2>/dev/null || { echo "no loop mount"; exit; }
        folder=$work/mnt
        if [ "$fs" = btrfs ]; then
            btrfs -q subvolume create "$work/mnt/sub" >/dev/null && folder=$work/mnt/sub
        fi
        # A chroot whose root is on that file system, the lock file in it:
        # the /usr and /dev of this machine, and a /proc of its own.
        chroot=$folder/root
        mkdir -p "$chroot/usr" "$chroot/dev" "$chroot/proc" "$chroot/tmp"
        for link in bin sbin lib lib64; do [ -e "/$link" ] && ln -s "usr/$link" "$chroot/$link"; done
        mount --bind /usr "$chroot/usr" && mount --rbind /dev "$chroot/dev" && mount -t proc proc "$chroot/proc"
        cp "$root/tools/packages.sh" "$chroot/tmp/"
        python3 -c "import fcntl, os, sys, time
f = open(sys.argv[1], \"w\")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], \"w\").close()
time.sleep(60)" "$chroot/lock" "$work/$fs.held" &
        for _ in $(seq 1 100); do [ -f "$work/$fs.held" ] && break; sleep 0.1; done
        source "$root/tools/packages.sh"
        echo "holder $! $(held_package_lock "$chroot/lock")"
        echo "holder $! $(chroot "$chroot" /bin/bash -c "source /tmp/packages.sh && held_package_lock /lock")"
        kill $!' run "$work" "$fs" "$ROOT" 2>&1)
    rm -f "$work/$fs.img" "$work/$fs.held"
    if [ "$seen" = "no loop mount" ]; then
        echo "note: no loop device here: a lock held on $fs is not tried"
        continue
    fi
    where=("on the machine" "from a chroot on it")
    for line in 1 2; do
        got=$(sed -n "${line}p" <<<"$seen")
        check "a lock held on $fs is seen ${where[line - 1]}: [$got] [$seen]" \
            '[[ $got =~ ^holder\ ([0-9]+)\ .*/lock,\ held\ by\ process\ ([0-9]+)\ \(python3\)$ ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]'
    done
done
verdict packages
