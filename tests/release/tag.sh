# Sourced by the test command and the release tests: the release as the CI
# workflow makes it on the tag of the project version (v1.0.0 for 1.0.0) of
# a repository owner/zapusk, which the tests read, made once by the test
# command (ZAPUSK_TEST_RELEASE names its folder) or by a test run alone.
# The version is CMakeLists.txt's, as tools/publish.sh checks a tag against
# it: the test command sources this before anything is built, and the
# release it makes configures the build from that file.
tag_version=$(sed -n 's/^project(zapusk VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")
if [ -z "$tag_version" ]; then
    echo "tests/release/tag.sh: CMakeLists.txt names no project version" >&2
    return 1
fi
tag_page=https://github.com/owner/zapusk
tag_base=$tag_page/releases/download/v$tag_version

# Makes that release from the build tree BUILD into OUT, under the C locale
# (the reproducible test makes it again under another), and prints OUT.
# Usage: make_tag_release BUILD OUT
make_tag_release() {
    LC_ALL=C ZAPUSK_BUILD=$1 bash "$(dirname "${BASH_SOURCE[0]}")/../../tools/release.sh" --url-base "$tag_base" \
        --page "$tag_page" --out "$2" | tail -n1
}

# The folder of that release: ZAPUSK_TEST_RELEASE's, or one made from the
# build tree BUILD into OUT.
# Usage: tag_release BUILD OUT
tag_release() {
    if [ -n "${ZAPUSK_TEST_RELEASE:-}" ]; then
        [ -f "$ZAPUSK_TEST_RELEASE/SHA256SUMS" ] || { echo "ZAPUSK_TEST_RELEASE=$ZAPUSK_TEST_RELEASE holds no release" >&2; return 1; }
        echo "$ZAPUSK_TEST_RELEASE"
    else
        make_tag_release "$@"
    fi
}
