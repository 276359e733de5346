# Sourced by the scripts and tests that ask git about the source tree ROOT.
#
# A checkout that belongs to another user, as in many CI containers, is
# refused by git as of "dubious ownership" unless git is told to trust it.
# It is told so for each call alone (safe.directory on the command line, the
# folder as git sees it, links resolved); the user's git configuration is
# not changed.
tree_git() { git -c safe.directory="$(cd "$ROOT" && pwd -P)" -C "$ROOT" "$@"; }

# Pathspecs that leave out the build folder BUILD wherever it lies in the
# source tree, and build/, the default one.
build_excludes() {
    local root build
    root=$(cd "$ROOT" && pwd -P)
    build=$(cd "$BUILD" 2>/dev/null && pwd -P) || build=$BUILD
    echo ':!build'
    case $build/ in
    "$root"/*/) echo ":(exclude,literal)${build#"$root"/}" ;;
    esac
}

# What git sees of the source tree, the build folder left out, ignored files
# included. Fails with git's own message when git cannot read the tree.
tree_state() {
    local excludes
    mapfile -t excludes < <(build_excludes)
    tree_git status --porcelain --untracked-files=all --ignored -- . "${excludes[@]}" 2>&1
}
