#!/usr/bin/env bash
# The CI workflow file, checked by GitHub's own workflow parser from the npm
# registry (@actions/workflow-parser, through workflow-check.mjs): the file
# as it stands passes, and copies with a misspelt key and a misspelt
# permission fail, so that the parser is seen to check both.
# Usage: workflow.sh WORK_DIR
set -u
source "$(dirname "$0")/../checks.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$1/tools-workflow
parser=@actions/workflow-parser@0.3.61
mkdir -p "$work"
if [ ! -f "$work/node_modules/@actions/workflow-parser/package.json" ] ||
    ! grep -q '"version": "0.3.61"' "$work/node_modules/@actions/workflow-parser/package.json"; then
    (cd "$work" && rm -rf node_modules package.json package-lock.json &&
        npm install --no-audit --no-fund --loglevel=error "$parser") >"$work/npm.log" 2>&1
fi
check "the parser is installed from the npm registry; npm says: $(head -n 4 "$work/npm.log" 2>/dev/null)" \
    '[ -f "$work/node_modules/@actions/workflow-parser/package.json" ]'
validate() { node --no-warnings "$ROOT/tests/tools/workflow-check.mjs" "$work" "$1"; }
workflow=$ROOT/.github/workflows/ci.yml
validate "$workflow" >"$work/valid.log" 2>&1
status=$?
check "the workflow passes the parser: $(head -c 2000 "$work/valid.log")" '[ "$status" -eq 0 ]'

# Each copy: what is misspelt | the change (sed) | what the parser must say.
copies=(
    "a job's key" 's/^    runs-on: \(.*matrix.image.*\)$/    runs-onn: \1/' "Unexpected value 'runs-onn'"
    "a permission" 's/^      attestations: write$/      attestationz: write/' "Unexpected value 'attestationz'"
)
for ((i = 0; i < ${#copies[@]}; i += 3)); do
    sed "${copies[i + 1]}" "$workflow" >"$work/broken.yml"
    check "a copy with a misspelt ${copies[i]} differs from it" '! cmp -s "$workflow" "$work/broken.yml"'
    said=$(validate "$work/broken.yml" 2>&1)
    status=$?
    check "the parser refuses the copy with a misspelt ${copies[i]}: status $status, [$said]" \
        '[ "$status" -ne 0 ] && grep -qF "${copies[i + 2]}" <<<"$said"'
done
verdict workflow
