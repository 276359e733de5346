#!/usr/bin/env bash
# Installs what is missing, builds, and runs the 32-bit zapusk.exe (the
# product) under Wine with the arguments given, for instance:
#     bash tools/run.sh /?
# A file name is taken as typed, so a relative one is found in the folder the
# command was run from. Without a display it uses a virtual one; a box that
# appears there is printed with a screenshot's path, and closed. With your
# display, what zapusk opened stays open after the command ends.
# ZAPUSK_ARCH=x86_64 runs the 64-bit edition instead.
source "$(dirname "$0")/setup.sh"
trap stop_display EXIT

arch=${ZAPUSK_ARCH:-i686}
build_windows "$arch" >/dev/null
dir=$BUILD/win-$arch
watch=""
if [ -n "${DISPLAY:-}" ]; then
    check_display
    # The Wine session is not ended with the command: it would take along
    # what zapusk opened.
    export ZAPUSK_WINE_KEEP=1
else
    start_display
    watch=yes
fi
echo "== zapusk.exe ($arch) under $(describe_wine "$arch")"
rm -f "$dir/watch.txt" "$dir/screenshots/box.bmp"
set +e
in_wine "$arch" bash -c '
    dir=$2
    if [ -n "$1" ]; then
        "$ZAPUSK_WINE" "$dir/tests/wine/boxwatch.exe" "$dir/screenshots" >"$dir/watch.txt" 2>/dev/null &
        watcher=$!
    fi
    shift 2
    "$ZAPUSK_WINE" "$dir/src/zapusk.exe" "$@"
    status=$?
    if [ -n "${watcher:-}" ]; then
        kill "$watcher" 2>/dev/null
        wait "$watcher" 2>/dev/null
    fi
    exit "$status"' run "$watch" "$dir" "$@"
status=$?
set -e
if [ -s "$dir/watch.txt" ]; then
    iconv -f CP1251 -t UTF-8 "$dir/watch.txt" | tr -d '\r'
    convert "$dir/screenshots/box.bmp" "$dir/screenshots/box.png" && rm -f "$dir/screenshots/box.bmp"
    echo "screenshot: $dir/screenshots/box.png"
fi
echo "zapusk.exe ended with exit status $status"
exit "$status"
