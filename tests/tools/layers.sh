#!/usr/bin/env bash
# The test command's layers: docs/testing.md's table names the ones that
# `tools/test.sh help` lists, in its order; a name that is no layer, or a
# group given to another layer than the kit, or a group that the kit's table
# lacks (alone or in a list), is refused with status 2 before anything is
# installed or built.
# Usage: layers.sh WORK_DIR
set -u
export LC_ALL=C
source "$(dirname "$0")/../checks.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$1/tools-layers
listed=$(bash "$ROOT/tools/test.sh" help | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' | tr '\n' ' ')
documented=$(sed -n 's/^| `\([a-z][a-z]*\)` |.*/\1/p' "$ROOT/docs/testing.md" | tr '\n' ' ')
check "docs/testing.md's table names the layers [$documented], tools/test.sh has [$listed]" \
    '[ -n "$listed" ] && [ "$documented" = "$listed" ]'
# A case: the arguments as the shell reads them.
for wrong in 'nolayer' 'host launch' 'host ""' 'kit launch extra' 'kit nogroup' 'kit "launch nogroup"' 'kit " "' \
    'kit ""' "kit \$'launch\\nnogroup'"; do
    eval "arguments=($wrong)"
    # Bounded: a call taken by mistake would run that layer, the host
    # layer, which holds this very test, among them.
    got=$(ZAPUSK_BUILD=$work timeout 60 bash "$ROOT/tools/test.sh" "${arguments[@]}" 2>&1)
    status=$?
    check "tools/test.sh $wrong is refused with status 2, saying how it is called: status $status, [$got]" \
        '[ "$status" -eq 2 ] && grep -q "^Usage: bash tools/test.sh" <<<"$got" && [ ! -e "$work" ]'
done
got=$(ZAPUSK_KIT_AGAIN=yes ZAPUSK_BUILD=$work timeout 60 bash "$ROOT/tools/test.sh" host 2>&1)
status=$?
check "ZAPUSK_KIT_AGAIN=yes is refused with status 2 before anything is made: status $status, [$got]" \
    '[ "$status" -eq 2 ] && grep -q "ZAPUSK_KIT_AGAIN takes 1" <<<"$got" && [ ! -e "$work" ]'
verdict layers
