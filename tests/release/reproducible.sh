#!/usr/bin/env bash
# Makes the release again, from a copy of the source tree in a folder whose
# name has a blank and Cyrillic letters, with a clean build of its own, and
# compares it with the release that the tests read (tests/release/tag.sh):
# both programs, the archives, the packages, SHA256SUMS and the manifests
# must be the same bytes, and neither program may hold the folder it was
# built in. The second build has another locale than the first's programs
# were compiled under (ru_RU.UTF-8, or en_US.UTF-8 where that was Russian)
# and than its packing (C), another umask, and another time zone, which
# tools/release.sh sets to UTC for all it runs.
# Usage: reproducible.sh BUILD_DIR (left out of the copy, which builds on its own)
source "$(dirname "$0")/common.sh"
BUILD=$1

# The release's date: the last commit's, as release.sh takes it in a checkout.
SOURCE_DATE_EPOCH=$(tree_git log -1 --format=%ct 2>/dev/null || echo 1767225600)
export SOURCE_DATE_EPOCH

copy_tree() {
    mkdir -p "$1"
    if tree_git rev-parse --git-dir >/dev/null 2>&1; then
        local excludes
        mapfile -t excludes < <(build_excludes)
        (cd "$ROOT" && tree_git ls-files -z --cached --others --exclude-standard -- . "${excludes[@]}" |
            xargs -0 cp --parents -t "$1")
    else
        (cd "$ROOT" && tar --exclude=./build --exclude="./$(realpath --relative-to=. "$BUILD")" -cf - .) |
            (cd "$1" && tar -xf -)
    fi
}

# The first release: the one the tests read, made in this tree's build
# folder, packed under the C locale, with the caller's umask.
first=$(tag_release "$BUILD" "$work/first")
locale=ru_RU.UTF-8
case $CALLER_CTYPE in ru_RU*) locale=en_US.UTF-8 ;; esac
umask_now=$(umask)
other_umask=077
[ "$umask_now" != 0077 ] || other_umask=022
zone=Asia/Kathmandu
[ "$(TZ=$zone date +%z)" != "$(date +%z)" ] || zone=America/New_York

# The copy builds into its own build/, whatever build folder this run was given.
second="$work/второй вариант/tree-with-a-longer-name"
copy_tree "$second"
sleep 2  # a time stamp taken from the clock would differ
check "the release is made again in $second, under $locale, TZ=$zone, umask $other_umask" \
    '(umask "$other_umask" && LC_ALL=$locale TZ=$zone env -u ZAPUSK_BUILD -u ZAPUSK_TEST_RELEASE bash "$second/tools/release.sh" --url-base "$tag_base" --page "$tag_page" --out "$second/out" >"$work/second.log" 2>&1) || { tail -n 20 "$work/second.log"; false; }'

for arch in i686 x86_64; do
    a=$BUILD/win-$arch/src/zapusk.exe b=$second/build/win-$arch/src/zapusk.exe
    check "the $arch zapusk.exe is the same bytes in both builds" 'cmp "$a" "$b"'
    check "the $arch zapusk.exe built in $second does not name that folder" '! grep -a -q -F "$second" "$b"'
    check "the $arch zapusk.exe built in $BUILD does not name the source folder" '! grep -a -q -F "$ROOT" "$a"'
done
listing() { (cd "$1" 2>/dev/null && find . -type f | LC_ALL=C sort); }
for file in $(listing "$first"); do
    check "$file is the same bytes in both releases" 'cmp "$first/$file" "$second/out/$file"'
done
check "both releases hold the same files, the packages and manifests among them" \
    '[ "$(listing "$first")" = "$(listing "$second/out")" ] && listing "$first" | grep -q "winget/.*installer.yaml" && listing "$first" | grep -q "win64.msi"'

verdict reproducible
