#!/usr/bin/env bash
# Runs the test kit under the Wine that in_wine chose (tools/setup.sh), as a
# Windows user runs it: run-tests.cmd through cmd.exe, from the kit's folder,
# on the zapusk.exe given, or with no argument on the release unpacked
# beside the kit. The groups are e2e's own table (e2e --groups): first under
# the Russian locale (code page 1251) every group; then each group tied to
# another code page under the locale from which Wine takes that code page;
# then a run in which every group is skipped, which must fail; last the
# batch group stopped halfway, its terminal setting then put back by the
# next run. With --russian, every group under the Russian locale alone; with
# --locales, the runs under each locale alone, neither the skipped run nor
# the stopped one. The kit's README.txt and the CI workflow are checked
# against the table on the way.
# With --group NAMES (one group, or several with commas between), those
# groups alone, each under the locale its code page asks for (the install
# group only with --install), and no more.
# With --install, the Russian run is asked to run the install group too
# (run-tests.cmd --install), which must pass, not be skipped; and, in the
# run that goes to the end, the install group meets installations that it
# did not make (install-cases.sh).
# Usage: under-wine.sh [--russian|--locales|--group NAMES] [--install] KIT_DIR [ZAPUSK_EXE], Unix paths
set -u -o pipefail
russian_only="" locales_only="" install=() group=""
while [ $# -gt 0 ]; do
    case $1 in
    --russian) russian_only=yes; shift ;;
    --group) group=$2; shift 2 ;;
    --locales) locales_only=yes; shift ;;
    --install) install=(--install); shift ;;
    *) break ;;
    esac
done
kit=$1 zapusk=${2:-}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
windows() { local path=${1//\//\\}; echo "Z:$path"; }
fail() { echo "FAIL: $*"; status=1; }
cd "$kit" || exit 1
status=0
edition=win64
[ "$WINEARCH" = win32 ] && edition=win32
# run-tests.cmd as a user runs it, with the options given; with no
# zapusk.exe given, no other argument.
run_kit() {
    if [ -n "$zapusk" ]; then
        "$ZAPUSK_WINE" cmd.exe /c run-tests.cmd "$@" "$(windows "$zapusk")"
    else
        "$ZAPUSK_WINE" cmd.exe /c run-tests.cmd "$@"
    fi
}

table=$("$ZAPUSK_WINE" "$kit/$edition/e2e.exe" --groups | tr -d '\r')
names=$(cut -d' ' -f1 <<<"$table" | tr '\n' ' ' | sed 's/ $//')
[ -n "$names" ] || fail "e2e --groups named no groups"
bound=$("$ZAPUSK_WINE" "$kit/$edition/run-tests.exe" --bound | tr -d '\r')
echo "== the groups, each bounded at $bound minutes: $names"
# What README.txt names, in its paragraph "Groups: a, b, ... z."
documented=$(tr -d '\r' <README.txt | tr '\n' ' ' | sed -n 's/.*Groups: \([^.]*\)\..*/\1/p' | sed 's/, / /g; s/  */ /g')
[ "$documented" = "$names" ] || fail "README.txt names the groups [$documented], e2e has [$names]"
tr -d '\r' <README.txt | tr '\n' ' ' | grep -q "for $bound minutes at most" ||
    fail "README.txt does not say that a group runs for $bound minutes at most"
# The Windows job's bound: both editions, every group at its bound, and the
# summary line still printed before the job is stopped.
groups=$(wc -w <<<"$names")
job_minutes=$(sed -n '/^  windows:/,/^  [a-z]/s/^    timeout-minutes: \([0-9]*\)$/\1/p' "$ROOT/.github/workflows/ci.yml")
[ "${job_minutes:-0}" -gt $((2 * groups * bound)) ] ||
    fail "the workflow's Windows job is bounded at [$job_minutes] minutes, not more than 2 editions x $groups groups x $bound minutes"

# The locale from which Wine takes the code page CODE_PAGE (0: any, the
# Russian one).
locale_of() {
    case $1 in
    0 | 1251) echo ru_RU.UTF-8 ;;
    932) echo ja_JP.UTF-8 ;;
    1252) echo en_US.UTF-8 ;;
    *) return 1 ;;
    esac
}

