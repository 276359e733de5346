#!/usr/bin/env bash
# qemu's registration for i386 programs, as seen from chroots, which share
# the machine's registrations (tools/binfmt.sh, tools/qemu-i386.sh). From a
# chroot whose /proc has no binfmt_misc mounted, another command's
# registration is seen, and the kernel is not taken to run 32-bit code
# through it. Commands of qemu-i386.sh that register for the whole machine,
# from separate chroots or the same one, each in a PID namespace of its own
# (the same PID in each), do not take each other's registration away; each
# keeps its registration for as long as it runs. A command killed leaves its
# registration, which a later command takes back where it sees the killed
# one's folder (the same chroot), and leaves elsewhere. One asked for with
# ZAPUSK_QEMU=1 registers nothing for the whole machine. The "machine" is a
# user namespace of the test's own, with a binfmt_misc of its own (Linux 6.7
# and later): nothing reaches this machine's registrations. qemu is a
# stand-in that runs nothing and succeeds. Skipped where no such namespace
# can be had (status 77), but for the first check: where the registrations
# cannot be looked at, the kernel is taken to run 32-bit code where 32-bit
# Wine starts.
# Usage: binfmt.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8
# The caller's ZAPUSK_QEMU=1 is for the test command's own Wine; the
# commands here register as they would without it, but where a row asks.
unset ZAPUSK_QEMU
# chroot is in sbin, which a user's PATH lacks on Debian.
export PATH=$PATH:/usr/sbin:/sbin
source "$(dirname "$0")/../checks.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

