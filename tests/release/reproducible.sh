#!/usr/bin/env bash
# Makes the release twice from copies of the source tree in two folders of
# different names (the second's with a blank and Cyrillic letters), one
# after the other, with different locales, time zones and umasks, and
# compares: both programs, the archives, the packages, SHA256SUMS and the
# manifests must be the same bytes, and neither program may hold the folder
# it was built in.
# Usage: reproducible.sh BUILD_DIR (left out of the copies: each builds on its own)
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

# Each copy builds into its own build/, whatever build folder this run was given.
release() { # TREE LOCALE TZ UMASK
    (umask "$4" && LC_ALL=$2 TZ=$3 env -u ZAPUSK_BUILD bash "$1/tools/release.sh" --url-base https://example.org/zapusk/download --page https://example.org/zapusk --out "$1/out" >"$1.log" 2>&1) ||
        { echo "release in $1 failed:"; tail -n 20 "$1.log"; return 1; }
}

first=$work/first-tree second="$work/второй вариант/tree-with-a-longer-name"
copy_tree "$first"
copy_tree "$second"
check "the release is made in $first, under the C locale" 'release "$first" C America/New_York 022'
sleep 2  # a time stamp taken from the clock would differ
check "the release is made in $second, under ru_RU.UTF-8" 'release "$second" ru_RU.UTF-8 Asia/Kathmandu 077'

for arch in i686 x86_64; do
    a=$first/build/win-$arch/src/zapusk.exe b=$second/build/win-$arch/src/zapusk.exe
    check "the $arch zapusk.exe is the same bytes in both builds" 'cmp "$a" "$b"'
    for tree in "$first" "$second"; do
        check "the $arch zapusk.exe built in $tree does not name that folder" \
            '! grep -a -q -F "$tree" "$tree/build/win-$arch/src/zapusk.exe"'
    done
done
listing() { (cd "$1/out" 2>/dev/null && find . -type f | sort); }
for file in $(listing "$first"); do
    check "$file is the same bytes in both releases" 'cmp "$first/out/$file" "$second/out/$file"'
done
check "both releases hold the same files, the manifests among them" \
    '[ "$(listing "$first")" = "$(listing "$second")" ] && listing "$first" | grep -q "winget/.*installer.yaml"'

verdict reproducible
