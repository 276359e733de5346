# Sourced by the scripts of tools/ and bench/, and by tests that run Wine
# themselves (tests/run/bound.sh): installs what is missing on a
# Debian 12 or 13 x86-64 machine, and gives the functions that build the
# Windows programs and run them under Wine. What runs under Wine gets the
# test locales (tools/wine-session.sh). The compiler, the linker and the
# scripts keep the caller's locale, but where a test sets another: the
# release that the tests read is packed under the C locale
# (tests/release/tag.sh), from programs compiled under the caller's, and
# the reproducible test builds it again under one of the test locales.
#
# Sets ROOT and BUILD. After `use_wine ARCH` (i686, wow64 or x86_64):
# ZAPUSK_WINE, the Wine loader, and the Wine variables of a private prefix in
# the build tree, or where ZAPUSK_WINEPREFIX or ZAPUSK_WINE_PREFIXES say.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

source "$ROOT/tools/binfmt.sh"

# ZAPUSK_QEMU=1 sends 32-bit Wine through qemu-user also on a kernel that
# runs 32-bit code (emulates_32bit below), only with qemu registered in a
# binfmt_misc of the run's own: registered for the whole machine, it would
# run every 32-bit program of the machine while the run lasts. (Where the
# kernel runs no 32-bit code, qemu runs 32-bit Wine without the switch.)
# Checked before anything is made.
case ${ZAPUSK_QEMU:-} in
"" | 0) ;;
1)
    if ! private_binfmt; then
        echo "error: ZAPUSK_QEMU=1 needs a binfmt_misc of the run's own (Linux 6.7 and later, not in a chroot, user namespaces allowed): registered for the whole machine, qemu would run every 32-bit program of the machine; where the kernel runs no 32-bit code, leave it unset: qemu runs 32-bit Wine there anyway" >&2
        exit 2
    fi
    ;;
*) echo "error: ZAPUSK_QEMU takes 1 (32-bit Wine through qemu-user, also where the kernel runs 32-bit code) or 0, not [$ZAPUSK_QEMU]" >&2; exit 2 ;;
esac

BUILD=${ZAPUSK_BUILD:-$ROOT/build}
# Made absolute: Wine takes no relative prefix, and the scripts change folders.
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)

source "$ROOT/tools/git-tree.sh"

source "$ROOT/tools/packages.sh"

# e2fsprogs, btrfs-progs and xfsprogs: the install step's test holds a lock
# on those file systems; debootstrap makes the second Wine's chroot; msitools
# and gcab make the Windows Installer packages.
install_packages cmake g++ make libgtest-dev libbenchmark-dev locales clang \
    g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 \
    wine wine64 wine32:i386 xvfb x11-utils imagemagick zip unzip osslsigncode openssl python3 python3-yaml msitools gcab \
    e2fsprogs btrfs-progs xfsprogs debootstrap
# npm, for the workflow file's validator; a Node.js of another source may
# bring its own.
command -v npm >/dev/null || install_packages nodejs npm
# libFuzzer's runtime comes with the clang of the same version.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n1)
install_packages "libclang-rt-$clang_major-dev"

# Wine reads Unix file names in the locale's charset, and takes the ANSI code
# page from the locale: ru_RU gives 1251; the tests of names that a code page
# lacks also run under ja_JP (932) and en_US (1252).
for locale_name in ru_RU ja_JP en_US; do
    if ! locale -a 2>/dev/null | grep -qi "^$locale_name.utf8$"; then
        as_root localedef -i "$locale_name" -f UTF-8 "$locale_name.UTF-8"
    fi
done

export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

