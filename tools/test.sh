#!/usr/bin/env bash
# The test command. With no layer named: installs what is missing, builds,
# and runs every test, layer by layer: the host tests (GoogleTest under the
# sanitizers, and the scripts' tests), the splitter's fuzz target, the
# checks of both zapusk.exe files and of the release, the test harness's own
# tests and the end-to-end tests under Wine through the release's own test
# kit, as on a 64-bit Windows (the 32-bit product under WoW64, then the
# 64-bit edition), as on a 32-bit one, and on the 64-bit edition under the
# other Debian release's Wine in a chroot (tools/second-wine.sh), side by
# side, the release's tests and tools/run.sh's (as a user runs it, in Wine
# prefixes of their own) beside them. With a layer named, that layer alone, with what it needs built first;
# the kit's layer takes a group, or several between blanks, checked against
# the kit's table before anything is built. Either way it ends with a table
# of its stages: their times, the machine's CPU seconds while each ran, and
# what each reused of an earlier run (a kit run that passed on the very same
# inputs is not run again: tools/kit-results.sh; ZAPUSK_KIT_AGAIN=1 runs
# it); and how 32-bit Wine ran, natively or through qemu-user (ZAPUSK_QEMU=1 asks for qemu also on a kernel that runs
# 32-bit code).
#
# Usage: bash tools/test.sh [LAYER [GROUP]]; bash tools/test.sh help lists the layers
# The layers, a line each: the name, then what it runs.
layers() {
    cat <<'LAYERS'
host     the host tests: the program's sources under the sanitizers, and the scripts' tests
fuzz     the splitter's fuzz target: the kept inputs, then a short run
files    both zapusk.exe built, and checked as files
release  the release: archives, packages, checksums, manifests, signing, a second build compared
kit      the test kit under Wine, its three runs side by side (kit GROUP: that group alone in each)
run      tools/run.sh on the README's example and at its bound, as a user runs it
LAYERS
}
layer=${1:-all} group=${2:-}
if [ "$layer" = help ]; then
    echo "Usage: bash tools/test.sh [LAYER [GROUP]]: every layer, or the one named:"
    layers | sed 's/^/  /'
    exit 0
