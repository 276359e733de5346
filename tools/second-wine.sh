# Sourced by tools/test.sh after tools/setup.sh: a second Wine, Debian
# trixie's Wine 10.0, in a chroot made once under the build folder with
# debootstrap, for the 64-bit edition. The chroot needs root and a mount
# namespace of its own (unshare -m); where either is missing, there is no
# second Wine, and second_wine says why in one line.
#
# second_wine: makes the chroot where it is missing; fails, having said why,
# where it cannot be had.
# in_second_wine COMMAND...: runs the command in the chroot under its Wine
# for x86_64 programs, like in_wine (one Wine server for all of it), with
# the source tree, the build folder and the display seen at the same paths
# as here.

SECOND_WINE=$BUILD/trixie
SECOND_WINE_SUITE=trixie
SECOND_WINE_MIRROR=http://deb.debian.org/debian

second_wine() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "note: no second Wine (Debian $SECOND_WINE_SUITE's): its chroot needs root"
        return 1
    fi
    if ! unshare -m --propagation private true 2>/dev/null; then
        echo "note: no second Wine (Debian $SECOND_WINE_SUITE's): no mount namespace can be had here (unshare -m)"
        return 1
    fi
    [ -f "$SECOND_WINE/.made" ] && return 0
    install_packages debootstrap
    echo "== making a chroot of Debian $SECOND_WINE_SUITE with its Wine, once, in $SECOND_WINE"
    local made=$BUILD/trixie.making alias
    rm -rf "$made" "$SECOND_WINE"
    mkdir -p "$made"
    # debootstrap takes no folder with a blank in its path: it is given one
    # through a link whose path has none.
    alias=$(mktemp -d /tmp/zapusk-trixie.XXXXXX)
    ln -s "$made" "$alias/root"
    if ! debootstrap --variant=minbase --include=wine,wine64,locales "$SECOND_WINE_SUITE" "$alias/root" \
        "$SECOND_WINE_MIRROR" >"$BUILD/trixie.log" 2>&1; then
        echo "note: no second Wine: debootstrap failed: $(tail -n1 "$BUILD/trixie.log")"
        rm -rf "$made" "$alias"
        return 1
    fi
    rm -rf "$alias"
    local locale_name
    for locale_name in ru_RU ja_JP en_US; do
        chroot "$made" localedef -i "$locale_name" -f UTF-8 "$locale_name.UTF-8" >>"$BUILD/trixie.log" 2>&1
    done
    chroot "$made" apt-get clean >/dev/null 2>&1
    mv "$made" "$SECOND_WINE"
    touch "$SECOND_WINE/.made"
}

# Which Wine the chroot holds, in words.
describe_second_wine() {
    echo "Debian $SECOND_WINE_SUITE's $(in_second_wine_raw /usr/lib/wine/wine64 --version 2>/dev/null) (in a chroot)"
}

# The command in the chroot, in a mount namespace of its own: /proc, /dev,
# the display's sockets, the source tree and the build folder mounted in.
in_second_wine_raw() {
    unshare -m --propagation private bash -c '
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
        WINEPREFIX="$BUILD/wine10-x86_64" WINEDEBUG="$WINEDEBUG" WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
        LC_ALL="$LC_ALL" DISPLAY="${DISPLAY:-}" HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        bash "$ROOT/tools/wine-session.sh" "$@"
}
