# Sourced by the test command: a kit run that passed is not run again on
# the very same inputs, as `go test` keeps a test's result, and neither are
# tools/run.sh's tests (run-layer), which run beside the kit. Once one has
# passed, its key is added to BUILD/kit-runN.passed (BUILD/run-layer.passed),
# which keeps the keys of its last passes on other inputs too (a `kit
# GROUP`'s, say), and a later run whose key is there says that it passed
# before, and is left out (ZAPUSK_KIT_AGAIN=1 runs it all the same).
#
# The key covers what the run's result rests on: the tracked and untracked
# files of the source tree ROOT (not those git ignores: the build folder,
# say), the bytes of the release in $release, every installed package and
# its version, held or not (Wine, the C library, the fonts, Xvfb), the
# locales made, the kernel, how 32-bit Wine runs (describe_32bit; qemu's
# bytes where it runs through qemu), the run's options, the folders of the
# tree and the build, and for run 3 the second Wine's chroot SECOND_WINE.
# Where any of it cannot be read, there is no key, and the run runs. The
# source tree is read as the test command starts, before anything is built
# (KIT_TREE, from source_digest), the rest as the run starts; its pass is
# kept only where all of it is the same once it has ended: a file changed
# meanwhile (a script edited, or one that the run itself wrote into the
# tree) leaves no pass. Run 3 that ran as root without the second Wine
# keeps none either, so that the next run tries to make the chroot again.
source_digest() (
    set -o pipefail
    mapfile -t excludes < <(build_excludes)
    (cd "$ROOT" && tree_git ls-files -z -c -o --exclude-standard -- . "${excludes[@]}" | LC_ALL=C sort -zu |
        while IFS= read -r -d '' file; do [ ! -f "$file" ] || printf '%s\0' "$file"; done | xargs -0 -r sha256sum) |
        sha256sum
)
# The hash of what kit run N rests on, but for the second Wine's chroot.
kit_inputs() ( # N OPTIONS...
    set -o pipefail
    qemu=-
    tree=${KIT_TREE:-}
    [ -n "$tree" ] || tree=$(source_digest) || return 1
    bytes=$(cd "$release" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) || return 1
    packages=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | grep '^[a-z]i' | LC_ALL=C sort) ||
        return 1
    archive=${ZAPUSK_LOCALE_ARCHIVE:-/usr/lib/locale/locale-archive}
    locales=$(locale -a | LC_ALL=C sort) || return 1
    if [ -e "$archive" ]; then locales+=$(sha256sum <"$archive") || return 1; fi
    way=$(describe_32bit) || return 1
    if emulates_32bit >/dev/null; then qemu=$(sha256sum <"$BUILD/qemu/qemu-i386") || return 1; fi
    printf '%s\n' "$*" "$tree" "$bytes" "$packages" "$locales" "$(uname -r) $(uname -v)" "$way" "$qemu" "$ROOT" \
        "$BUILD" | sha256sum | cut -d' ' -f1
)
# The key of kit run N from its inputs' hash: for run 3, with the chroot.
kit_key() ( # N INPUTS
    set -o pipefail
    second=-
    if [ "$1" = 3 ] && [ -f "$SECOND_WINE/.made" ]; then
        second=$(cat "$SECOND_WINE/.made" && sha256sum <"$SECOND_WINE/var/lib/dpkg/status") || return 1
        second+=" $(id -u)"
    fi
    [ -n "$2" ] && printf '%s\n' "$2" "$second" | sha256sum | cut -d' ' -f1
)
# Where the pass of kit run N (or run-layer) is kept, and its name.
passed_file() { case $1 in run-layer) echo "$BUILD/run-layer.passed" ;; *) echo "$BUILD/kit-run$1.passed" ;; esac; }
passed_name() { case $1 in run-layer) echo "tools/run.sh's tests" ;; *) echo "run $1" ;; esac; }
# Whether a pass of kit run N on the inputs INPUTS (kit_inputs) is kept.
kit_kept() { # N INPUTS
    local key
    [ -n "$2" ] && key=$(kit_key "$1" "$2") && grep -qxF -- "$key" "$(passed_file "$1")" 2>/dev/null
}
# Whether kit run N passed before on the inputs INPUTS, not with
# ZAPUSK_KIT_AGAIN=1; says so.
kit_passed_before() { # N INPUTS
    [ "${ZAPUSK_KIT_AGAIN:-}" != 1 ] && kit_kept "$1" "$2" || return 1
    echo "== $(passed_name "$1"): passed before on the very same inputs (source tree, release, packages, locales, options): not run again; ZAPUSK_KIT_AGAIN=1 runs it"
}
# Writes down how kit run N ended: a pass under its key, where its inputs
# are the same as when it started (INPUTS), or nothing.
kit_record() { # N passed|failed INPUTS OPTIONS...
    local n=$1 ended=$2 before=$3 now key file kept=""
    shift 3
    file=$(passed_file "$n")
    # The keys kept, but this run's as it started, and 19 at most.
    key=$(kit_key "$n" "$before") || key=""
    [ ! -f "$file" ] || kept=$(grep -vxF -- "${key:-none}" "$file" | tail -n 19) || true
    printf '%s' "${kept:+$kept$'\n'}" >"$file"
    [ "$ended" = passed ] || return 0
    if [ "$n" = 3 ] && [ "$(id -u)" -eq 0 ] && grep -q "no second Wine" "$BUILD/kit-run3.row" 2>/dev/null; then
        echo "note: run 3 ran without the second Wine; its pass is not kept, so that the next run tries to make it again"
        return 0
    fi
    if now=$(KIT_TREE="" kit_inputs "$n" "$@") && [ -n "$before" ] && [ "$now" = "$before" ] &&
        key=$(kit_key "$n" "$now"); then
        echo "$key" >>"$file"
    else
        echo "note: what $(passed_name "$n") rest on changed while it ran, or cannot be read: its pass is not kept, and it runs again next time"
    fi
}
