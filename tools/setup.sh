# Sourced by tools/test.sh and tools/run.sh: installs what is missing on a
# Debian or Ubuntu x86-64 machine, and sets up Wine in the build tree.
#
# Sets: ROOT, BUILD, ZAPUSK_WINE (the Wine loader to use), WINE_ARCH (i686
# where 32-bit Wine can run here, x86_64 where it cannot), and the Wine
# variables of a private prefix.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ZAPUSK_BUILD:-$ROOT/build}

packages=(cmake g++ make libgtest-dev libbenchmark-dev locales clang libclang-rt-14-dev
          g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686
          wine wine64 wine32:i386 xvfb imagemagick)
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    sudo_=""
    [ "$(id -u)" -eq 0 ] || sudo_=sudo
    $sudo_ dpkg --add-architecture i386
    $sudo_ apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine reads Unix file names in the locale's charset; ru_RU gives code page 1251.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then
    localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

# 32-bit Wine needs a kernel that runs 32-bit programs. Where it does not
# (IA-32 emulation switched off), the Wine tests run the same sources built
# for 64-bit Windows under 64-bit Wine.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    WINE_ARCH=i686
    ZAPUSK_WINE=/usr/lib/wine/wine
else
    WINE_ARCH=x86_64
    ZAPUSK_WINE=/usr/lib/wine/wine64
fi
export ZAPUSK_WINE
export WINELOADER=$ZAPUSK_WINE
export WINEPREFIX=$BUILD/wine-$WINE_ARCH
export WINEARCH=$([ "$WINE_ARCH" = i686 ] && echo win32 || echo win64)
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
export LC_ALL=ru_RU.UTF-8

# A virtual display of our own, closed with Wine when the script ends.
XVFB_PID=""
start_display() {
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
        [ -s "$fd_file" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
}
stop_wine_and_display() {
    "$(dirname "$ZAPUSK_WINE")/wineserver" -k >/dev/null 2>&1 || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" >/dev/null 2>&1 || true
}

prepare_wine() {
    mkdir -p "$WINEPREFIX"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "== preparing the Wine prefix $WINEPREFIX"
        "$ZAPUSK_WINE" wineboot -i >/dev/null 2>&1 || true
        "$(dirname "$ZAPUSK_WINE")/wineserver" -w
    fi
}

# Configures and builds a Windows build folder for i686 or x86_64.
# Further arguments go to cmake. A build for another processor than i686
# also reads the i686 product's resources in its tests.
build_windows() {
    local arch=$1 dir=$BUILD/win-$1 product=""
    shift
    [ "$arch" = i686 ] || product=$BUILD/win-i686/src/zapusk.exe
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZAPUSK_PRODUCT="$product" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$arch.cmake" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/tools/wine-run.sh" "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}