# Chooses a Wine and its prefix: i686, a 32-bit Windows; x86_64, a 64-bit
# Windows for 64-bit programs; wow64, a 64-bit Windows that runs 32-bit
# programs too, under WoW64, as nearly every Windows does today. x86_64 and
# wow64 share one 64-bit prefix, which holds both halves; ZAPUSK_WINEPREFIX
# names another, for a command that runs beside another in that one, and
# ZAPUSK_WINE_PREFIXES another folder for both prefixes (the build folder
# by default).
use_wine() {
    local prefix=win64
    case $1 in
    i686) ZAPUSK_WINE=/usr/lib/wine/wine WINEARCH=win32 prefix=i686 ;;
    x86_64 | wow64) ZAPUSK_WINE=/usr/lib/wine/wine64 WINEARCH=win64 ;;
    *) echo "error: no Wine for $1" >&2; return 1 ;;
    esac
    export ZAPUSK_WINE WINEARCH WINELOADER=$ZAPUSK_WINE \
        WINEPREFIX=${ZAPUSK_WINEPREFIX:-${ZAPUSK_WINE_PREFIXES:-$BUILD}/wine-$prefix}
}

# Whether 32-bit Wine runs through qemu-user (tools/qemu-i386.sh): where
# the kernel runs no 32-bit code, or on one that does with ZAPUSK_QEMU=1, so
# that the path of such kernels can be run and timed on others. Prints why.
emulates_32bit() {
    if ! runs_32bit; then
        echo "this kernel runs no 32-bit code"
    elif [ "${ZAPUSK_QEMU:-}" = 1 ]; then
        echo "forced by ZAPUSK_QEMU=1"
    else
        return 1
    fi
}
# How 32-bit Wine runs here, in words.
describe_32bit() {
    local why
    if why=$(emulates_32bit); then echo "through qemu-i386 user-mode emulation ($why)"; else echo "natively"; fi
}

# Which Wine use_wine chooses, in words.
describe_wine() {
    local emulated=""
    emulates_32bit >/dev/null && emulated=" $(describe_32bit)"
    case $1 in
    x86_64) echo "64-bit Wine" ;;
    wow64) echo "64-bit Wine, 32-bit programs under WoW64$emulated" ;;
    *) echo "32-bit Wine$emulated" ;;
    esac
}

# Runs a command with the Wine that use_wine chooses for $1, one Wine server
# kept for all of it (tools/wine-session.sh); 32-bit Wine through qemu where
# emulates_32bit says so.
in_wine() {
    local arch=$1
    shift
    use_wine "$arch"
    if [ "$arch" != x86_64 ] && emulates_32bit >/dev/null; then
        bash "$ROOT/tools/qemu-i386.sh" "$BUILD/qemu" bash "$ROOT/tools/wine-session.sh" "$@"
    else
        bash "$ROOT/tools/wine-session.sh" "$@"
    fi
}

# A virtual display of our own, closed when the script ends. A display that
# cannot be had ends the script at once: the boxes would go unseen.
XVFB_PID=""
start_display() {
    local fd_file
    fd_file=$(mktemp)
    if command -v Xvfb >/dev/null; then
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 1 100); do
            [ -s "$fd_file" ] && break
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
    fi
    if [ ! -s "$fd_file" ]; then
        rm -f "$fd_file"
        echo "error: the virtual display (Xvfb) did not start" >&2
        exit 1
    fi
    export DISPLAY=":$(head -n1 "$fd_file")"
    # A display with no window manager, which tools/wine-session.sh tells Wine.
    export ZAPUSK_OWN_DISPLAY=$DISPLAY
    rm -f "$fd_file"
}
# A display given from outside must answer.
check_display() {
    if ! xdpyinfo >/dev/null 2>&1; then
        echo "error: the display $DISPLAY does not answer" >&2
        exit 1
    fi
}
stop_display() {
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" >/dev/null 2>&1 || true
    XVFB_PID=""
}

# Configures a Windows build folder for i686 or x86_64, as its preset
# (CMakePresets.json) says; further arguments go to cmake.
configure_windows() {
    local arch=$1
    shift
    cmake --preset "win-$arch" -S "$ROOT" -B "$BUILD/win-$arch" "$@" >/dev/null
}

# Configures and builds everything of a Windows build folder, one build at
# a time in a build folder (BUILD/.build.lock, which tools/release.sh takes
# too): commands side by side, the release's tests and tools/run.sh's, wait
# for each other.
build_windows() {
    local lock
    exec {lock}>"$BUILD/.build.lock"
    flock "$lock"
    configure_windows "$@"
    cmake --build "$BUILD/win-$1" -j"$(nproc)"
    exec {lock}>&-
}
