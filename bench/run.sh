#!/usr/bin/env bash
# Runs the benchmarks (installs what is missing, then builds):
# * the launchers under Wine: zapusk.exe, the floor program, cmd's start and
#   wscript with VBScript's Run, each opening the same program hidden;
# * the sizes of zapusk.exe and the floor program (the 32-bit builds);
# * Google Benchmark of GetParameter(2) on the longest command line.
# Usage: bash bench/run.sh [ROUNDS]   (ROUNDS defaults to 40)
source "$(dirname "$0")/../tools/setup.sh"
trap stop_wine_and_display EXIT
rounds=${1:-40}

dpkg -s libbenchmark-dev >/dev/null 2>&1 || {
    sudo_=""
    [ "$(id -u)" -eq 0 ] || sudo_=sudo
    DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -q --no-install-recommends libbenchmark-dev
}

build_windows i686 -DZAPUSK_BENCH=ON >/dev/null
[ "$WINE_ARCH" = i686 ] || build_windows "$WINE_ARCH" -DZAPUSK_BENCH=ON >/dev/null
cmake -S "$ROOT" -B "$BUILD/bench-host" -DZAPUSK_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD/bench-host" -j"$(nproc)" >/dev/null

echo "== sizes (32-bit builds)"
for exe in "$BUILD/win-i686/src/zapusk.exe" "$BUILD/win-i686/bench/floor.exe"; do
    printf '%-10s %7d bytes\n' "$(basename "$exe")" "$(stat -c %s "$exe")"
done

echo
echo "== launchers under Wine ($WINE_ARCH builds)"
start_display
prepare_wine
dir=$BUILD/win-$WINE_ARCH
work=$dir/bench-work
mkdir -p "$work"
"$ZAPUSK_WINE" "$dir/bench/launchers.exe" "$rounds" "$dir/src/zapusk.exe" "$dir/bench/floor.exe" \
    "$dir/bench/opened.exe" "$work" 2>/dev/null

echo
echo "== GetParameter(2) on the host"
"$BUILD/bench-host/bench/params_bench"
