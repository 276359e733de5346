# Sourced by tools/test.sh after tools/setup.sh: a second Wine, that of the
# other Debian release (trixie's Wine 10.0 on Debian 12, bookworm's Wine 8.0
# on Debian 13 and later), in a chroot made once under the build folder with
# debootstrap, for the 64-bit edition. The chroot comes from the Debian
# archive that this machine's apt uses, with its keyring, and through apt's
# proxy. debootstrap, and each command in the chroot, runs in a mount
# namespace of its own (unshare -m), whose mounts go with it. It needs root
# and such a namespace; where either is missing, or apt's sources name no
# Debian archive, there is no second Wine, and second_wine says why in one
# line.
#
# second_wine: makes the chroot where it is missing; fails, having said why,
# where it cannot be had.
# SECOND_WINE_REUSED is then yes where the chroot was there from before.
# in_second_wine COMMAND...: runs the command in the chroot under its Wine
# for x86_64 programs, like in_wine (one Wine server for all of it), with
# the source tree, the build folder and the display seen at the same paths
# as here.

SECOND_WINE_SUITE=trixie
[ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ] || SECOND_WINE_SUITE=bookworm
SECOND_WINE=$BUILD/debian-$SECOND_WINE_SUITE
# The packages that the chroot is made with, named in its file .made
# (msitools: the install group's cases read the packages' codes with it).
SECOND_WINE_PACKAGES=wine,wine64,locales,msitools

# The mounts at FOLDER or inside it, one per line: the kernel's mount ID and
# the mount point. They come from the kernel's own mount table for this
# process (/proc/self/mountinfo, with its octal escapes decoded), compared
# as bytes, whatever the locale, with FOLDER's real path (its links
# resolved). Nothing where FOLDER is not there. Fails, saying why, where it
# cannot look: the caller then takes it that something is mounted.
mounts_under() {
    [ -e "$1" ] || [ -L "$1" ] || return 0
    local folder
    if ! folder=$(realpath -e -- "$1" 2>&1); then
        echo "error: what is mounted inside $1 cannot be told: its real path cannot be had ($folder)" >&2
        return 1
    fi
    perl -e '
        my ($folder, $given) = @ARGV;
        my $read = 0;
        if (open(my $table, "<", "/proc/self/mountinfo")) {
            while (<$table>) {
                $read++;
                my $point = (split / /)[4];
                $point =~ s/\\([0-7]{3})/chr(oct($1))/ge;
                print "$1 $point\n" if /^(\d+) / && ($folder eq "/" || $point eq $folder || index($point, "$folder/") == 0);
            }
            close($table) or $read = 0;
        }
        $read or die "error: what is mounted inside $given cannot be told: the kernel\x27s mount table (/proc/self/mountinfo) cannot be read\n";
    ' "$folder" "$1"
}

# The mounts at FOLDER or inside it now, as mounts_under gives them, that
# are not in BEFORE, mounts_under's answer taken earlier; fails where it
# cannot look.
mounts_added() { # FOLDER BEFORE
    local now
    now=$(mounts_under "$1") || return 1
    comm -13 <(sort <<<"$2") <(sort <<<"$now")
}

# Removes each FOLDER, but not one with something mounted inside, or where
# that cannot be told: such a folder is left, saying so, and the function
# fails. The removal stays on the folder's own file system all the same.
remove_unmounted() {
    local folder inside left=0
    for folder in "$@"; do
        if ! inside=$(mounts_under "$folder"); then
            echo "note: $folder is left: whether something is mounted inside cannot be told"
            left=1
        elif [ -n "$inside" ]; then
            echo "note: $folder is left: something is mounted inside (${inside//$'\n'/; })"
            left=1
        else
            rm -rf --one-file-system -- "$folder"
        fi
    done
    return "$left"
}

