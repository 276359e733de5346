#!/usr/bin/env bash
# Installs what is missing, builds, and runs the 32-bit zapusk.exe (the
# product) under Wine with the arguments given, for instance:
#     bash tools/run.sh /?
#     bash tools/run.sh proga.bat HIDE
# A file name is taken as typed, so a relative one is found in the folder the
# command was run from. It says what zapusk opened, as Wine lets it be seen
# (each program started, and what those started, with their exit status),
# and waits for that to end, for a minute at most; what still runs then is
# named and ends with the command. Without a display it uses a virtual one;
# a box that appears there is printed with a screenshot's path, and closed.
# With your display, what zapusk opened is not waited for: it stays open
# after the command ends.
# ZAPUSK_ARCH=x86_64 runs the 64-bit edition instead.
source "$(dirname "$0")/setup.sh"
trap stop_display EXIT

arch=${ZAPUSK_ARCH:-i686}
build_windows "$arch" >/dev/null
dir=$BUILD/win-$arch
watch=""
wait_seconds=60
if [ -n "${DISPLAY:-}" ]; then
    check_display
    # The Wine session is not ended with the command: it would take along
    # what zapusk opened.
    export ZAPUSK_WINE_KEEP=1
    wait_seconds=0
else
    start_display
    watch=yes
fi
echo "== zapusk.exe ($arch) under $(describe_wine "$arch")"
rm -f "$dir/watch.txt" "$dir/ran.txt" "$dir/screenshots/box.bmp"
set +e
ZAPUSK_RUN_EXE=$dir/src/zapusk.exe ZAPUSK_RUN_WAIT=$wait_seconds in_wine "$arch" bash -c '
    dir=$2
    if [ -n "$1" ]; then
        "$ZAPUSK_WINE" "$dir/tests/wine/boxwatch.exe" "$dir/screenshots" >"$dir/watch.txt" 2>/dev/null &
        watcher=$!
    fi
    shift 2
    "$ZAPUSK_WINE" "$dir/tests/wine/whatran.exe" "$@" | tee "$dir/ran.txt"
    status=${PIPESTATUS[0]}
    if [ -n "${watcher:-}" ]; then
        kill "$watcher" 2>/dev/null
        wait "$watcher" 2>/dev/null
    fi
    exit "$status"' run "$watch" "$dir" "$@"
status=$?
set -e
if [ -s "$dir/watch.txt" ]; then
    iconv -f CP1251 -t UTF-8 "$dir/watch.txt" | tr -d '\r'
    if [ -f "$dir/screenshots/box.bmp" ] && convert "$dir/screenshots/box.bmp" "$dir/screenshots/box.png"; then
        rm -f "$dir/screenshots/box.bmp"
        echo "screenshot: $dir/screenshots/box.png"
    fi
fi
# whatran.exe says how zapusk.exe ended; without that line Wine itself
# failed, and the status is Wine's, not zapusk's.
if ! grep -q "^zapusk.exe ended with exit status" "$dir/ran.txt" 2>/dev/null; then
    echo "error: Wine could not run zapusk.exe (Wine's exit status $status); see its messages above" >&2
    exit 125
fi
grep -q "^still running after" "$dir/ran.txt" && echo "(what still runs ends with the Wine session)"
exit "$status"
