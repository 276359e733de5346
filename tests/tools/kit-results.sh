#!/usr/bin/env bash
# The key under which the test command keeps a kit run's pass
# (tools/kit-results.sh): the same for the same inputs, a file's time stamp
# included (`touch`); another for any change that the run's result rests on,
# each a row below, made in a checkout in a folder with a blank and Cyrillic
# letters; none where an input cannot be read. A pass is taken only under
# its own key, never with ZAPUSK_KIT_AGAIN=1, and kept only where the
# inputs did not change while the run ran.
# Usage: kit-results.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8
# The caller's ZAPUSK_KIT_AGAIN=1 is for the test command's own kit; a
# check below sets it where it asks.
unset ZAPUSK_KIT_AGAIN
source "$(dirname "$0")/../checks.sh"
source "$(dirname "$0")/../../tools/git-tree.sh"
source "$(dirname "$0")/../../tools/kit-results.sh"
work=$1/tools-kit-results
rm -rf "$work"
mkdir -p "$work"
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
export GIT_CEILING_DIRECTORIES=$work GIT_CONFIG_GLOBAL=$work/gitconfig GIT_CONFIG_NOSYSTEM=1
printf '[user]\n\tname = test\n\temail = test@example.org\n' >"$GIT_CONFIG_GLOBAL"

ROOT="$work/Проекты łódź/zapusk" BUILD=$ROOT/build release=$work/release SECOND_WINE=$work/chroot
mkdir -p "$ROOT/src" "$BUILD" "$release" "$SECOND_WINE/var/lib/dpkg"
printf 'build/\n' >"$ROOT/.gitignore"
echo 'int main() {}' >"$ROOT/src/params.cpp"
echo 'старт' >"$ROOT/src/тексты.txt"
git -C "$ROOT" init -q && git -C "$ROOT" add . && git -C "$ROOT" commit -q -m first
echo archive >"$release/zapusk-1.0.0-win32.zip"
echo packages >"$SECOND_WINE/.made"
echo status >"$SECOND_WINE/var/lib/dpkg/status"
echo locales >"$work/locale-archive"
export ZAPUSK_LOCALE_ARCHIVE=$work/locale-archive
# Stand-ins: how 32-bit Wine runs, qemu, and the packages installed.
way=natively wine_version=8.0
describe_32bit() { echo "$way"; }
emulates_32bit() { [ "$way" != natively ]; }
wine_state=ii kernel="6.1.0 #1 SMP"
dpkg-query() { printf '%s  wine %s\nii  libc6:i386 2.36\n' "$wine_state" "$wine_version"; }
uname() { if [ "$1" = -r ]; then echo "${kernel%% *}"; else echo "${kernel#* }"; fi; }
mkdir -p "$BUILD/qemu" && echo qemu >"$BUILD/qemu/qemu-i386"

key() { kit_key 3 "$(kit_inputs 3 --install 2>/dev/null)" 2>/dev/null; }
first=$(key)
check "a key is made: [$first]" '[[ $first =~ ^[0-9a-f]{64}$ ]]'
touch -d '2001-01-01' "$ROOT/src/params.cpp"
echo built >"$BUILD/params.o"
check "the same after touch, and with the build folder changed" '[ "$(key)" = "$first" ]'
check "another for other options" '[ "$(kit_key 3 "$(kit_inputs 3 --russian)")" != "$first" ]'

# A row: what is changed, as a command, and how it is put back.
rows=(
    "a tracked file's bytes|echo changed >>\"\$ROOT/src/params.cpp\"|git -C \"\$ROOT\" checkout -q src/params.cpp"
    "a file named in Cyrillic letters|echo другой >\"\$ROOT/src/тексты.txt\"|git -C \"\$ROOT\" checkout -q src/тексты.txt"
    "an untracked file|echo new >\"\$ROOT/src/new.cpp\"|rm \"\$ROOT/src/new.cpp\""
    "a byte of the release|echo other >>\"\$release/zapusk-1.0.0-win32.zip\"|echo archive >\"\$release/zapusk-1.0.0-win32.zip\""
    "a package's version|wine_version=8.0.1|wine_version=8.0"
    "the kernel's build|kernel=\"6.1.0 #2 SMP\"|kernel=\"6.1.0 #1 SMP\""
    "the build folder|BUILD=\$work/other-build|BUILD=\$ROOT/build"
    "the locales made|echo more >>\"\$ZAPUSK_LOCALE_ARCHIVE\"|echo locales >\"\$ZAPUSK_LOCALE_ARCHIVE\""
    "the second Wine's packages|echo newer >\"\$SECOND_WINE/var/lib/dpkg/status\"|echo status >\"\$SECOND_WINE/var/lib/dpkg/status\""
    "how 32-bit Wine runs|way=qemu|way=natively"
)
for row in "${rows[@]}"; do
    IFS='|' read -r what change undo <<<"$row"
    eval "$change"
    changed=$(key)
    eval "$undo"
    check "another key where $what changed: [$changed]" '[ -n "$changed" ] && [ "$changed" != "$first" ]'
    check "and the first again once it is put back" '[ "$(key)" = "$first" ]'
