#!/usr/bin/env bash
# The install group on machines where a ZAPUSK that it did not make is
# there, under the Wine that in_wine chose (tools/setup.sh): each row sets
# the machine up, runs the group (e2e install, asked for as --install asks),
# requires its exit status and a line that says why, and then requires the
# machine as it was before the group ran: the same products installed, the
# same machine PATH, the same bytes in each ZAPUSK folder. The row of a
# stopped run's own product requires the machine as it was before that run
# installed it. Each row then takes away what it set up.
#
# An administrator's installation is msiexec's, of the release's package
# downloaded into a folder of its own, into C:\Tools\ZAPUSK (a folder chosen
# with INSTALLDIR); the rows that need it get it back where a row before
# removed it.
# Usage: install-cases.sh KIT_DIR ZAPUSK_EXE, Unix paths; the release's
# package of ZAPUSK_EXE's edition beside its folder, as the group finds it.
set -u -o pipefail
kit=$1 zapusk=$2
windows() { local path=${1//\//\\}; echo "Z:$path"; }
fail() { echo "FAIL: $*"; status=1; }
reg() { "$ZAPUSK_WINE" reg.exe "$@" 2>/dev/null | tr -d '\r'; }
status=0
release=$(basename "$(dirname "$zapusk")")
edition=${release##*-}
package=$(dirname "$(dirname "$zapusk")")/$release.msi
[ -f "$package" ] || package=$(dirname "$(dirname "$(dirname "$zapusk")")")/$release.msi
property() { msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"; }
product=$(property "$package" ProductCode)
next_product=$(property "$kit/$edition/next-version.msi" ProductCode)
if [ -z "$product" ] || [ -z "$next_product" ]; then
    echo "FAIL: the product codes of $package and the kit's next-version.msi cannot be read: [$product] [$next_product]"
    exit 1
fi
drive_c=$WINEPREFIX/drive_c
program_files="Program Files"
[ "$edition" = win64 ] || [ "$WINEARCH" = win32 ] || program_files="Program Files (x86)"
mark='HKCU\Software\ZAPUSK tests\Install group'
work=$kit/work/install-cases

# What the rows must leave as it was: the products installed (in both views
# of the registry), the machine PATH, each ZAPUSK folder's files and bytes.
machine() {
    local view
    for view in 64 32; do
        reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' "/reg:$view" | grep -o '{[0-9A-Fa-f-]*}$'
    done | LC_ALL=C sort -u | sed 's/^/installed: /'
    reg query "$environment" /v Path | sed -n 's/^ *Path *REG_[A-Z_]* *//p'
    (cd "$drive_c" && find "Tools/ZAPUSK" "$program_files/ZAPUSK" -type f -exec sha256sum {} + 2>/dev/null) | LC_ALL=C sort
}
installed() { reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" >/dev/null; }
msiexec() { "$ZAPUSK_WINE" msiexec.exe "$@" /qn >/dev/null 2>&1; }

# The rows' set-ups and what each takes away.
administrator() {
    mkdir -p "$work/downloads"
    cp "$package" "$work/downloads/"
    installed || msiexec /i "$(windows "$work/downloads/$release.msi")" 'INSTALLDIR=C:\Tools\ZAPUSK' ||
        fail "msiexec could not install $package into C:\\Tools\\ZAPUSK"
    installed || fail "$product is not installed after msiexec /i $package"
}
# A run stopped halfway had marked the very product that the administrator
# then installed (the same release), from the kit's folder.
stopped_run() {
    administrator
    reg add "$mark" /v Installed /t REG_SZ /d "$product|$(windows "$(dirname "$package")")" /f >/dev/null
}
# A run stopped halfway had installed the release's package itself, from
# the folder that the group installs it from, and marked it: the next run
# removes it, then runs to its end, and leaves the machine as it was before
# the stopped run.
own_stopped_run() {
    ! installed || msiexec /x "$product" || fail "msiexec could not remove the administrator's $product"
    machine >"$work/before-the-stopped-run"
    reg add "$mark" /v Installed /t REG_SZ /d "$product|$(windows "$(dirname "$package")")" /f >/dev/null
    msiexec /i "$(windows "$package")" || fail "msiexec could not install $package, as a stopped run had"
    installed || fail "$product is not installed after msiexec /i $package"
}
by_hand() {
    ! installed || msiexec /x "$product" || fail "msiexec could not remove the administrator's $product"
    mkdir -p "$drive_c/$program_files/ZAPUSK"
    cp "$zapusk" "$drive_c/$program_files/ZAPUSK/zapusk.exe"
}
partial_download() {
    administrator
    mkdir -p "$work/$release"
    cp "$zapusk" "$work/$release/zapusk.exe"
    head -c 4096 "$package" >"$work/$release.msi"
    zapusk=$work/$release/zapusk.exe
}
# Each row ends with the machine's PATH as the rows found it: Wine's
# removal (the by_hand row's, say) leaves a separator behind, and Wine's
# cmd.exe stops at the empty entry that the next install would make of it.
undo() {
    reg delete "$mark" /f >/dev/null
    reg add "$environment" /v Path /t REG_EXPAND_SZ /d "$path" /f >/dev/null
    rm -rf "${drive_c:?}/$program_files/ZAPUSK" "${work:?}/$release" "$work/$release.msi"
    zapusk=$1
}

# row: set-up | the group's exit status (3: skipped) | what it must say;
# the machine after the group must be as it was before the group ran, or
# where the set-up wrote it (the stopped run's own product), as it was then.
rows=(
    "administrator|3|^skipped: ZAPUSK is installed on this machine \($product\)"
    "stopped_run|3|^note: $product is installed from \[[^]]+\], not from \[[^]]+\], .*not this group's, and is left"
    "partial_download|1|^FAIL: the packages' upgrade codes are \[\] .*nothing is installed"
    "by_hand|3|^skipped: .*ZAPUSK is there while no ZAPUSK is installed"
    "own_stopped_run|0|^note: the mark of a run stopped halfway named \[$product\|[^]]+\]; what of it was this group's is removed"
)
[ "${#rows[@]}" -gt 0 ] || fail "the table of cases has no rows"
given=$zapusk
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
path=$(reg query "$environment" /v Path | sed -n 's/^ *Path *REG_[A-Z_]* *//p')
mkdir -p "$work"
for row in "${rows[@]}"; do
    IFS='|' read -r setup expected says <<<"$row"
    echo "== the install group where: $setup"
    rm -f "$work/before-the-stopped-run"
    "$setup"
    before=$(machine)
    [ ! -f "$work/before-the-stopped-run" ] || before=$(cat "$work/before-the-stopped-run")
    ZAPUSK_TEST_INSTALL=asked "$ZAPUSK_WINE" "$kit/$edition/e2e.exe" install "$(windows "$zapusk")" "$(windows "$kit")" \
        "$(windows "$work")" "$(windows "$kit/screenshots/install-cases")" >"$work/$setup.log" 2>&1
    ended=$?
    sed 's/^/   /' "$work/$setup.log"
    [ "$ended" = "$expected" ] || fail "$setup: the group ended with $ended, not $expected"
    grep -Eq "$says" "$work/$setup.log" || fail "$setup: the group did not say [$says]"
    after=$(machine)
    [ "$after" = "$before" ] || fail "$setup: the group changed the machine (< before it, > after it):"$'\n'"$(
        diff <(echo "$before") <(echo "$after") | grep '^[<>]' | sed 's/^/   /')"
    undo "$given"
done
# The administrator's installation, which the by_hand row took away, and
# the separator that Wine's removal leaves in PATH.
rm -rf "${drive_c:?}/Tools/ZAPUSK"
reg add "$environment" /v Path /t REG_EXPAND_SZ /d "$path" /f >/dev/null
exit "$status"
