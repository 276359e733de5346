#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the host tests
# (GoogleTest under the sanitizers), the splitter's fuzz target, the checks of
# both zapusk.exe files and of the release, the test harness's own tests and
# the end-to-end tests under Wine through the release's own test kit, as on
# a 64-bit Windows (the 32-bit product under WoW64, then the 64-bit
# edition), as on a 32-bit one, and on the 64-bit edition under the other
# Debian release's Wine in a chroot (tools/second-wine.sh), side by side;
# last tools/run.sh as a user runs it.
source "$(dirname "$0")/setup.sh"
source "$ROOT/tools/second-wine.sh"
# A test stopped by its time limit may leave a Wine server of ours running.
stop_wine_servers() {
    local arch
    for arch in i686 wow64 x86_64; do
        WINEPREFIX=$BUILD/wine-$arch /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
    done
}
trap 'stop_display; stop_wine_servers' EXIT

# What the run may change: the build folder, nothing else of the source tree.
if ! before=$(tree_state); then
    echo "FAIL: git cannot read the source tree $ROOT, to check that the run leaves it as it was:"
    echo "$before"
    exit 1
fi

echo "== host tests"
cmake -S "$ROOT" -B "$BUILD/host" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$BUILD/host" -j"$(nproc)"
ctest --test-dir "$BUILD/host" --output-on-failure -j"$(nproc)"

echo "== fuzzing the splitter (the kept inputs, then a short run)"
cmake -S "$ROOT" -B "$BUILD/fuzz" -DZAPUSK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD/fuzz" -j"$(nproc)"
ctest --test-dir "$BUILD/fuzz" --output-on-failure

echo "== zapusk.exe, 32-bit (the product) and 64-bit, as files"
build_windows i686
build_windows x86_64
ctest --test-dir "$BUILD/win-i686" --output-on-failure -L pe
ctest --test-dir "$BUILD/win-x86_64" --output-on-failure -L pe

echo "== the release: archives, checksums, reproducible builds, signing, Scoop and winget manifests, the release folder"
ctest --test-dir "$BUILD/win-i686" --output-on-failure -L release

echo "== the test kit of a release made now, unpacked for each of its three runs"
release=$(bash "$ROOT/tools/release.sh" --out "$BUILD/kit-release" | tail -n1)
# Once for each of the three runs below, which go side by side: side by
# side (runs 1 and 3), and each archive into a folder of its own name as
# Explorer's "Extract All" does (run 2).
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
    local second=x86_64 before left
    second_wine && second=second
    if [ "$second" = second ] && ! before=$(mounts_under "$SECOND_WINE"); then
        echo "FAIL: whether the second Wine leaves mounts on this machine cannot be told"
        return 1
    fi
    [ -z "${before:-}" ] || printf 'note: mounted inside the second Wine before this run, and left as they are:\n%s\n' "$before"
    run_kit "$second" x86_64 "$kit64" "$zapusk64" --install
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
# LOG, or here with -.
# Usage: beside LOG|- COMMAND...; $! is its process
beside() {
    local log=$1
    shift
    (
        [ "$log" = - ] || exec >"$log" 2>&1
        trap stop_display EXIT
        start_display
        "$@"
    ) </dev/null &
}

# Three runs side by side, since each mostly waits for Wine. Run 1's output
# comes as it runs, and the others' logs once it has ended.
# 1. A 64-bit Windows, as nearly every user has: the 32-bit product under
#    WoW64, then the 64-bit edition, in a 64-bit prefix, found side by
#    side; every locale; each edition's package installed and removed.
beside - run_kit wow64 i686 "$kit" "" "--locales --install"
run1=$!
# 2. A 32-bit Windows: the 32-bit product in a 32-bit prefix, found
#    unpacked the Explorer way; every group under the Russian locale.
beside "$BUILD/kit-32bit.log" run_kit i686 i686 "$kit_explorer" "" --russian
run2=$!
# 3. The 64-bit edition under the second Wine (run_second).
beside "$BUILD/kit-64bit.log" run_second
run3=$!
failed=()
wait "$run1" || failed+=("the test kit as on a 64-bit Windows")
wait "$run2" || failed+=("the test kit as on a 32-bit Windows")
cat "$BUILD/kit-32bit.log"
wait "$run3" || failed+=("the test kit on the 64-bit edition named")
cat "$BUILD/kit-64bit.log"
if [ "${#failed[@]}" -ne 0 ]; then
    printf 'FAIL: %s\n' "${failed[@]}"
    exit 1
fi
echo "== tools/run.sh on the README's example, both editions, as a user runs it"
ctest --test-dir "$BUILD/win-i686" --output-on-failure -L run

after=$(tree_state) || true
if [ "$before" != "$after" ]; then
    echo "FAIL: the test run changed the source tree outside build/:"
    diff <(echo "$before") <(echo "$after") || true
    exit 1
fi
