#!/usr/bin/env bash
# Runs a command in which i386 Linux programs, 32-bit Wine among them, run
# through qemu's user-mode emulation: for a kernel that runs no 32-bit code,
# or for any run with ZAPUSK_QEMU=1 (tools/setup.sh).
#
# * qemu-user comes from the backports suite of the Debian release that apt
#   already uses (Debian 12's own qemu 7.2 cannot run Wine), downloaded
#   with a private apt configuration and unpacked into DIR, not installed.
# * qemu-i386 is registered for i386 ELF programs through binfmt_misc, in a
#   private user and mount namespace where the kernel allows it (Linux 6.7
#   and later, not in a chroot), so that nothing outside the command sees
#   it; elsewhere for the whole machine (root only), under a random name of
#   the command's own, taken back when the command ends, or by a later
#   command once nothing of this one runs.
# * qemu writes -1 as the trap number of every signal, and Wine tells one
#   processor fault from another by that number: a small preloaded library
#   (tools/qemu-trapno.c) puts the number back for Wine's handlers.
#
# Usage: qemu-i386.sh DIR COMMAND...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=zapusk-i386
# i386 ELF programs, executables and shared objects alike.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

register() { # MOUNTPOINT QEMU
    printf ':%s:M::%s:%s:%s:F' "$name" "$magic" "$mask" "$2" >"$1/register"
}

# Inside the private namespace: register, then run the command.
if [ "${1:-}" = --inside ]; then
    shift
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    register /proc/sys/fs/binfmt_misc "$1"
    shift
    exec "$@"
fi

dir=$(mkdir -p "$1" && cd "$1" && pwd)
shift
qemu=$dir/qemu-i386

# Commands started side by side make DIR one at a time.
exec 8>"$dir/.lock"
flock 8
if [ ! -x "$qemu" ]; then
    echo "== fetching qemu-user from the backports of this Debian release"
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    apt=$dir/apt
    rm -rf "$apt" && mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial"
    # Debian's archive that apt already uses for this release, its
    # backports suite.
    source "$here/packages.sh"
    IFS=$'\t' read -r archive keyring trusted <<<"$(debian_archive)" || true
    if [ -z "$archive" ]; then
        echo "error: qemu-user cannot be downloaded: apt's sources name no Debian archive for $codename" >&2
        exit 1
    fi
    options=()
    [ "$keyring" = - ] || options+=("signed-by=$keyring")
    [ "$trusted" != yes ] || options+=(trusted=yes)
    echo "deb ${options[*]:+[${options[*]}] }$archive $codename-backports main" >"$apt/sources/backports.list"
    apt_private() {
        apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources" \
            -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Dir::State::Status=/dev/null \
            -o APT::Sandbox::User="$(id -un)" "$@"
    }
    if ! { apt_private update && (cd "$apt" && apt_private download "qemu-user/$codename-backports"); } >"$dir/apt.log" 2>&1; then
        echo "error: qemu-user could not be downloaded from $codename-backports; apt's last lines ($dir/apt.log):" >&2
        tail -n 5 "$dir/apt.log" >&2
        exit 1
    fi
    dpkg-deb -x "$apt"/qemu-user_*.deb "$apt/unpacked"
    cp "$apt/unpacked/usr/bin/qemu-i386" "$qemu"
    rm -rf "$apt"
fi

# The preload library, for the 32-bit processes; the 64-bit ones (the Wine
# server) find an empty library of the same name through $LIB.
library=$dir/lib/i386-linux-gnu/zapusk-trapno.so
if [ ! -f "$library" ] || [ "$here/qemu-trapno.c" -nt "$library" ]; then
    mkdir -p "$dir/lib/i386-linux-gnu" "$dir/lib/x86_64-linux-gnu"
    gcc -m32 -O2 -Wall -Wextra -shared -fPIC -nostdlib -ffreestanding -o "$library" \
        "$here/qemu-trapno.c" /lib/i386-linux-gnu/libc.so.6
    echo 'void zapusk_trapno_unused(void) {}' |
        gcc -x c -Wall -Wextra -shared -fPIC -o "$dir/lib/x86_64-linux-gnu/zapusk-trapno.so" -