# The archive that debootstrap is given for apt's URI: the URI itself, or,
# for a list of mirrors (mirror+file:FILE, as Debian's cloud images have),
# the first of them that debootstrap can fetch from (http, https, file);
# nothing when there is none.
debootstrap_archive() {
    case $1 in
    mirror+file:/*)
        local list=${1#mirror+file:}
        # A line: a mirror's URI, then what apt knows of it, after tabs.
        awk '$1 ~ /^(https?:\/\/|file:\/)/ { print $1; exit }' "${list%/}" 2>/dev/null
        ;;
    *) echo "$1" ;;
    esac
}

second_wine() {
    SECOND_WINE_REUSED=""
    if [ "$(id -u)" -ne 0 ]; then
        echo "note: no second Wine (Debian $SECOND_WINE_SUITE's): its chroot needs root"
        return 1
    fi
    # Its folders under their earlier names, left by an update of these
    # scripts; not while something is mounted inside.
    remove_unmounted "$BUILD/trixie" "$BUILD/trixie.making" "$BUILD/wine10-x86_64" || true
    rm -f "$BUILD/trixie.log"
    if ! unshare -m --propagation unchanged true 2>/dev/null; then
        echo "note: no second Wine (Debian $SECOND_WINE_SUITE's): no mount namespace can be had here (unshare -m)"
        return 1
    fi
    # A chroot whose .made names other packages is made anew.
    if [ -f "$SECOND_WINE/.made" ] && [ "$(cat "$SECOND_WINE/.made")" = "$SECOND_WINE_PACKAGES" ]; then
        SECOND_WINE_REUSED=yes
        return 0
    fi
    local source archive keyring trusted options=()
    IFS=$'\t' read -r source keyring trusted <<<"$(debian_archive)" || true
    if [ -z "$source" ]; then
        echo "note: no second Wine (Debian $SECOND_WINE_SUITE's): apt's sources name no Debian archive for this release"
        return 1
    fi
    archive=$(debootstrap_archive "$source")
    if [ -z "$archive" ]; then
        echo "note: no second Wine (Debian $SECOND_WINE_SUITE's): its list of mirrors ($source) names none that debootstrap can fetch from"
        return 1
    fi
    [ "$keyring" = - ] || options+=(--keyring="$keyring")
    [ "$trusted" != yes ] || options+=(--no-check-gpg)
    echo "== making a chroot of Debian $SECOND_WINE_SUITE with its Wine, once, in $SECOND_WINE, from $archive"
    local made=$SECOND_WINE.making alias log=$SECOND_WINE.log
    if ! remove_unmounted "$made" "$SECOND_WINE"; then
        echo "note: no second Wine: its folders are made anew only once nothing is mounted inside"
        return 1
    fi
    mkdir -p "$made/etc/dpkg/dpkg.cfg.d"
    # dpkg in the chroot writes its files without waiting for the disk
    # after each one: a chroot cut short is never used (it is made in
    # .making, and named as made only at its end), so nothing needs that
    # wait, which takes most of the time on a disk that syncs slowly.
    echo force-unsafe-io >"$made/etc/dpkg/dpkg.cfg.d/zapusk-unsafe-io"
    # debootstrap takes no folder with a blank in its path: it is given one
    # through a link whose path has none.
    alias=$(mktemp -d /tmp/zapusk-second-wine.XXXXXX)
    ln -s "$made" "$alias/root"
    # debootstrap downloads with wget, which takes apt's proxy from the
    # environment. It runs in a mount namespace of its own: the /proc and
    # /sys that it mounts inside the chroot go with it, also where it is
    # killed.
    if ! (eval "$(apt-config shell http_proxy Acquire::http::Proxy https_proxy Acquire::https::Proxy)"
        for proxy in http_proxy https_proxy; do
            case ${!proxy:-} in "" | DIRECT) unset "$proxy" ;; *) export "$proxy" ;; esac
        done
        private_mounts "$made" debootstrap --variant=minbase --include="$SECOND_WINE_PACKAGES" "${options[@]}" "$SECOND_WINE_SUITE" \
            "$alias/root" "$archive") >"$log" 2>&1 </dev/null; then
        echo "note: no second Wine: debootstrap failed; its last lines ($log):"
        tail -n 3 "$log" | sed 's/^/    /'
        rm -rf "$alias"
        remove_unmounted "$made" || true
        return 1
    fi
    rm -rf "$alias"
    local locale_name
    for locale_name in ru_RU ja_JP en_US; do
        chroot "$made" localedef -i "$locale_name" -f UTF-8 "$locale_name.UTF-8" >>"$log" 2>&1
    done
    chroot "$made" apt-get clean >/dev/null 2>&1
    rm -f "$made/etc/dpkg/dpkg.cfg.d/zapusk-unsafe-io"
    sync -f "$made"
    mv "$made" "$SECOND_WINE"
    echo "$SECOND_WINE_PACKAGES" >"$SECOND_WINE/.made"
}

# Which Wine the chroot holds, in words.
describe_second_wine() {
    echo "Debian $SECOND_WINE_SUITE's $(in_second_wine_raw /usr/lib/wine/wine64 --version 2>/dev/null) (in a chroot)"
}

# Runs COMMAND in a mount namespace of its own, every mount of it made
# private first: nothing mounted there reaches the machine's own mounts, and
# all of it goes with the namespace's last process, also one that is killed.
# Where this machine is itself a chroot, its / is a folder of a mount whose
# root lies outside it, which no path reaches: a process of the namespace
# steps out to it, as root may (its root moved into FOLDER, its working
# folder left above it, then up to the top), and makes that private
# (mount(2), by x86-64's number, as the kernel takes it: MS_REC|MS_PRIVATE).
# Where neither can be done, fails with status 125, saying so, having
# mounted nothing.
private_mounts() { # FOLDER COMMAND...
    local step_out='chroot($ARGV[0]) or exit 1; chdir("..") for 1 .. 256; my ($source, $target) = ("none", "."); syscall(165, $source, $target, 0, 0x4000 | 0x40000, 0) == 0 or exit 1'
    unshare -m --propagation unchanged bash -c '
        folder=$1 step_out=$2
        shift 2
        if ! mount --make-rprivate / 2>/dev/null && ! (cd / && perl -e "$step_out" "$folder"); then
            echo "error: what would be mounted here cannot be kept from the machine'"'"'s mounts; nothing was mounted" >&2
            exit 125
        fi
        exec "$@"' run "$1" "$step_out" "${@:2}"
}

# The command in the chroot, in a mount namespace of its own (private_mounts):
# /proc, /dev, the display's sockets, the source tree and the build folder
# mounted in.
in_second_wine_raw() {
    private_mounts "$SECOND_WINE" bash -c '
        root=$1 tree=$2 build=$3
        shift 3
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        for folder in /tmp/.X11-unix "$tree" "$build"; do
            [ -d "$folder" ] || continue
            mkdir -p "$root$folder"
            mount --rbind "$folder" "$root$folder"
        done
        exec chroot "$root" "$@"' run "$SECOND_WINE" "$ROOT" "$BUILD" "$@"
}

in_second_wine() {
    in_second_wine_raw env ZAPUSK_WINE=/usr/lib/wine/wine64 WINELOADER=/usr/lib/wine/wine64 WINEARCH=win64 \
        WINEPREFIX="$BUILD/wine-$SECOND_WINE_SUITE" WINEDEBUG="$WINEDEBUG" WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
        DISPLAY="${DISPLAY:-}" HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        bash "$ROOT/tools/wine-session.sh" "$@"
}