fi
if { [ "$layer" != all ] && ! layers | cut -d' ' -f1 | grep -qxF -- "$layer"; } || { [ $# -eq 2 ] && [ "$layer" != kit ]; } || [ $# -gt 2 ]; then
    echo "Usage: bash tools/test.sh [LAYER [GROUP]]: every layer, or the one named (bash tools/test.sh help lists them)" >&2
    exit 2
fi
case ${ZAPUSK_KIT_AGAIN:-} in
"" | 0 | 1) ;;
*) echo "error: ZAPUSK_KIT_AGAIN takes 1 (the kit's runs again, though they passed on the same inputs) or 0, not [$ZAPUSK_KIT_AGAIN]" >&2; exit 2 ;;
esac
# The kit's groups, a name a line, from their one table (kGroups in
# tests/wine/e2e.cpp): the groups named are checked before anything is
# installed or built. GROUP is one group, or several with blanks (or line
# ends) between; given, it must name one.
kit_groups() {
    sed -n '/kGroups\[\] = {/,/};/p' "$(dirname "$0")/../tests/wine/e2e.cpp" | grep -o '{"[a-z0-9]*", *[0-9]*}' |
        sed 's/{"\([a-z0-9]*\)".*/\1/'
}
if [ $# -eq 2 ]; then
    known=$(kit_groups | tr '\n' ' ')
    if [ -z "$known" ]; then
        echo "error: the kit's groups cannot be read from tests/wine/e2e.cpp" >&2
        exit 2
    fi
    read -ra named -d '' <<<"$group" || true
    for name in "${named[@]}"; do
        if ! grep -qxF -- "$name" <<<"${known// /$'\n'}"; then
            echo "Usage: bash tools/test.sh kit GROUP: no group [$name]; the groups are: ${known% }" >&2
            exit 2
        fi
    done
    [ ${#named[@]} -gt 0 ] || { echo "Usage: bash tools/test.sh kit GROUP: no group named" >&2; exit 2; }
    group=${named[*]}
fi

# The machine's CPU time so far, user and system, in ticks.
machine_cpu() { awk '$1 == "cpu" { print $2 + $3, $4 + $7 + $8; exit }' /proc/stat; }
INSTALL_CPU=$(machine_cpu)
source "$(dirname "$0")/setup.sh"
source "$ROOT/tools/second-wine.sh"
source "$ROOT/tests/release/tag.sh"
source "$ROOT/tools/kit-results.sh"
# The source tree as the command starts, before anything is built: what the
# kit's kept passes rest on (tools/kit-results.sh).
KIT_TREE=$(source_digest) || KIT_TREE=unreadable

wanted() { [ "$layer" = all ] || [ "$layer" = "$1" ]; }

# The stages, as they end: a row each, "name|seconds|CPU seconds|what it
# reused". A stage's CPU seconds are the machine's, user and system, while
# it ran (/proc/stat): Wine's servers and the processes that Wine starts
# leave the process tree, and are counted all the same. A run beside the
# others has a row of its own with its time; their CPU is their stage's.
cpu_since() { # USER SYSTEM as machine_cpu printed them: the seconds since, "user + system"
    local hz user system
    hz=$(getconf CLK_TCK)
    read -r user system < <(machine_cpu)
    echo "$(((user - $1) / hz)) + $(((system - $2) / hz))"
}
STAGE_ROWS=("the install step (tools/setup.sh)|$SECONDS|$(cpu_since $INSTALL_CPU)|-")
STAGE_NAME="" STAGE_START=0 STAGE_NOTES="" STAGE_CPU=""
# Set once a stage that runs Wine has started: the table then says how
# 32-bit Wine ran.
WINE_USED=""
stage_end() {
    [ -n "$STAGE_NAME" ] || return 0
    STAGE_ROWS+=("$STAGE_NAME|$((SECONDS - STAGE_START))|$(cpu_since $STAGE_CPU)|${STAGE_NOTES:--}")
    STAGE_NAME=""
}
stage() { # NAME: the stage that starts now
    stage_end
    STAGE_NAME=$1 STAGE_START=$SECONDS STAGE_NOTES="" STAGE_CPU=$(machine_cpu)
    echo "== $1"
}
reused() { STAGE_NOTES+="${STAGE_NOTES:+; }$1"; }
print_stages() {
    local row name seconds cpu notes total=$SECONDS
    stage_end
    echo
    echo "== stages of this run ($layer${group:+ $group}), $((total / 60)) min $((total % 60)) s in all:"
    [ -z "$WINE_USED" ] || echo "   32-bit Wine ran $(describe_32bit)"
    printf '%-72s %8s %11s  %s\n' stage seconds "CPU (u + s)" "reused"
    for row in "${STAGE_ROWS[@]}"; do
        IFS='|' read -r name seconds cpu notes <<<"$row"
        printf '%-72s %8s %11s  %s\n' "$name" "$seconds" "$cpu" "$notes"
    done
}
# Whether FILE was made anew since the time stamp STAMP (its mtime before).
made_anew() { [ "$(stat -c %Y "$1" 2>/dev/null)" != "$2" ]; }
stamp() { stat -c %Y "$1" 2>/dev/null || echo none; }

# A test stopped by its time limit may leave a Wine server of ours running:
# the servers of the prefixes that this run's layers use (those of a layer
# not run, a kept tools/run.sh session's, say, are left).
WINE_PREFIXES=()
stop_wine_servers() {
    local prefix
    for prefix in "${WINE_PREFIXES[@]}"; do
        [ -f "$prefix/system.reg" ] || continue
        WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
    done
}
trap 'stop_display; stop_wine_servers; print_stages' EXIT

# What the run may change: the build folder, nothing else of the source tree.
if ! before=$(tree_state); then
    echo "FAIL: git cannot read the source tree $ROOT, to check that the run leaves it as it was:"
    echo "$before"
    exit 1
fi

# The source tree as it was before the run; fails, showing what changed.
tree_unchanged_or_fail() {
    local after
    after=$(tree_state) || true
    if [ "$before" != "$after" ]; then
        echo "FAIL: the test run changed the source tree outside build/:"
        diff <(echo "$before") <(echo "$after") || true
        exit 1
    fi
}

# Builds with the preset NAME into BUILD/NAME, and notes whether FILE there
# was made anew.
build_preset() { # NAME FILE
    local was
    was=$(stamp "$BUILD/$1/$2")
    cmake --preset "$1" -S "$ROOT" -B "$BUILD/$1" >/dev/null
    cmake --build "$BUILD/$1" -j"$(nproc)"
    made_anew "$BUILD/$1/$2" "$was" || reused "$1: $2 as built before"
}

if wanted host; then
    stage "host tests"
    build_preset host tests/host/host_tests
    ctest --test-dir "$BUILD/host" --output-on-failure -j"$(nproc)"
fi

if wanted fuzz; then
    stage "fuzzing the splitter (the kept inputs, then a short run)"
    build_preset fuzz tests/fuzz/params_fuzz
    ctest --test-dir "$BUILD/fuzz" --output-on-failure
fi

# Every other layer needs both editions built.
if [ "$layer" != host ] && [ "$layer" != fuzz ]; then
    stage "zapusk.exe, 32-bit (the product) and 64-bit, built and checked as files"
    for arch in i686 x86_64; do
        build_preset "win-$arch" src/zapusk.exe
        ctest --test-dir "$BUILD/win-$arch" --output-on-failure -L pe
    done
fi

# The release that the release's tests and the kit read, made once.
# The prefixes whose servers the run ends: the kit's, which the release's
# signing test and the run layer use when run alone, and theirs beside the
# kit.
! wanted kit || WINE_PREFIXES+=("$BUILD/wine-x86_64")
# tools/run.sh's tests, and the release's, beside the kit use prefixes of
# their own.
RUN_PREFIXES=$BUILD/run-layer RELEASE_PREFIXES=$BUILD/release-layer
! { wanted kit && wanted run; } || WINE_PREFIXES+=("$RUN_PREFIXES/wine-win64" "$RUN_PREFIXES/wine-i686")
! { wanted kit && wanted release; } ||
    WINE_PREFIXES+=("$RELEASE_PREFIXES/wine-win64" "$RELEASE_PREFIXES/wine-i686")
if wanted kit || wanted release || wanted run; then
    WINE_PREFIXES+=("$BUILD/wine-win64" "$BUILD/wine-i686")
    # The 64-bit prefix under its earlier name, which nothing uses now.
    if [ -d "$BUILD/wine-wow64" ]; then
        WINEPREFIX=$BUILD/wine-wow64 /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
        rm -rf "$BUILD/wine-wow64"
        echo "note: removed $BUILD/wine-wow64, the 64-bit Wine prefix under its earlier name (now wine-win64)"
    fi
fi

if wanted release || wanted kit; then
    stage "the release, as on a tag"
    release=$(make_tag_release "$BUILD" "$BUILD/tested-release")
    export ZAPUSK_TEST_RELEASE=$release
fi
# The release's tests, side by side; with --beside-the-kit in Wine
# prefixes of their own (the signing test's), since the kit's runs hold the
# others.
release_tests() {
    local prefixes=()
    [ "${1:-}" != --beside-the-kit ] || prefixes=(ZAPUSK_WINE_PREFIXES="$RELEASE_PREFIXES")
    env "${prefixes[@]}" ctest --test-dir "$BUILD/win-i686" --output-on-failure -L release -j"$(nproc)"
}
if [ "$layer" = release ]; then
    stage "the release's tests: archives, packages, checksums, manifests, signing, a second build compared"
    WINE_USED=yes
    release_tests
fi
wanted kit || wanted run || { tree_unchanged_or_fail; exit; }

# The kit's release, unpacked once for each of the three runs, which go side
# by side: side by side (runs 1 and 3), and each archive into a folder of
# its own name as Explorer's "Extract All" does (run 2).
unpack_kits() {
    rm -rf "$BUILD/kit" "$BUILD/kit-explorer" "$BUILD/kit-64bit"
    mkdir -p "$BUILD/kit" "$BUILD/kit-explorer" "$BUILD/kit-64bit"
    for archive in "$release"/*.zip; do
        unzip -q "$archive" -d "$BUILD/kit"
        unzip -q "$archive" -d "$BUILD/kit-explorer/$(basename "$archive" .zip)"
        unzip -q "$archive" -d "$BUILD/kit-64bit"
    done
    # The packages beside, as downloaded, for the install group of runs 1 and 3.
    cp "$release"/*.msi "$BUILD/kit/"
    cp "$release"/*.msi "$BUILD/kit-64bit/"
    kit=$(echo "$BUILD"/kit/zapusk-*-tests)
    kit_explorer=$(echo "$BUILD"/kit-explorer/zapusk-*-tests/zapusk-*-tests)
    kit64=$(echo "$BUILD"/kit-64bit/zapusk-*-tests)
    zapusk64=$(echo "$BUILD"/kit-64bit/zapusk-*-win64)/zapusk.exe
}

# The kit, as a user runs it, under WINE (setup.sh's use_wine, or second
# for the second Wine), after the harness's own tests of the HARNESS
# edition: run-tests.cmd in KIT, on the zapusk.exe named, or with none on
# the release beside the kit; OPTIONS are under-wine.sh's (--russian: every
# group under the Russian locale alone; --locales: under each locale, no
# more; --install: the install group too, in the Russian run).
# Usage: run_kit WINE HARNESS KIT ZAPUSK_EXE|"" OPTIONS|""
run_kit() {
    local wine=$1 harness=$2 kit=$3 zapusk=$4 option=$5 runner described shot
    if [ "$wine" = second ]; then
        runner=(in_second_wine)
        described=$(describe_second_wine)
    else
        runner=(in_wine "$wine")
        described=$(describe_wine "$wine")
    fi
    echo "== the test harness's own tests ($harness), then the test kit ${zapusk:+on $zapusk }under $described"
    # The harness's tests work in the current folder: the kit's own.
    mkdir -p "$kit/work/harness"
    "${runner[@]}" bash -c 'cd "$1/work/harness" && "$ZAPUSK_WINE" "$2/harness_test.exe" && bash "$3" $4 "$1" "$5"' _ \
        "$kit" "$BUILD/win-$harness/tests/wine" "$ROOT/tests/kit/under-wine.sh" "$option" "$zapusk"
    for shot in "$kit"/screenshots/*/*.bmp; do
        [ -f "$shot" ] && convert "$shot" "${shot%.bmp}.png" && rm -f "$shot"
    done
    echo "   screenshots of the boxes: $kit/screenshots"
}

# The 64-bit edition named on the command line, under the second Wine where
# its chroot can be had, else under this machine's 64-bit Wine; every
# locale, its package installed and removed, a run with every group
# skipped, the batch group stopped. Then no
# mount of the second Wine's may be left on this machine that was not
# there before (those are told apart by the kernel's mount IDs, and said).
run_second() {
    local second=x86_64 before left row notes=""
    second_wine && second=second
    # Its row of the stage table: which Wine it ran, and what it reused.
    if [ "$second" = second ]; then
        row="run 3: the 64-bit edition under the second Wine, $(describe_second_wine)"
        [ "$SECOND_WINE_REUSED" != yes ] || notes="the second Wine's chroot; "
        notes+=$(prefix_note "$BUILD/wine-$SECOND_WINE_SUITE")
    else
        row="run 3: the 64-bit edition under this machine's 64-bit Wine (no second Wine)"
        notes=$(prefix_note "$BUILD/wine-x86_64")
    fi
    echo "$row|${notes:--}" >"$BUILD/kit-run3.row"
    if [ "$second" = second ] && ! before=$(mounts_under "$SECOND_WINE"); then
        echo "FAIL: whether the second Wine leaves mounts on this machine cannot be told"
        return 1
    fi
    [ -z "${before:-}" ] || printf 'note: mounted inside the second Wine before this run, and left as they are:\n%s\n' "$before"
    # Without the second Wine, this machine's 64-bit Wine in a prefix of its
    # own: run 1 has the 64-bit prefix beside it.
    ZAPUSK_WINEPREFIX=$BUILD/wine-x86_64 run_kit "$second" x86_64 "$kit64" "$zapusk64" "${one:-} --install"
    [ "$second" = second ] || return 0
    if ! left=$(mounts_added "$SECOND_WINE" "$before"); then
        echo "FAIL: whether the second Wine left mounts on this machine cannot be told"
        return 1
    fi
    if [ -n "$left" ]; then
        echo "FAIL: the second Wine left mounts on this machine:"
        echo "$left"
        return 1
    fi
    echo "   no mount of the second Wine's is left on this machine"
}

# The command in the background, on a display of its own, its output into
# LOG, or here with -; how many seconds it took goes into SECONDS_FILE when
# it ends, whichever way. It runs as the script does, errexit on: no `||`
# around it turns that off inside.
# Usage: beside LOG|- SECONDS_FILE COMMAND...; $! is its process
beside() {
    local log=$1 seconds_file=$2
    shift 2
    # What goes beside runs Wine.
    WINE_USED=yes
    (
        [ "$log" = - ] || exec >"$log" 2>&1
        start=$SECONDS
        trap 'echo "$((SECONDS - start))" >"$seconds_file"; stop_display' EXIT
        start_display
        "$@"
    ) </dev/null &
}
# As beside, unless what N rests on is that of a pass kept before
# (kit_passed_before, tools/kit-results.sh): then that is said into LOG
# (here with -), and the time is 0. BESIDE_PID is COMMAND's process, empty
# where it was left out. Called as a command of its own, never as a
# condition, which would turn errexit off inside COMMAND.
# Usage: beside_unless_passed N INPUTS LOG|- SECONDS_FILE COMMAND...
beside_unless_passed() {
    local n=$1 inputs=$2 log=$3 seconds_file=$4 said
    shift 4
    BESIDE_PID=""
    if said=$(kit_passed_before "$n" "$inputs"); then
        if [ "$log" = - ]; then echo "$said"; else echo "$said" >"$log"; fi
        echo 0 >"$seconds_file"
        return 0
    fi
    beside "$log" "$seconds_file" "$@"
    BESIDE_PID=$!
}
# A row of the stage table for what ran beside: NAME, and its time from FILE.
beside_row() { # NAME FILE NOTES
    STAGE_ROWS+=("  $1|$(cat "$2" 2>/dev/null || echo ?)|-|${3:--}")
}
# What the Wine of a run reuses: its prefix, made by an earlier run.
prefix_note() { # PREFIX
    [ ! -f "$1/system.reg" ] || echo "Wine prefix ${1##*/}"
}

if wanted kit; then
    unpack_kits
    # With a group named, it alone in each run, under the locales its code
    # page asks for; the runs' own checks (a run with every group skipped,
    # the batch group stopped) are left out.
    one=""
    [ -z "$group" ] || one="--group ${group// /,}"
    stage "the test kit under Wine, three runs side by side${group:+: the group $group}"
    notes1=$(prefix_note "$BUILD/wine-win64") notes2=$(prefix_note "$BUILD/wine-i686")
    rm -f "$BUILD/kit-run3.row"
    # Three runs side by side, since each mostly waits for Wine. Run 1's
    # output comes as it runs, and the others' logs once it has ended.
    # 1. A 64-bit Windows, as nearly every user has: the 32-bit product
    #    under WoW64, then the 64-bit edition, in a 64-bit prefix, found
    #    side by side; every locale; each edition's package installed and
    #    removed.
    options1="${one:---locales} --install" options2=${one:---russian} options3="${one:-} --install"
    run1="" run2="" run3=""
    # qemu, fetched first where 32-bit Wine runs through it: its bytes are
    # among what the runs rest on, read as they start.
    # Where it cannot be had, the 32-bit runs fail, saying why, and the rest
    # go on.
    if emulates_32bit >/dev/null; then
        bash "$ROOT/tools/qemu-i386.sh" "$BUILD/qemu" true || echo "note: qemu-user could not be made ready; the runs of 32-bit Wine will say why"
    fi
    # What each run rests on, as it starts (tools/kit-results.sh).
    inputs1=$(kit_inputs 1 "$options1") || inputs1=""
    inputs2=$(kit_inputs 2 "$options2") || inputs2=""
    inputs3=$(kit_inputs 3 "$options3") || inputs3=""
    kept="its pass on the same inputs"
    beside_unless_passed 1 "$inputs1" - "$BUILD/kit-run1.seconds" run_kit wow64 i686 "$kit" "" "$options1"
    run1=$BESIDE_PID
    [ -n "$run1" ] || notes1=$kept
    # 2. A 32-bit Windows: the 32-bit product in a 32-bit prefix, found
    #    unpacked the Explorer way; every group under the Russian locale.
    beside_unless_passed 2 "$inputs2" "$BUILD/kit-32bit.log" "$BUILD/kit-run2.seconds" \
        run_kit i686 i686 "$kit_explorer" "" "$options2"
    run2=$BESIDE_PID
    [ -n "$run2" ] || notes2=$kept
    # 3. The 64-bit edition under the second Wine (run_second).
    beside_unless_passed 3 "$inputs3" "$BUILD/kit-64bit.log" "$BUILD/kit-run3.seconds" run_second
    run3=$BESIDE_PID
    if [ -z "$run3" ]; then
        IFS='|' read -r row3 _ <"$BUILD/kit-run3.passed.row" || row3="run 3: the 64-bit edition"
        echo "$row3|$kept" >"$BUILD/kit-run3.row"
    fi
    # The release's tests beside them, which mostly wait for the compiler
    # and the packing tools while the runs mostly wait for Wine.
    if wanted release; then
        beside "$BUILD/release-tests.log" "$BUILD/release-tests.seconds" release_tests --beside-the-kit
        release_run=$!
    fi
    # tools/run.sh's tests beside them too, in Wine prefixes of their own,
    # since the kit's runs hold the others.
    run_layer="" notes_run=""
    if wanted run; then
        inputs_run=$(kit_inputs run-layer) || inputs_run=""
        beside_unless_passed run-layer "$inputs_run" "$BUILD/run-layer.log" "$BUILD/run-layer.seconds" \
            env ZAPUSK_WINE_PREFIXES="$RUN_PREFIXES" ctest --test-dir "$BUILD/win-i686" --output-on-failure -L run
        run_layer=$BESIDE_PID
        [ -n "$run_layer" ] || notes_run=$kept
    fi
    failed=()
    # Each run's pass is written down once it has ended, where what it
    # rests on is as it was when it started (kit_record); a failure clears it.
    ended() { # N PID INPUTS OPTIONS...: waits for run N, records how it ended
        local n=$1 pid=$2
        shift 2
        [ -n "$pid" ] || return 0
        if wait "$pid"; then kit_record "$n" passed "$@"; else kit_record "$n" failed "$@"; return 1; fi
    }
    ended 1 "$run1" "$inputs1" "$options1" || failed+=("the test kit as on a 64-bit Windows")
    ended 2 "$run2" "$inputs2" "$options2" || failed+=("the test kit as on a 32-bit Windows")
    cat "$BUILD/kit-32bit.log"
    ended 3 "$run3" "$inputs3" "$options3" || failed+=("the test kit on the 64-bit edition named")
    cat "$BUILD/kit-64bit.log"
    # The row of run 3's kept pass, which names the Wine it passed under.
    if [ -n "$run3" ] && kit_kept 3 "$inputs3"; then
        cp "$BUILD/kit-run3.row" "$BUILD/kit-run3.passed.row"
    fi
    beside_row "run 1: as on a 64-bit Windows (WoW64)" "$BUILD/kit-run1.seconds" "$notes1"
    beside_row "run 2: as on a 32-bit Windows" "$BUILD/kit-run2.seconds" "$notes2"
    IFS='|' read -r row3 notes3 <"$BUILD/kit-run3.row" || row3="run 3: the 64-bit edition, its Wine not told" notes3=""
    beside_row "$row3" "$BUILD/kit-run3.seconds" "$notes3"
    if wanted release; then
        echo "== the release's tests, beside the kit: archives, packages, checksums, manifests, signing, a second build compared"
        wait "$release_run" || failed+=("the release's tests")
        cat "$BUILD/release-tests.log"
        beside_row "the release's tests, beside the kit" "$BUILD/release-tests.seconds"
    fi
    if wanted run; then
        echo "== tools/run.sh on the README's example and at its bound, both editions, as a user runs it, beside the kit"
        ended run-layer "$run_layer" "$inputs_run" || failed+=("tools/run.sh's tests")
        cat "$BUILD/run-layer.log"
        beside_row "tools/run.sh's tests, beside the kit, in Wine prefixes of their own" "$BUILD/run-layer.seconds" "$notes_run"
    fi
    # The Wine prefixes hold copies of Wine's own DLLs, the same bytes in
    # each prefix of one Wine and in the second Wine's chroot: made one file
    # each, by util-linux's hardlink, which keeps the build folder small.
    # Only the prefixes of this run's layers (WINE_PREFIXES), and only files
    # of the same mode are joined.
    stage "the same files of the Wine prefixes and the second Wine made one (hardlink)"
    shared=()
    for folder in "${WINE_PREFIXES[@]/%//drive_c/windows}" "$BUILD/wine-$SECOND_WINE_SUITE/drive_c/windows" \
        "$SECOND_WINE/usr/lib/x86_64-linux-gnu/wine"; do
        [ ! -d "$folder" ] || shared+=("$folder")
    done
    [ "${#shared[@]}" -lt 2 ] || hardlink --ignore-owner --ignore-time --quiet --minimum-size 16K "${shared[@]}" ||
        echo "note: hardlink could not make the same files one; the build folder stays larger"
    if [ "${#failed[@]}" -ne 0 ]; then
        printf 'FAIL: %s\n' "${failed[@]}"
        exit 1
    fi
fi

if wanted run && ! wanted kit; then
    stage "tools/run.sh on the README's example and at its bound, both editions, as a user runs it"
    WINE_USED=yes
    ctest --test-dir "$BUILD/win-i686" --output-on-failure -L run
fi
stage_end
tree_unchanged_or_fail