if [ -n "$group" ]; then
    # Each group named, under the locale its code page asks for: one run
    # of the kit for each such locale (Russian, Japanese, then English),
    # its groups in the order named.
    declare -A under=()
    for name in ${group//,/ }; do
        code_page=$(awk -v name="$name" '$1 == name { print $2 }' <<<"$table")
        [ -n "$code_page" ] || { fail "no group $name among [$names]"; continue; }
        if [ "$name" = install ] && [ ${#install[@]} -eq 0 ]; then
            echo "== the group install is not asked for in this run (--install)"
            continue
        fi
        locale=$(locale_of "$code_page") || { fail "no locale here gives code page $code_page, for the group $name"; continue; }
        under[$locale]+="${under[$locale]:+ }$name"
    done
    for locale in ru_RU.UTF-8 ja_JP.UTF-8 en_US.UTF-8; do
        [ -n "${under[$locale]:-}" ] || continue
        echo "== the groups ${under[$locale]} alone, under $locale"
        LC_ALL=$locale ZAPUSK_TEST_GROUPS=${under[$locale]} run_kit "${install[@]}" ||
            fail "run-tests.cmd under $locale ended with status $?"
    done
    exit "$status"
fi

# With no argument, the 32-bit product, then, on a 64-bit Windows, the
# 64-bit edition; the summary line says which ran, and how.
how="with no argument: the release beside the kit"
editions=1 ran="the 32-bit product on a 32-bit system"
[ "$WINEARCH" = win32 ] || editions=2 ran="the 32-bit product under WoW64, then the 64-bit edition"
[ -z "$zapusk" ] || how="on $zapusk" editions=1 ran=""
echo "== under ru_RU.UTF-8, $how"
LC_ALL=ru_RU.UTF-8 run_kit "${install[@]}" | tee "$kit/russian.log" ||
    fail "run-tests.cmd under ru_RU.UTF-8 ended with status ${PIPESTATUS[0]}"
summary=$(tail -n 1 "$kit/russian.log" | tr -d '\r')
[ -z "$ran" ] || [[ $summary == *" skipped: $ran" ]] || fail "the summary line [$summary] does not say: $ran"
[ -z "$russian_only" ] || exit "$status"
# Each group tied to another code page, under the locale that gives it.
others=""
while read -r name code_page; do
    case $code_page in 0 | 1251) continue ;; esac
    locale=$(locale_of "$code_page") || { fail "no locale here gives code page $code_page, for the group $name"; continue; }
    others+="$name "
    echo "== under $locale"
    LC_ALL=$locale ZAPUSK_TEST_GROUPS=$name run_kit || fail "run-tests.cmd under $locale ended with status $?"
done <<<"$table"

[ -z "$locales_only" ] || exit "$status"

# A run in which every group is skipped has proved nothing, and fails.
echo "== a run in which every group is skipped, under ru_RU.UTF-8"
LC_ALL=ru_RU.UTF-8 ZAPUSK_TEST_GROUPS=${others% } run_kit >"$kit/skipped.log" 2>&1
skipped_status=$?
cat "$kit/skipped.log"
if [ "$skipped_status" -ne 1 ] || ! grep -q "^0 passed, 0 failed, $((editions * $(wc -w <<<"$others"))) skipped" "$kit/skipped.log"; then
    fail "a run with every group skipped should end with 1, saying so; it ended with $skipped_status"
fi

# The batch group stopped halfway, once it has set this user's terminal to
# Console Host: the next run puts back what was there before, a value and
# the absence of the other.
echo "== the batch group stopped halfway, then run again"
key='HKCU\Console\%%Startup'
saved='HKCU\Software\ZAPUSK tests\Terminal before the batch group'
console_host='{B23D10C0-E52E-411E-9D5B-C09FDF709C7D}'
users_own='{2EACA947-7F5F-4CFA-BA87-8F7FBEEFBE69}'
reg() { "$ZAPUSK_WINE" reg.exe "$@" 2>/dev/null | tr -d '\r'; }
value() { reg query "$key" /v "$1" | sed -n "s/^ *$1 *REG_SZ *//p"; }
reg add "$key" /v DelegationConsole /t REG_SZ /d "$users_own" /f >/dev/null
reg delete "$key" /v DelegationTerminal /f >/dev/null
target=$zapusk
[ -n "$target" ] || target=$(ls "$kit"/../zapusk-*-"$edition"/zapusk.exe "$kit"/../../zapusk-*-"$edition"/zapusk-*-"$edition"/zapusk.exe 2>/dev/null | head -n1)
batch=("$kit/$edition/e2e.exe" batch "$(windows "$target")" "$(windows "$kit")" "$(windows "$kit/work/stopped")"
    "$(windows "$kit/screenshots/stopped")")
# Its own process, so that the Windows program itself is stopped.
(exec "$ZAPUSK_WINE" "${batch[@]}") >"$kit/stopped.log" 2>&1 &
stopped=$!
for _ in $(seq 1 240); do
    [ "$(value DelegationTerminal)" = "$console_host" ] && break
    kill -0 "$stopped" 2>/dev/null || break
    sleep 0.5
done
kill -9 "$stopped" 2>/dev/null
wait "$stopped" 2>/dev/null
! kill -0 "$stopped" 2>/dev/null || fail "the batch group could not be stopped"
grep -q "^batch: " "$kit/stopped.log" && fail "the batch group ran to its end before it could be stopped"
written="DelegationConsole=$(value DelegationConsole) DelegationTerminal=$(value DelegationTerminal)"
echo "   stopped with [$written]"
[ "$written" = "DelegationConsole=$console_host DelegationTerminal=$console_host" ] ||
    fail "the stopped batch group had not set Console Host: [$written]; its output: $(tail -n 3 "$kit/stopped.log")"
reg query "$saved" >/dev/null || fail "the stopped batch group left nothing of what was there before"
"$ZAPUSK_WINE" "${batch[@]}" >"$kit/again.log" 2>&1 ||
    fail "the batch group run again failed: $(grep FAIL "$kit/again.log" | head -n 3)"
grep -q "^note: put back the terminal setting that a run killed halfway had left" "$kit/again.log" ||
    fail "the batch group run again did not say that it put back what the stopped one left"
after="DelegationConsole=$(value DelegationConsole) DelegationTerminal=$(value DelegationTerminal)"
echo "   after the next run: [$after]"
[ "$after" = "DelegationConsole=$users_own DelegationTerminal=" ] ||
    fail "this user's terminal setting is [$after] after the next run, not what it was before the stopped one"
reg query "$saved" >/dev/null && fail "what was kept is still there after the next run"
reg delete "$key" /v DelegationConsole /f >/dev/null

# With --install, the install group where a ZAPUSK that it did not make is
# there (install-cases.sh).
if [ ${#install[@]} -gt 0 ]; then
    bash "$ROOT/tests/kit/install-cases.sh" "$kit" "$target" || status=1
fi
exit "$status"