done
wine_state=hi
held=$(key)
wine_version=8.0.1
check "another key where a held package's version changed" '[ -n "$held" ] && [ "$(key)" != "$held" ]'
wine_state=ii wine_version=8.0
way=qemu
emulated=$(key)
echo other >"$BUILD/qemu/qemu-i386"
check "another key where qemu's bytes changed" '[ -n "$emulated" ] && [ "$(key)" != "$emulated" ]'
way=natively

# A file that cannot be read: root is made to run without the capabilities
# that read any file.
as_reader=()
[ "$(id -u)" -ne 0 ] || as_reader=(setpriv --inh-caps=-all --bounding-set=-all --)
chmod 000 "$ROOT/src/params.cpp"
unreadable=$("${as_reader[@]}" bash -c 'source "$1/tools/git-tree.sh" && source "$1/tools/kit-results.sh"
    describe_32bit() { echo natively; }; emulates_32bit() { false; }
    ROOT=$2 BUILD=$3 release=$4 SECOND_WINE=$5 kit_inputs 3 --install' run \
    "$(cd "$(dirname "$0")/../.." && pwd)" "$ROOT" "$BUILD" "$release" "$SECOND_WINE" 2>/dev/null)
status=$?
chmod 644 "$ROOT/src/params.cpp"
check "no key where a file of the tree cannot be read: status $status, [$unreadable]" '[ "$status" -ne 0 ] && [ -z "$unreadable" ]'

# A pass, kept and taken.
inputs=$(kit_inputs 3 --install)
said=$(kit_record 3 passed "$inputs" --install)
check "a pass whose inputs did not change while it ran is kept under its key: [$said]" \
    '[ "$(cat "$BUILD/kit-run3.passed")" = "$first" ] && [ -z "$said" ]'
check "a pass under the same key is taken" 'kit_passed_before 3 "$inputs" >/dev/null'
check "not with ZAPUSK_KIT_AGAIN=1" '! ZAPUSK_KIT_AGAIN=1 kit_passed_before 3 "$inputs" >/dev/null'
check "not on other inputs" '! kit_passed_before 3 "$(kit_inputs 3 --russian)" >/dev/null'
kept() { grep -qxF -- "$1" "$BUILD/kit-run3.passed" 2>/dev/null; }
other=$(kit_inputs 3 --group launch)
kit_record 3 passed "$other" --group launch >/dev/null
check "a pass on other options (kit GROUP) is kept beside it" 'kept "$first" && kept "$(kit_key 3 "$other")"'
kit_record 3 failed "$inputs" --install
check "a failure clears its own, and leaves the other" '! kept "$first" && kept "$(kit_key 3 "$other")"'
kit_record 3 passed "$inputs" --install >/dev/null
check "kept again" 'kept "$first"'
echo "edited while it ran" >>"$ROOT/src/params.cpp"
said=$(kit_record 3 passed "$inputs" --install)
check "a pass whose inputs changed while it ran is not kept: [$said]" '! kept "$first" && [ -n "$said" ]'
git -C "$ROOT" checkout -q src/params.cpp
# The tree as the test command read it before building, edited since.
kit_record 3 passed "$inputs" --install >/dev/null
KIT_TREE=$(source_digest)
echo "edited after the tree was read, before the run" >>"$ROOT/src/params.cpp"
started=$(kit_inputs 3 --install)
said=$(kit_record 3 passed "$started" --install)
check "a pass is not kept where the tree changed after the command read it: [$said]" '! kept "$first" && [ -n "$said" ]'
KIT_TREE=""
git -C "$ROOT" checkout -q src/params.cpp
# tools/run.sh's tests keep theirs apart from the kit's runs.
run_inputs=$(kit_inputs run-layer)
kit_record run-layer passed "$run_inputs" >/dev/null
check "tools/run.sh's tests keep their pass apart, and it is taken" \
    '[ -f "$BUILD/run-layer.passed" ] && kit_passed_before run-layer "$run_inputs" | grep -q "^== tools/run.sh.s tests: passed before"'
[ "$(id -u)" -ne 0 ] || {
    echo "run 3: the 64-bit edition under this machine's 64-bit Wine (no second Wine)|-" >"$BUILD/kit-run3.row"
    said=$(kit_record 3 passed "$inputs" --install)
    check "as root, run 3 without the second Wine keeps no pass: [$said]" '! kept "$first"'
}
verdict kit-results
