# Sourced by the test command: a kit run that passed is not run again on
# the very same inputs, as `go test` keeps a test's result. Once it has
# passed, its key is written into BUILD/kit-runN.passed, and a later run
# whose key is the same says that it passed before, and is left out
# (ZAPUSK_KIT_AGAIN=1 runs it all the same). The key covers what the run's
# result rests on: every file of the source tree ROOT (the build folder left
# out, untracked files in), the bytes of the release in $release, the Wine
# packages, the second Wine's chroot SECOND_WINE (run 3), how 32-bit Wine
# runs (describe_32bit; qemu's bytes where it runs through qemu), and the
# run's options. Where any of it cannot be read, there is no key, and the
# run runs.
source_digest() (
    set -o pipefail
    mapfile -t excludes < <(build_excludes)
    (cd "$ROOT" && tree_git ls-files -z -c -o --exclude-standard -- . "${excludes[@]}" | LC_ALL=C sort -zu |
        while IFS= read -r -d '' file; do [ ! -f "$file" ] || printf '%s\0' "$file"; done | xargs -0 -r sha256sum) |
        sha256sum
)
kit_key() ( # RUN OPTIONS...: prints the key of that kit run
    set -o pipefail
    second=- qemu=-
    tree=$(source_digest) || return 1
    bytes=$(cd "$release" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) || return 1
    wines=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | grep -E '^ii +(lib)?wine' |
        LC_ALL=C sort) || return 1
    if [ "$1" = 3 ] && [ -f "$SECOND_WINE/.made" ]; then
        second=$(cat "$SECOND_WINE/.made" && sha256sum <"$SECOND_WINE/var/lib/dpkg/status") || return 1
        second+=" $(id -u)"
    fi
    way=$(describe_32bit) || return 1
    if emulates_32bit >/dev/null; then qemu=$(sha256sum <"$BUILD/qemu/qemu-i386") || return 1; fi
    printf '%s\n' "$*" "$tree" "$bytes" "$wines" "$second" "$way" "$qemu" | sha256sum | cut -d' ' -f1
)
# Whether kit run N passed before on the same inputs (not with
# ZAPUSK_KIT_AGAIN=1); says so.
kit_passed_before() { # N OPTIONS...
    local key
    [ "${ZAPUSK_KIT_AGAIN:-}" != 1 ] && [ -f "$BUILD/kit-run$1.passed" ] || return 1
    key=$(kit_key "$@") && [ -n "$key" ] && [ "$key" = "$(head -n1 "$BUILD/kit-run$1.passed")" ] || return 1
    echo "== run $1: passed before on the very same inputs (source tree, release, Wine, options): not run again; ZAPUSK_KIT_AGAIN=1 runs it"
}
# Writes down that kit run N passed, or that it did not.
kit_record() { # N passed|failed OPTIONS...
    local n=$1 key
    rm -f "$BUILD/kit-run$n.passed"
    [ "$2" = passed ] || return 0
    shift 2
    key=$(kit_key "$n" "$@") && [ -n "$key" ] && echo "$key" >"$BUILD/kit-run$n.passed" ||
        echo "note: run $n's inputs cannot be read, so its pass is not kept; it runs again next time"
}
