#!/usr/bin/env bash
# tools/run.sh with a display of the user's own: `run.sh /?` and `run.sh /c`
# put up a box, which waits for the user, so zapusk does not end at once.
# The command must say that it waits for the box to be closed, and wait past
# its bound while the box is up; once the box is closed (here by the test,
# as the user would), it must end with zapusk's status, 0, through a pipe as
# a CI step or a subprocess call reads it, naming nothing as opened (zapusk
# opened nothing; Wine's own desktop process is not zapusk's) and nothing as
# still running. Once the box is hidden instead, zapusk still runs with no
# box on the display, a hang: the command must end at its bound with 124,
# saying that zapusk still runs and that the Wine session is kept. On your
# display, Wine's windows are left to your window manager: the setting that
# the scripts' own displays make (Managed=N, as the kit's runs left it) is
# taken back.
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
# As the kit's runs leave the prefix; run.sh is then given the display as
# yours (not one of the scripts' own).
x11_key='HKCU\Software\Wine\X11 Driver'
"$ZAPUSK_WINE" reg add "$x11_key" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
check "the set-up: Managed=N is set in $WINEPREFIX" '"$ZAPUSK_WINE" reg query "$x11_key" /v Managed >/dev/null 2>&1'
"$(dirname "$ZAPUSK_WINE")/wineserver" -w
first_row=yes

# A row: the switch, the box's caption, and what is done to the box:
# closed, as the user would, or hidden.
for row in "/? ZAPUSK /?|close" "/c Copyright|close" "/? ZAPUSK /?|hide"; do
    IFS='|' read -r switch_caption done_to <<<"$row"
    read -r switch caption <<<"$switch_caption"
    log=$BUILD/run-bound-${switch#/}-$done_to.log
    log=${log/\?/help}
    rm -f "$log"
    # Bounded from outside too, so that a run.sh that never ends, or whose
    # output stays open, fails here (status 143) instead of hanging the
    # test run.
    ZAPUSK_OWN_DISPLAY="" ZAPUSK_ARCH=x86_64 ZAPUSK_BUILD=$BUILD ZAPUSK_RUN_WAIT=10 timeout --preserve-status 300 bash -c 'bash "$1" "$2" 2>&1 | cat >"$3"; exit "${PIPESTATUS[0]}"' run \
        "$ROOT/tools/run.sh" "$switch" "$log" </dev/null &
    runner=$!
    for _ in $(seq 1 240); do
        grep -q "^(zapusk.exe shows a box" "$log" 2>/dev/null && break
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.5
    done
    check "run.sh $switch says that it waits for the box to be closed" \
        'grep -qx "(zapusk.exe shows a box on your display: waiting for it to be closed)" "$log" || { tail -n 20 "$log"; false; }'
    # The message came after run.sh started: 11 s on, its bound of 10 s is
    # past.
    sleep 11
    check "run.sh $switch still waits past its bound of 10 s, the box up" 'kill -0 "$runner" 2>/dev/null'
    check "the box \"$caption\" is up on the display" 'xwininfo -root -tree | grep -q "\"$caption\""'
    # Under the locale that the Wine session has (tools/wine-session.sh):
    # Wine reads the Unix path in the locale's charset, and the build
    # folder's may have letters that the caller's (C, say) lacks.
    watched=(--hide)
    [ "$done_to" = hide ] || watched=("$BUILD/run-bound-shots")
    LC_ALL=ru_RU.UTF-8 "$ZAPUSK_WINE" "$BUILD/win-x86_64/tests/wine/boxwatch.exe" "${watched[@]}" \
        >"$BUILD/run-bound-watch.log" 2>&1 </dev/null
    watch_said=$(tr -d '\r' <"$BUILD/run-bound-watch.log" | tr '\n' ' ')
    wait "$runner"
    status=$?
    if [ "$done_to" = close ]; then
        check "the test closed the box \"$caption\": $watch_said" \
            'tr -d "\r" <"$BUILD/run-bound-watch.log" | grep -qxF "[$caption]"'
        check "run.sh $switch, through a pipe, ends with zapusk's status 0 once the box is closed, not $status" \
            '[ "$status" -eq 0 ] || { tail -n 20 "$log"; false; }'
        check "run.sh $switch says that zapusk.exe ended with status 0" 'grep -qx "zapusk.exe ended with exit status 0" "$log"'
        check "run.sh $switch names nothing as still running" '! grep -q "still running" "$log"'
    else
        check "the test hid the box \"$caption\": $watch_said" \
            'tr -d "\r" <"$BUILD/run-bound-watch.log" | grep -qxF "[$caption] hidden"'
        check "run.sh $switch, zapusk running with no box on the display, ends at its bound with 124, not $status" \
            '[ "$status" -eq 124 ] || { tail -n 20 "$log"; false; }'
        check "run.sh $switch says that zapusk.exe still runs" 'grep -qx "zapusk.exe still running after 10 s" "$log"'
        check "run.sh $switch says that the Wine session is kept" \
            'grep -qx "(what still runs goes on: with your display the Wine session is kept)" "$log"'
    fi
    check "run.sh $switch names nothing as opened: $(grep "^opened: " "$log" | tr '\n' ' ')" '! grep -q "^opened: " "$log"'
    # The next row's box is looked for alone.
    "$(dirname "$ZAPUSK_WINE")/wineserver" -k >/dev/null 2>&1
    if [ -n "$first_row" ]; then
        # The key is read (Wine ran), and holds no Managed.
        "$ZAPUSK_WINE" reg query "$x11_key" >/dev/null 2>&1
        key_read=$?
        "$ZAPUSK_WINE" reg query "$x11_key" /v Managed >/dev/null 2>&1
        value_read=$?
        check "run.sh $switch on your display leaves Wine's windows to your window manager: the key read with status $key_read, its Managed with $value_read" \
            '[ "$key_read" -eq 0 ] && [ "$value_read" -ne 0 ]'
        "$(dirname "$ZAPUSK_WINE")/wineserver" -k >/dev/null 2>&1
        first_row=""
    fi
done
verdict run
