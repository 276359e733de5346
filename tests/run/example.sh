#!/usr/bin/env bash
# A batch file run hidden, as in the README's headline line, through
# tools/run.sh, as a new user runs it:
# from a folder of their own that holds proga.bat, `bash tools/run.sh
# proga.bat HIDE`, the build folder given as a relative path, no display of
# their own. The batch file must run to its end (it writes its marker after
# zapusk has ended), and the command must say what ran.
# Usage: example.sh BUILD_DIR (the build tree holding win-i686 and win-x86_64)
set -u
export LC_ALL=C.UTF-8
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tests/checks.sh"
build=$1
work="$build/run-tests/мой пример"
rm -rf "$build/run-tests"
mkdir -p "$work"
trap '[ "$failed" -eq 0 ] && rm -rf "$build/run-tests"' EXIT
cd "$work" || exit 1
# It waits first, so that zapusk has long ended when the marker is written.
printf '@echo off\r\nping -n 3 127.0.0.1 >nul\r\necho ran>"%%~dp0marker.txt"\r\n' >proga.bat
relative=$(realpath --relative-to=. "$build")

for arch in i686 x86_64; do
    rm -f marker.txt
    env -u DISPLAY ZAPUSK_ARCH=$arch ZAPUSK_BUILD=$relative bash "$ROOT/tools/run.sh" proga.bat HIDE >"$arch.log" 2>&1
    status=$?
    check "$arch: run.sh proga.bat HIDE ends with status 0: $status" '[ "$status" -eq 0 ] || { tail -n 20 "$arch.log"; false; }'
    check "$arch: the batch file ran to its end" '[ -f marker.txt ]'
    check "$arch: it says how zapusk.exe ended" 'grep -q "^zapusk.exe ended with exit status 0$" "$arch.log"'
    check "$arch: it says that cmd.exe ran the batch file, and how it ended" \
        'grep -q -i "^opened: cmd.exe$" "$arch.log" && grep -q -i "^ended: cmd.exe, exit status 0$" "$arch.log"'
    check "$arch: nothing was left running" '! grep -q "still running" "$arch.log"'
done
verdict run
