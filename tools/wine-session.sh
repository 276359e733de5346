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
# On a display of the scripts' own (start_display in tools/setup.sh) no
# window manager runs, and Wine is told so (X11 Driver, Managed=N): Wine 8
# waits 2 s for a window manager at each window it hides, a box pressed or
# a console that a program hides. On any other display, yours, the setting
# is taken back, so that your window manager manages Wine's windows.
x11_key='HKCU\Software\Wine\X11 Driver' unmanaged='"Managed"="N"'
if [ -n "${DISPLAY:-}" ] && [ "${ZAPUSK_OWN_DISPLAY:-}" = "$DISPLAY" ]; then
    grep -qxF "$unmanaged" "$WINEPREFIX/user.reg" 2>/dev/null ||
        "$WINELOADER" reg add "$x11_key" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null || true
elif "$WINELOADER" reg query "$x11_key" /v Managed >/dev/null 2>&1 </dev/null; then
    "$WINELOADER" reg delete "$x11_key" /v Managed /f >/dev/null 2>&1 </dev/null ||
        echo "warning: Wine's windows stay unmanaged in $WINEPREFIX: the setting Managed=N could not be taken back" >&2
fi
# The server and Wine's own services start with the first program, and live
# as long as the server: started here, they hold no output of the command
# open (a test runner, or a pipe, waits for the output to close).
"$WINELOADER" cmd.exe /c rem >/dev/null 2>&1 </dev/null
"$@"
