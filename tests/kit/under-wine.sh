#!/usr/bin/env bash
# Runs the test kit under the Wine that in_wine chose (tools/setup.sh), as a
# Windows user runs it: run-tests.cmd through cmd.exe, from the kit's folder,
# on the zapusk.exe given. First under the Russian locale (code page 1251),
# every group; then the groups of code pages 932 and 1252 under the Japanese
# and English locales, from which Wine takes the ANSI code page; last a run
# in which every group is skipped, which must fail.
# Usage: under-wine.sh KIT_DIR ZAPUSK_EXE, Unix paths
set -u
kit=$1 zapusk=$2
windows() { local path=${1//\//\\}; echo "Z:$path"; }
cd "$kit" || exit 1
status=0
LC_ALL=ru_RU.UTF-8 "$ZAPUSK_WINE" cmd.exe /c run-tests.cmd "$(windows "$zapusk")" || status=1
for run in "ja_JP.UTF-8 wide932" "en_US.UTF-8 wide1252"; do
    read -r locale group <<<"$run"
    echo "== under $locale"
    LC_ALL=$locale ZAPUSK_TEST_GROUPS=$group "$ZAPUSK_WINE" cmd.exe /c run-tests.cmd "$(windows "$zapusk")" || status=1
done
# A run in which every group is skipped has proved nothing, and fails.
echo "== a run in which every group is skipped, under ru_RU.UTF-8"
LC_ALL=ru_RU.UTF-8 ZAPUSK_TEST_GROUPS="wide932 wide1252" "$ZAPUSK_WINE" cmd.exe /c run-tests.cmd "$(windows "$zapusk")" >"$kit/skipped.log" 2>&1
skipped_status=$?
cat "$kit/skipped.log"
if [ "$skipped_status" -ne 1 ] || ! grep -q "^0 passed, 0 failed, 2 skipped" "$kit/skipped.log"; then
    echo "FAIL: a run with every group skipped should end with 1, saying so; it ended with $skipped_status"
    status=1
fi
exit "$status"