# Where the registrations cannot be looked at (stand-ins: no binfmt_misc
# mounted, and no mount namespace to mount one), whether the kernel runs
# 32-bit code is whether 32-bit Wine starts, not a no that would send it
# through a qemu that cannot be registered there either.
stand_ins=$1/tools-binfmt-stand-ins
rm -rf "$stand_ins"
mkdir -p "$stand_ins"
for tool in unshare mountpoint; do printf '#!/bin/sh\nexit 1\n' >"$stand_ins/$tool" && chmod +x "$stand_ins/$tool"; done
starts=no
/usr/lib/wine/wine --version >/dev/null 2>&1 && starts=yes
said=$(PATH=$stand_ins:$PATH bash -c 'source "$1/tools/binfmt.sh"
    i386_registrations >/dev/null && echo "the registrations were looked at"
    runs_32bit && echo yes || echo no' run "$ROOT" 2>&1)
check "where the registrations cannot be looked at, runs_32bit says whether 32-bit Wine starts ($starts): [$said]" \
    '[ "$said" = "$starts" ]'
rm -rf "$stand_ins"

if ! unshare --user --map-root-user --mount --pid --fork sh -c \
    'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc' 2>/dev/null; then
    echo "skipped: no user namespace with a binfmt_misc of its own here (Linux 6.7 and later, not in a chroot)"
    [ "$failed" -eq 0 ] || exit 1
    exit 77
fi
work=$1/tools-binfmt
rm -rf "$work"

# Two chroots: this machine's /usr, /etc and /dev, a /proc of their own, the
# scripts in /tmp/tools, and qemu-i386.sh's folder made already: a stand-in
# qemu-i386 and its preload libraries.
for chroot in one two; do
    root=$work/$chroot
    mkdir -p "$root/usr" "$root/etc" "$root/dev" "$root/proc" "$root/tmp/tools" "$root/tmp/qemu/lib/i386-linux-gnu" \
        "$root/tmp/qemu/lib/x86_64-linux-gnu"
    for link in bin sbin lib lib64; do [ -e "/$link" ] && ln -s "usr/$link" "$root/$link"; done
    cp "$ROOT"/tools/{binfmt.sh,packages.sh,qemu-i386.sh,qemu-trapno.c} "$root/tmp/tools/"
    # A program, not a script: the kernel opens it when it is registered,
    # but would look a script's shell up in the chroot that runs it.
    echo 'int main(void) { return 0; }' | gcc -x c -o "$root/tmp/qemu/qemu-i386" -
    echo 'void zapusk_trapno_unused(void) {}' |
        gcc -x c -shared -fPIC -o "$root/tmp/qemu/lib/x86_64-linux-gnu/zapusk-trapno.so" -
    cp "$root/tmp/qemu/lib/x86_64-linux-gnu/zapusk-trapno.so" "$root/tmp/qemu/lib/i386-linux-gnu/"
done

result=$(unshare --user --map-root-user --mount --pid --fork bash -c '
    work=$1
    # No binfmt_misc is kept mounted here: as on a machine that is itself a
    # user namespace, a registration lasts only while one is mounted.
    for chroot in one two; do
        mount --bind /usr "$work/$chroot/usr"
        mount --bind /etc "$work/$chroot/etc"
        mount --rbind /dev "$work/$chroot/dev"
        mount -t proc proc "$work/$chroot/proc"
    done
    # Each command in a PID namespace of its own, as in a container: each
    # gets the same PID. All of it is killed when its unshare is (as below,
    # where $! is unshare itself).
    in_chroot() { unshare --pid --fork --kill-child chroot "$work/$1" /bin/bash -c "$2"; }
    entries() { ls /proc/sys/fs/binfmt_misc | grep -v "^register$\|^status$" | tr "\n" " "; }
    # The first command registers; then one in the other chroot, and one in
    # the same chroot, register and end while it runs; then it looks.
    in_chroot one "bash /tmp/tools/qemu-i386.sh /tmp/qemu bash -c \"touch /tmp/registered
        while [ ! -e /tmp/look ]; do sleep 0.1; done
        source /tmp/tools/binfmt.sh && echo \\\"seen by the first: [\\\$(i386_registrations | tr \\\"\\\\n\\\" \\\" \\\")]\\\"\"" &
    first=$!
    for _ in $(seq 1 100); do [ -e "$work/one/tmp/registered" ] && break; sleep 0.1; done
    in_chroot two "bash /tmp/tools/qemu-i386.sh /tmp/qemu true"
    in_chroot one "bash /tmp/tools/qemu-i386.sh /tmp/qemu true"
    # From a chroot whose /proc shows no binfmt_misc, the first command'"'"'s
    # registration is there: the kernel is not taken to run 32-bit code.
    in_chroot two "source /tmp/tools/binfmt.sh
        mountpoint -q /proc/sys/fs/binfmt_misc && echo \"binfmt_misc is mounted in the chroot\"
        echo \"seen from the chroot: [\$(i386_registrations | tr \"\\n\" \" \")]\"
        runs_32bit && echo \"runs 32-bit: yes\" || echo \"runs 32-bit: no\""
    touch "$work/one/tmp/look"
    wait "$first"
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    echo "left: [$(entries)]"
    # Asked for with ZAPUSK_QEMU=1, where no binfmt_misc of its own can be
    # had (a chroot): refused, nothing registered.
    in_chroot two "ZAPUSK_QEMU=1 bash /tmp/tools/qemu-i386.sh /tmp/qemu true; echo \"ZAPUSK_QEMU=1 ended with \$?\""
    echo "after ZAPUSK_QEMU=1: [$(entries)]"
    # A command killed, all of it, while it runs: its registration stays
    # (this binfmt_misc is mounted now). A later command in the other chroot
    # leaves it; one in the same chroot takes it back, and its folder.
    unshare --pid --fork --kill-child chroot "$work/one" /bin/bash -c "bash /tmp/tools/qemu-i386.sh /tmp/qemu bash -c \"touch /tmp/started; sleep 600\"" &
    killed=$!
    for _ in $(seq 1 100); do [ -e "$work/one/tmp/started" ] && break; sleep 0.1; done
    kill -9 "$killed"
    wait "$killed"
    echo "after the kill: [$(entries)]"
    in_chroot two "bash /tmp/tools/qemu-i386.sh /tmp/qemu true"
    echo "after a command in the other chroot: [$(entries)]"
    in_chroot one "bash /tmp/tools/qemu-i386.sh /tmp/qemu true"
    echo "after a command in the same chroot: [$(entries)] [$(cd "$work/one/tmp" && ls -d zapusk-qemu.* 2>/dev/null)]"
' run "$work" 2>&1)
name="zapusk-i386-[0-9a-f]{32}"
check "the first command keeps its registration while others come and go: [$result]" \
    'grep -Eq "^seen by the first: \[$name \]$" <<<"$result"'
check "from a chroot whose /proc shows no binfmt_misc, the registration is seen: [$result]" \
    'grep -Eq "^seen from the chroot: \[$name \]$" <<<"$result" && ! grep -q "is mounted in the chroot" <<<"$result"'
check "and the kernel is not taken to run 32-bit code through it: [$result]" 'grep -q "^runs 32-bit: no$" <<<"$result"'
check "each command takes its registration back: [$result]" 'grep -q "^left: \[\]$" <<<"$result"'
check "ZAPUSK_QEMU=1 without a binfmt_misc of its own is refused, registering nothing: [$result]" \
    'grep -q "^ZAPUSK_QEMU=1 ended with 2$" <<<"$result" && grep -q "^after ZAPUSK_QEMU=1: \[\]$" <<<"$result"'
killed=$(sed -n "s/^after the kill: \[\(.*\)\]$/\1/p" <<<"$result")
check "a killed command leaves its registration: [$result]" '[[ $killed =~ ^$name\ $ ]]'
check "a command that cannot see its folder (another chroot) leaves it: [$result]" \
    'grep -qx "after a command in the other chroot: \[$killed\]" <<<"$result"'
check "a command in the same chroot takes it back, and its folder: [$result]" \
    'grep -q "^after a command in the same chroot: \[\] \[\]$" <<<"$result"'
rm -rf "$work"
verdict binfmt