fi
exec 8>&-

# A binfmt_misc of the command's own, where the kernel gives one (Linux 6.7
# and later, not in a chroot); else the machine-wide registration, for which
# a chroot's fresh /proc may show no binfmt_misc: there the script starts
# again in a mount namespace of its own whose /proc is made private, with
# one mounted for as long as the command runs (where the machine is itself
# a user namespace, a registration lasts only while a binfmt_misc of that
# namespace is mounted).
source "$here/binfmt.sh"
private=""
if private_binfmt; then
    private=yes
elif [ "${ZAPUSK_QEMU:-}" = 1 ]; then
    # Asked for where the kernel may well run 32-bit code: never for the
    # whole machine, whose every 32-bit program qemu would run meanwhile.
    echo "error: ZAPUSK_QEMU=1 needs a binfmt_misc of the command's own, and none can be had here: qemu is not registered for the whole machine" >&2
    exit 2
elif [ "$(id -u)" -ne 0 ]; then
    echo "error: this kernel runs no 32-bit code and has no private binfmt_misc; registering qemu for the whole machine needs root" >&2
    exit 1
elif ! mountpoint -q /proc/sys/fs/binfmt_misc; then
    exec unshare -m --propagation unchanged bash -c 'mount --make-rprivate /proc &&
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && exec bash "$@"' run "$0" "$dir" "$@"
fi

# LD_PRELOAD splits at blanks and colons: the library, and qemu for the
# registration, are named through a link in a folder of its own, whose path
# has neither.
links=$(mktemp -d /tmp/zapusk-qemu.XXXXXX)
trap 'rm -rf "$links"' EXIT
ln -s "$dir" "$links/qemu"
qemu=$links/qemu/qemu-i386
export LD_PRELOAD="$links/qemu/\$LIB/zapusk-trapno.so${LD_PRELOAD:+ $LD_PRELOAD}"

if [ -n "$private" ]; then
    unshare --user --map-root-user --mount bash "$0" --inside "$qemu" "$@"
    exit
fi

# The machine-wide registration. Each command registers qemu under a name of
# its own, random (the kernel's UUID), and takes back only that: commands in
# separate chroots or containers share the machine's registrations but not
# their PIDs, and do not take each other's away. While several are
# registered, the latest registered serves them all. The registration names
# qemu in the command's own folder of links, where a lock file naming the
# registration is locked for as long as the command, or anything that it
# started, runs. A command that was killed leaves both behind: a later one
# that sees that folder (the same /tmp) and takes its lock takes the
# registration back, and the folder; one whose folder is not seen here
# (another container's) or whose lock is held is left.
for entry in "/proc/sys/fs/binfmt_misc/$name"-*; do
    [ -e "$entry" ] || continue
    # It names qemu as $qemu does, through the folder's link.
    folder=$(awk '$1 == "interpreter" { print $2 }' "$entry") || continue
    folder=${folder%/qemu/qemu-i386}
    [ -f "$folder/owner" ] || continue
    (flock -n 8 && [ "$(cat "$folder/owner")" = "${entry##*/}" ] || exit 0
        echo -1 >"$entry"
        rm -f "$folder/owner" "$folder/qemu"
        rmdir "$folder") 2>/dev/null 8<"$folder/owner" || true
done
uuid=$(cat /proc/sys/kernel/random/uuid)
name=$name-${uuid//-/}
exec 9>"$links/owner"
flock 9
echo "$name" >&9
register /proc/sys/fs/binfmt_misc "$qemu"
trap 'echo -1 >"/proc/sys/fs/binfmt_misc/$name"; rm -rf "$links"' EXIT
"$@"
