# Sourced by the release tests, whose first argument is the build tree: the
# checks, the version of a build tree, and a work folder removed when the test
# ends.
set -u
# The caller's locale, which the build of the programs had (the reproducible
# test builds again under another); the tests' own commands then run under C.
CALLER_CTYPE=$(locale 2>/dev/null | sed -n 's/^LC_CTYPE="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p')
export LC_ALL=C
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$ROOT/tests/checks.sh"
source "$ROOT/tools/git-tree.sh"
source "$ROOT/tests/release/tag.sh"
# The project version that the build tree BUILD was configured with.
build_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/win-i686/CMakeCache.txt"; }
# The work folder lies in the build tree (the first argument), so that a
# test stopped before its end leaves nothing outside it.
work=$1/release-tests/$(basename "$0" .sh)
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
