#!/usr/bin/env bash
# The install step (tools/packages.sh) while another process holds the
# package manager, as apt does: a write lock on dpkg's front-end lock file,
# held by another process. The step says once that it waits and for what,
# goes on once the lock is let go, and installs (a package of the test's
# own, purged at the end); held past the bound, it fails saying so and
# leaves the lock as it was. Needs root: skipped otherwise (status 77).
# Usage: packages.sh WORK_DIR
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../checks.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: holding the package manager's lock and installing a package need root"
    exit 77
fi
# One run at a time on a machine: another test command's run of this test
# installs and purges the same package.
exec 9>/run/lock/zapusk-test-package.lock
flock 9
work=$1/tools-packages
rm -rf "$work"
mkdir -p "$work/package/DEBIAN"
package=zapusk-test-package
lock=/var/lib/dpkg/lock-frontend
cat >"$work/package/DEBIAN/control" <<CONTROL
Package: $package
Version: 1.0
Architecture: all
Maintainer: ZAPUSK tests <tests@example.org>
Description: installed and purged by ZAPUSK's tests
CONTROL
dpkg-deb --root-owner-group --build "$work/package" "$work/$package.deb" >/dev/null
holder=""
finish() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null
    dpkg --purge "$package" >/dev/null 2>&1
}
trap finish EXIT

# Takes the lock from a process of its own, as apt holds it, and keeps it
# until let_go; the lock is taken once the file "held" is there.
hold() {
    rm -f "$work/held" "$work/release"
    python3 -c 'import fcntl, os, sys, time
f = open(sys.argv[1], "w")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
while not os.path.exists(sys.argv[3]):
    time.sleep(0.1)' "$lock" "$work/held" "$work/release" 9>&- &
    holder=$!
    for _ in $(seq 1 100); do
        [ -f "$work/held" ] && return
        sleep 0.1
    done
    echo "FAIL: the lock could not be taken for the test"
    exit 1
}
let_go() {
    touch "$work/release"
    wait "$holder" 2>/dev/null
    holder=""
}
install() { # BOUND LOG
    ZAPUSK_PACKAGE_WAIT=$1 bash -c 'source "$1/tools/packages.sh" && install_packages "$2"' run "$ROOT" \
        "$work/$package.deb" >"$2" 2>&1 </dev/null 9>&-
}
installed() { [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ]; }

# Let go a little after the step says that it waits, so that it has looked
# more than once (or after a minute, if it never says so): the step waits,
# then installs.
hold
install 300 "$work/wait.log" &
installer=$!
for _ in $(seq 1 600); do
    grep -q "^== waiting for the package manager" "$work/wait.log" 2>/dev/null && break
    sleep 0.1
done
sleep 2
held_by=$holder
let_go
wait "$installer"
status=$?
check "with the lock let go while it waits, the install step succeeds: status $status" \
    '[ "$status" -eq 0 ] || { tail -n 10 "$work/wait.log"; false; }'
check "it has installed the package" installed
waits=$(grep -c "^== waiting for the package manager" "$work/wait.log")
check "it said once that it waits, and for what: [$(grep "waiting" "$work/wait.log")]" \
    '[ "$waits" -eq 1 ] && grep -q "waiting for the package manager, 300 s at most: $lock, held by process $held_by (python3)" "$work/wait.log"'
dpkg --purge "$package" >/dev/null 2>&1

# Held past the bound: the step fails, saying so, and the lock stays held.
hold
install 2 "$work/bound.log"
status=$?
check "held past a bound of 2 s, the install step fails: status $status" '[ "$status" -ne 0 ]'
check "it says that the package manager is still busy: [$(tail -n 1 "$work/bound.log")]" \
    'grep -q "^error: the package manager is still busy after 2 s: $lock, held by process $holder" "$work/bound.log"'
check "it installed nothing" '! installed'
check "the lock is still held, by the same process" \
    'kill -0 "$holder" && [ -e "$lock" ] && source "$ROOT/tools/packages.sh" && held_package_lock "$lock" | grep -q "process $holder "'
verdict packages
