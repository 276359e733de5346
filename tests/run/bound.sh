#!/usr/bin/env bash
# tools/run.sh is bounded while zapusk itself runs: with a display of the
# user's own, `run.sh /?` puts up the help box, which waits for the user, so
# zapusk does not end. The command must end at its bound all the same, say
# that zapusk still runs, and leave the box up, as it says it does.
# Usage: bound.sh BUILD_DIR (the build tree holding win-x86_64)
source "$(dirname "$0")/../../tools/setup.sh"
set +e
source "$ROOT/tests/checks.sh"
BUILD=$(cd "$1" && pwd)
log=$BUILD/run-bound.log
use_wine x86_64
finish() {
    "$(dirname "$ZAPUSK_WINE")/wineserver" -k >/dev/null 2>&1
    stop_display
}
trap finish EXIT
start_display

# Bounded from outside too, so that a run.sh that waits for zapusk fails
# here instead of hanging the test run.
ZAPUSK_ARCH=x86_64 ZAPUSK_BUILD=$BUILD ZAPUSK_RUN_WAIT=3 timeout --preserve-status 300 bash "$ROOT/tools/run.sh" /? >"$log" 2>&1
status=$?
check "run.sh /? with the box left open ends at its bound with status 124, not $status" \
    '[ "$status" -eq 124 ] || { tail -n 20 "$log"; false; }'
check "it says that zapusk.exe still runs" 'grep -q "^zapusk.exe still running after 3 s$" "$log"'
check "it says that the box goes on, the Wine session kept" \
    'grep -q "^(what still runs goes on: with your display the Wine session is kept)$" "$log"'
check "the help box is still up on the display" 'xwininfo -root -tree | grep -q "\"ZAPUSK /?\""'
verdict run
