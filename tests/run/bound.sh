#!/usr/bin/env bash
# tools/run.sh is bounded while zapusk itself runs: with a display of the
# user's own, `run.sh /?` and `run.sh /c` put up a box, which waits for the
# user, so zapusk does not end. The command must end at its bound all the
# same, through a pipe as a CI step or a subprocess call reads it: what it
# leaves running holds none of its output, so the reader sees the end of it
# while the box is still up. It says that zapusk still runs, names nothing
# as opened (zapusk opened nothing; Wine's own desktop process is not
# zapusk's), and leaves the box up, as it says it does.
# Usage: bound.sh BUILD_DIR (the build tree holding win-x86_64)
source "$(dirname "$0")/../../tools/setup.sh"
set +e
source "$ROOT/tests/checks.sh"
BUILD=$(cd "$1" && pwd)
use_wine x86_64
finish() {
    "$(dirname "$ZAPUSK_WINE")/wineserver" -k >/dev/null 2>&1
    stop_display
}
trap finish EXIT
start_display

for row in "/? ZAPUSK /?" "/c Copyright"; do
    read -r switch caption <<<"$row"
    log=$BUILD/run-bound-${switch#/}.log
    log=${log/\?/help}
    # Bounded from outside too, so that a run.sh whose output stays open
    # fails here (status 143) instead of hanging the test run.
    ZAPUSK_ARCH=x86_64 ZAPUSK_BUILD=$BUILD ZAPUSK_RUN_WAIT=3 timeout --preserve-status 300 bash -c 'bash "$1" "$2" 2>&1 | cat >"$3"; exit "${PIPESTATUS[0]}"' run \
        "$ROOT/tools/run.sh" "$switch" "$log" </dev/null
    status=$?
    check "run.sh $switch through a pipe, the box left open, ends at its bound with status 124, not $status" \
        '[ "$status" -eq 124 ] || { tail -n 20 "$log"; false; }'
    check "run.sh $switch says that zapusk.exe still runs" 'grep -q "^zapusk.exe still running after 3 s$" "$log"'
    check "run.sh $switch says that the box goes on, the Wine session kept" \
        'grep -q "^(what still runs goes on: with your display the Wine session is kept)$" "$log"'
    check "run.sh $switch names nothing as opened: $(grep "^opened: " "$log" | tr '\n' ' ')" '! grep -q "^opened: " "$log"'
    check "the box \"$caption\" is still up on the display, after the reader saw the end" \
        'xwininfo -root -tree | grep -q "\"$caption\""'
    # The next row's box is looked for alone.
    "$(dirname "$ZAPUSK_WINE")/wineserver" -k >/dev/null 2>&1
done
verdict run
