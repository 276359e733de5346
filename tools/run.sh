#!/usr/bin/env bash
# Installs what is missing, builds, and runs zapusk.exe under Wine with the
# arguments given, for instance: bash tools/run.sh /?
# Without a display it uses a virtual one; a box that appears there is
# printed with a screenshot's path, and closed.
source "$(dirname "$0")/setup.sh"
trap stop_wine_and_display EXIT

build_windows "$WINE_ARCH" >/dev/null
dir=$BUILD/win-$WINE_ARCH
watch=""
if [ -z "${DISPLAY:-}" ]; then
    start_display
    watch=yes
fi
prepare_wine
cd "$dir"
if [ -n "$watch" ]; then
    "$ZAPUSK_WINE" tests/wine/e2e.exe watch "$dir/src" "$ROOT/tests/fixtures" "$dir/screenshots" \
        > "$dir/watch.txt" 2>/dev/null &
    watcher=$!
fi
set +e
"$ZAPUSK_WINE" src/zapusk.exe "$@"
status=$?
set -e
if [ -n "$watch" ]; then
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    if [ -s "$dir/watch.txt" ]; then
        iconv -f CP1251 -t UTF-8 "$dir/watch.txt" | tr -d '\r'
        convert "$dir/screenshots/box.bmp" "$dir/screenshots/box.png" && rm -f "$dir/screenshots/box.bmp"
        echo "screenshot: $dir/screenshots/box.png"
    fi
fi
echo "zapusk.exe ended with exit status $status"
exit "$status"
