#!/usr/bin/env bash
# Runs a command under the Wine that WINELOADER and WINEPREFIX name, with one
# Wine server kept running for all of it (each program then starts in a
# fraction of the time), in the prefix made first where it is missing.
# Usage: wine-session.sh COMMAND...
set -euo pipefail
wineserver=$(dirname "$WINELOADER")/wineserver
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== preparing the Wine prefix $WINEPREFIX"
    "$WINELOADER" wineboot -i >/dev/null 2>&1 || true
    "$wineserver" -w
fi
# ZAPUSK_WINE_KEEP: the programs that the command starts outlive it, and the
# server ends on its own after the last of them.
if [ -n "${ZAPUSK_WINE_KEEP:-}" ]; then
    "$@"
    exit
fi
"$wineserver" -p >/dev/null 2>&1 </dev/null
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
# Wine's own services start with the first program and live as long as the
# server: started here, they hold no output of the command open (a test
# runner waits for its tests' output to close).
"$WINELOADER" cmd.exe /c rem >/dev/null 2>&1 </dev/null
"$@"
