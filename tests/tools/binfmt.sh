#!/usr/bin/env bash
# qemu's registration for i386 programs, as seen from chroots, which share
# the machine's registrations (tools/binfmt.sh, tools/qemu-i386.sh). From a
# chroot whose /proc has no binfmt_misc mounted, another command's
# registration is seen, and the kernel is not taken to run 32-bit code
# through it. Two commands of qemu-i386.sh that register for the whole
# machine, from separate chroots, do not take each other's registration
# away; each keeps its registration for as long as it runs. The "machine"
# is a user namespace of the test's own, with a binfmt_misc of its own
# (Linux 6.7 and later): nothing reaches this machine's registrations. qemu is a stand-in that runs nothing and succeeds. Skipped
# where no such namespace can be had (status 77).
# Usage: binfmt.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../checks.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
if ! unshare --user --map-root-user --mount --pid --fork sh -c \
    'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc' 2>/dev/null; then
    echo "skipped: no user namespace with a binfmt_misc of its own here (Linux 6.7 and later, not in a chroot)"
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
    in_chroot() { chroot "$work/$1" /bin/bash -c "$2"; }
    # Two commands, one in each chroot: the first registers, the second
    # registers and ends while the first runs, then the first looks.
    in_chroot one "bash /tmp/tools/qemu-i386.sh /tmp/qemu bash -c \"touch /tmp/registered
        while [ ! -e /tmp/look ]; do sleep 0.1; done
        source /tmp/tools/binfmt.sh && echo \\\"seen by the first: [\\\$(i386_registrations | tr \\\"\\\\n\\\" \\\" \\\")]\\\"\"" &
    first=$!
    for _ in $(seq 1 100); do [ -e "$work/one/tmp/registered" ] && break; sleep 0.1; done
    in_chroot two "bash /tmp/tools/qemu-i386.sh /tmp/qemu true"
    # From a chroot whose /proc shows no binfmt_misc, the first command'"'"'s
    # registration is there: the kernel is not taken to run 32-bit code.
    in_chroot two "source /tmp/tools/binfmt.sh
        mountpoint -q /proc/sys/fs/binfmt_misc && echo \"binfmt_misc is mounted in the chroot\"
        echo \"seen from the chroot: [\$(i386_registrations | tr \"\\n\" \" \")]\"
        runs_32bit && echo \"runs 32-bit: yes\" || echo \"runs 32-bit: no\""
    touch "$work/one/tmp/look"
    wait "$first"
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    echo "left: [$(ls /proc/sys/fs/binfmt_misc | grep -v "^register$\|^status$" | tr "\n" " ")]"
' run "$work" 2>&1)
check "the first command keeps its registration while the second comes and goes: [$result]" \
    'grep -Eq "^seen by the first: \[zapusk-i386-[0-9]+ \]$" <<<"$result"'
check "from a chroot whose /proc shows no binfmt_misc, the registration is seen: [$result]" \
    'grep -Eq "^seen from the chroot: \[zapusk-i386-[0-9]+ \]$" <<<"$result" && ! grep -q "is mounted in the chroot" <<<"$result"'
check "and the kernel is not taken to run 32-bit code through it: [$result]" 'grep -q "^runs 32-bit: no$" <<<"$result"'
check "each command takes its registration back: [$result]" 'grep -q "^left: \[\]$" <<<"$result"'
rm -rf "$work"
verdict binfmt
