#!/usr/bin/env bash
# The CI workflow file, checked by a validator for GitHub workflow files from
# the npm registry (action-validator, which holds the workflow schema): the
# file as it stands passes, and a copy with a misspelt key fails, so that the
# validator is seen to validate.
# Usage: workflow.sh WORK_DIR
set -u
source "$(dirname "$0")/../checks.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$1/tools-workflow
mkdir -p "$work"
validator=$work/node_modules/.bin/action-validator
if [ ! -x "$validator" ]; then
    (cd "$work" && npm install --no-audit --no-fund --loglevel=error @action-validator/cli@0.6.0 @action-validator/core@0.6.0) >"$work/npm.log" 2>&1
fi
check "the validator is installed from the npm registry; npm says: $(head -n 4 "$work/npm.log" 2>/dev/null)" '[ -x "$validator" ]'
workflow=$ROOT/.github/workflows/ci.yml
"$validator" "$workflow" >"$work/valid.log" 2>&1
status=$?
check "the workflow passes the validator: $(head -c 2000 "$work/valid.log")" '[ "$status" -eq 0 ]'
sed 's/^    runs-on: \(.*matrix.image.*\)$/    runs-onn: \1/' "$workflow" >"$work/broken.yml"
check "a copy with a misspelt key differs from it" '! cmp -s "$workflow" "$work/broken.yml"'
"$validator" "$work/broken.yml" >/dev/null 2>&1
status=$?
check "the validator refuses the copy with a misspelt key" '[ "$status" -ne 0 ]'
verdict workflow
