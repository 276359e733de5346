#!/usr/bin/env bash
# Runs a command under the Wine that WINELOADER and WINEPREFIX name, with one
# Wine server kept running for all of it (each program then starts in a
# fraction of the time), in the prefix made first where it is missing.
# Usage: wine-session.sh COMMAND...
set -euo pipefail
# Wine reads Unix file names in the locale's charset and takes the ANSI code
# page from the locale: the Russian one (code page 1251) for all that runs
# here, but where a command sets another for a program of its own (the kit's
# runs of other code pages).
export LC_ALL=ru_RU.UTF-8
wineserver=$(dirname "$WINELOADER")/wineserver
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== preparing the Wine prefix $WINEPREFIX"
    "$WINELOADER" wineboot -i >/dev/null 2>&1 || true
    "$wineserver" -w
fi
# ZAPUSK_WINE_KEEP: the programs that the command starts outlive it, and the
# server ends on its own after the last of them. Otherwise the server is
# kept for the whole command, and ended with it.
if [ -z "${ZAPUSK_WINE_KEEP:-}" ]; then
    "$wineserver" -p >/dev/null 2>&1 </dev/null
    trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
fi
# The server and Wine's own services start with the first program, and live
# as long as the server: started here, they hold no output of the command
# open (a test runner, or a pipe, waits for the output to close).
"$WINELOADER" cmd.exe /c rem >/dev/null 2>&1 </dev/null
"$@"
