#!/usr/bin/env bash
# Installs what is missing, builds, and runs the 32-bit zapusk.exe (the
# product) under Wine with the arguments given, for instance:
#     bash tools/run.sh /?
#     bash tools/run.sh proga.bat HIDE
# A file name is taken as typed, so a relative one is found in the folder the
# command was run from. It says what zapusk opened, as Wine lets it be seen
# (each program started, and what those started, with their exit status),
# and waits for that to end. The whole run, zapusk's own part included, is
# bounded: a minute, or ZAPUSK_RUN_WAIT seconds; what still runs then is
# named. Without a display it uses a virtual one: a box that appears there
# is printed with a screenshot's path, and closed; what still runs at the
# bound is ended with the Wine session. With your display, what zapusk
# opened is not waited for, and nothing is ended: the Wine session is kept,
# so that what zapusk opened stays open after the command ends. A box that
# zapusk shows there waits for you: the command says so, and waits until
# the box is closed and zapusk has ended; the bound counts anew from then.
# Ends with zapusk's exit status; 124 when zapusk itself still ran at the
# bound with no box of its own on the display; 125 when Wine could not run
# it.
# ZAPUSK_ARCH=x86_64 runs the 64-bit edition instead.
source "$(dirname "$0")/setup.sh"
trap stop_display EXIT

arch=${ZAPUSK_ARCH:-i686}
build_windows "$arch" >/dev/null
dir=$BUILD/win-$arch
watch=""
wait_seconds=${ZAPUSK_RUN_WAIT:-60}
if ! [[ $wait_seconds =~ ^[0-9]{1,6}$ ]]; then
    echo "error: ZAPUSK_RUN_WAIT takes a number of seconds, not [$wait_seconds]" >&2
    exit 2
fi
follow=1
# whatran.exe's own bound: with your display, the bound is kept here
# instead, where a box of zapusk's on the display can be seen.
whatran_wait=$wait_seconds
if [ -n "${DISPLAY:-}" ]; then
    check_display
    # The Wine session is not ended with the command: it would take along
    # what zapusk opened.
    export ZAPUSK_WINE_KEEP=1
    follow=0
    whatran_wait=4000000
else
    start_display
    watch=yes
fi
echo "== zapusk.exe ($arch) under $(describe_wine "$arch")"
rm -f "$dir/watch.txt" "$dir/ran.txt" "$dir/screenshots/box.bmp"
set +e
ZAPUSK_RUN_EXE=$dir/src/zapusk.exe ZAPUSK_RUN_WAIT=$whatran_wait ZAPUSK_RUN_FOLLOW=$follow ZAPUSK_RUN_BOUND=$wait_seconds \
    in_wine "$arch" bash -c '
    dir=$2
    if [ -n "$1" ]; then
        "$ZAPUSK_WINE" "$dir/tests/wine/boxwatch.exe" "$dir/screenshots" >"$dir/watch.txt" 2>/dev/null </dev/null &
        watcher=$!
    fi
    shift 2
    # Output and messages into a file, shown as it grows, and no input:
    # zapusk.exe and what it opened inherit them, and may outlive this
    # command; the caller'"'"'s output, a pipe perhaps, would stay open for as
    # long as they run.
    : >"$dir/ran.txt"
    "$ZAPUSK_WINE" "$dir/tests/wine/whatran.exe" "$@" >"$dir/ran.txt" 2>&1 </dev/null &
    whatran=$!
    tail -n +1 -f --pid="$whatran" "$dir/ran.txt" &
    tailer=$!
    # A box of zapusk.exe up on the display: a window of its own (Wine names
    # the class after the program) that is mapped.
    box_up() {
        local id
        for id in $(xwininfo -root -tree 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) .*: (\"zapusk\.exe\" .*/\1/Ip"); do
            xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
        done
        return 1
    }
    # With your display: while a box is up the bound does not count, and it
    # counts anew from when the box was closed; zapusk.exe that has ended
    # is no hang, whatever whatran.exe still has to say.
    if [ "$ZAPUSK_RUN_FOLLOW" = 0 ]; then
        told="" start=$SECONDS
        while kill -0 "$whatran" 2>/dev/null; do
            if box_up; then
                [ -n "$told" ] || echo "(zapusk.exe shows a box on your display: waiting for it to be closed)"
                told=yes start=$SECONDS
            elif [ $((SECONDS - start)) -ge "$ZAPUSK_RUN_BOUND" ] && ! grep -q "^zapusk.exe ended with exit status" "$dir/ran.txt"; then
                # A hang: whatran.exe is ended, zapusk.exe is left.
                kill "$whatran" 2>/dev/null
                wait "$whatran"
                wait "$tailer"
                echo "zapusk.exe still running after $ZAPUSK_RUN_BOUND s" | tee -a "$dir/ran.txt"
                exit 124
            fi
            sleep 0.5
        done
    fi
    wait "$whatran"
    status=$?
    wait "$tailer"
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
# whatran.exe says how zapusk.exe ended, or that it still ran at the bound;
# without either line Wine itself failed, and the status is Wine's, not
# zapusk's.
if ! grep -q -E "^zapusk.exe (ended with exit status|still running after)" "$dir/ran.txt" 2>/dev/null; then
    echo "error: Wine could not run zapusk.exe (Wine's exit status $status); see its messages above" >&2
    exit 125
fi
if grep -q "^\(zapusk.exe \)\{0,1\}still running" "$dir/ran.txt"; then
    if [ "$follow" = 1 ]; then
        echo "(what still ran has been ended with the Wine session)"
    else
        echo "(what still runs goes on: with your display the Wine session is kept)"
    fi
fi
exit "$status"
