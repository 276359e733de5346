# Sourced by the shell checks of tests/: counting checks and the verdict.
passed=0 failed=0
# check DESCRIPTION COMMAND: runs COMMAND (eval, in a subshell: an exit in it
# ends only the check); a failure prints DESCRIPTION.
check() {
    if (eval "$2"); then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1"; fi
}
# Prints "NAME: N passed, N failed"; succeeds when something passed and nothing failed.
verdict() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}
