# Sourced by tools/setup.sh and tools/qemu-i386.sh: the machine's binfmt_misc
# registrations, which decide what runs an i386 program on a kernel that
# runs no 32-bit code.
#
# private_binfmt: whether a user namespace with a binfmt_misc of its own can
# be had (Linux 6.7 and later, not in a chroot).
# i386_registrations: the names of the enabled registrations that take i386
# ELF programs (qemu's, say), one per line; fails where they cannot be
# looked at. Where /proc shows no binfmt_misc (a chroot's fresh /proc),
# they are looked at through one mounted in a mount namespace of its own
# whose /proc is made private first, so that nothing is left mounted; that
# needs root.
# runs_32bit: whether this kernel runs 32-bit programs.

private_binfmt() {
    unshare --user --map-root-user --mount sh -c 'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc' 2>/dev/null
}

i386_registrations() {
    # An entry: "enabled" or "disabled", then "magic" with its bytes in hex:
    # an ELF file of 32 bits, little-endian, whose machine (bytes 18 and 19)
    # is 3, i386.
    local list='for entry in /proc/sys/fs/binfmt_misc/*; do
            case ${entry##*/} in register | status) continue ;; esac
            awk -v name="${entry##*/}" '"'"'NR == 1 { on = $0 == "enabled" }
                on && $1 == "magic" && substr($2, 1, 12) == "7f454c460101" && substr($2, 37, 4) == "0300" { print name }'"'"' "$entry" || exit 1
        done'
    if mountpoint -q /proc/sys/fs/binfmt_misc; then
        sh -c "$list" 2>/dev/null
    else
        unshare -m --propagation unchanged sh -c 'mount --make-rprivate /proc &&
            mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && eval "$1"' run "$list" 2>/dev/null
    fi
}

# Where the kernel runs no 32-bit programs (IA-32 emulation switched off),
# 32-bit Wine runs through qemu (tools/qemu-i386.sh).
# The kernel is asked by starting Wine's 32-bit loader where no binfmt_misc
# registration can answer in its place (another command's qemu, registered
# for the whole machine from a chroot, say): in a user namespace with an
# empty binfmt_misc of its own (Linux 6.7 and later, not in a chroot), else
# where every registration can be looked at and none takes i386 programs
# (one that does gives no). Where they cannot be looked at (/proc shows no
# binfmt_misc, and no mount namespace can be had to mount one: a user in a
# chroot, a container without the privilege), qemu cannot be registered
# either, which needs the same: the answer is then whether 32-bit Wine
# starts, however the machine runs it.
runs_32bit() {
    local wine=/usr/lib/wine/wine registrations
    if private_binfmt; then
        # The status given: a bare return in a function that a trap calls
        # (the test command's table of stages, at its end) gives the status
        # from before the trap.
        unshare --user --map-root-user --mount sh -c \
            'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && exec "$0" --version' "$wine" >/dev/null 2>&1
        return $?
    fi
    if registrations=$(i386_registrations); then
        [ -z "$registrations" ] && "$wine" --version >/dev/null 2>&1
    else
        "$wine" --version >/dev/null 2>&1
    fi
}
