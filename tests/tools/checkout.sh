#!/usr/bin/env bash
# The scripts' git calls on the source tree (tools/git-tree.sh): in a
# checkout that belongs to another user (given to it by root or through
# sudo, else as git's own tests of this make one; never skipped), which git
# refuses by default, they
# still read it, without a change to the user's git configuration; the check
# that a test run leaves the tree as it was leaves out the build folder
# wherever it lies, and fails with git's message where git cannot read.
# Usage: checkout.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8  # git speaks English then
source "$(dirname "$0")/../checks.sh"
source "$(dirname "$0")/../../tools/git-tree.sh"
work=$1/tools-checkout
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# git looks for no checkout above the work folder, which may lie in one.
export GIT_CEILING_DIRECTORIES=$work
export GIT_CONFIG_GLOBAL=$work/gitconfig GIT_CONFIG_NOSYSTEM=1
printf '[user]\n\tname = test\n\temail = test@example.org\n' >"$GIT_CONFIG_GLOBAL"
cp "$GIT_CONFIG_GLOBAL" "$work/gitconfig.before"

# A checkout in a folder named in Cyrillic and Polish letters with a blank,
# its build folder inside it under a name of its own.
ROOT="$work/Проекты łódź/zapusk"
BUILD=$ROOT/relb
mkdir -p "$ROOT"
git -C "$ROOT" init -q
echo "source" >"$ROOT/a.txt"
git -C "$ROOT" add a.txt
GIT_COMMITTER_DATE=@1700000000 git -C "$ROOT" commit -q -m first
mkdir -p "$BUILD"
echo "built" >"$BUILD/one.o"

# Given to another user: by root, or through a sudo that asks no password;
# else git is told to take it as another user's (GIT_TEST_ASSUME_DIFFERENT_OWNER,
# git's own switch for its tests of this refusal), so that the check runs
# for every user, whose sudo may ask for a password. Left open to every
# user: the caller writes into it below and removes it after.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo -n)
if chmod -R a+rwX "$ROOT" && "${as_root[@]}" chown -R 4242:4242 "$ROOT" 2>/dev/null; then
    check "the checkout is given to another user (${as_root[*]:-as root}): [$(stat -c %u "$ROOT/.git")]" \
        '[ "$(stat -c %u "$ROOT/.git")" = 4242 ]'
else
    echo "note: neither root nor a sudo without a password can give the checkout to another user here: git is told to take it as another user's"
    export GIT_TEST_ASSUME_DIFFERENT_OWNER=1
fi
check "the checkout of another user is refused by git as it is" '! git -C "$ROOT" status >/dev/null 2>&1'
check "tree_git reads it: the last commit's date" '[ "$(tree_git log -1 --format=%ct)" = 1700000000 ]'
before=$(tree_state)
check "tree_state reads it: [$before]" '[ $? -eq 0 ] && [ -z "$before" ]'
echo "more" >"$BUILD/two.o"
check "what is built into the build folder, wherever it lies, is left out: [$(tree_state)]" '[ "$(tree_state)" = "$before" ]'
echo "stray" >"$ROOT/stray.txt"
check "a file left in the tree is seen: [$(tree_state)]" 'grep -q "stray.txt" <<<"$(tree_state)"'
check "the user's git configuration is unchanged" 'cmp -s "$GIT_CONFIG_GLOBAL" "$work/gitconfig.before"'

ROOT=$work/not-a-checkout
mkdir -p "$ROOT"
state=$(tree_state)
status=$?
check "where git cannot read the tree, tree_state fails with git's message: [$state]" \
    '[ "$status" -ne 0 ] && grep -q -i "not a git repository" <<<"$state"'
verdict checkout
