# Sourced by tools/setup.sh and tools/second-wine.sh: installs Debian
# packages, waiting for a package manager that another process holds (an
# unattended upgrade, right after a machine starts, say) rather than failing
# at once. No lock is ever removed or broken.
#
# install_packages PACKAGE...: installs those that are missing, if any.
# as_root COMMAND...: the command as root, through sudo when not root.
# ZAPUSK_PACKAGE_WAIT: the most seconds that the install step waits for the
# package manager, all its waits together (600 by default).

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The files on which apt and dpkg take their locks (fcntl write locks).
PACKAGE_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# The device of FILE as /proc/locks names it: major and minor number in hex.
# A lock is listed under the device of the file system's superblock, which
# is the device that stat gives on most file systems, but not on btrfs,
# whose subvolumes each show stat a device of their own: there it is the
# device of the mount that holds the file. Both are given, one per line;
# the second only where findmnt can name the mount (not in a chroot, whose
# own mount lies outside it).
lock_devices() {
    local dev
    dev=$(stat -L -c %d "$1")
    printf '%02x:%02x\n' $(((dev >> 8) & 0xfff | ((dev >> 32) & ~0xfff))) $(((dev & 0xff) | ((dev >> 12) & ~0xff)))
    findmnt -n -o MAJ:MIN -T "$1" 2>/dev/null | awk -F: 'NF == 2 { printf "%02x:%02x\n", $1, $2 }' || true
}

# "FILE, held by process PID (NAME)" for the first of the files given that
# another process holds a lock on, as /proc/locks shows them (the device,
# either of lock_devices, and the inode); nothing when none is held. Only
# reads: it takes no lock itself.
held_package_lock() {
    local file inode holder
    for file in "$@"; do
        [ -e "$file" ] || continue
        inode=$(stat -L -c %i "$file")
        holder=$(lock_devices "$file" | awk -v inode="$inode" '
            FILENAME != "/proc/locks" { devices[$0 ":" inode] = 1; next }
            $2 != "->" && $2 != "FLOCK" && ($6 in devices) { print $5; exit }' - /proc/locks 2>/dev/null)
        if [ -n "$holder" ]; then
            echo "$file, held by process $holder ($(cat "/proc/$holder/comm" 2>/dev/null || echo "name unknown"))"
            return
        fi
    done
}

# The install step's one bound for all of its waits, in seconds
# (ZAPUSK_PACKAGE_WAIT, 600 by default); fails, saying so, on one that is
# no number.
package_bound() {
    local bound=${ZAPUSK_PACKAGE_WAIT:-600}
    if ! [[ $bound =~ ^[0-9]{1,6}$ ]]; then
        echo "error: ZAPUSK_PACKAGE_WAIT takes a number of seconds, not [$bound]" >&2
        return 1
    fi
    echo "$bound"
}

# The seconds left until the step's PACKAGE_DEADLINE.
package_wait_left() {
    echo $((PACKAGE_DEADLINE > SECONDS ? PACKAGE_DEADLINE - SECONDS : 0))
}

# Waits until no other process holds the package manager, saying once what
# it waits for; once the step's bound has passed, fails saying so.
wait_for_package_manager() {
    local left held told=""
    while held=$(held_package_lock "${PACKAGE_LOCKS[@]}") && [ -n "$held" ]; do
        left=$(package_wait_left)
        if [ "$left" -eq 0 ]; then
            echo "error: the package manager is still busy after ${ZAPUSK_PACKAGE_WAIT:-600} s: $held; nothing was installed (ZAPUSK_PACKAGE_WAIT sets the wait)" >&2
            return 1
        fi
        if [ -z "$told" ]; then
            echo "== waiting for the package manager, $left s at most: $held"
            told=yes
        fi
        sleep 1
    done
}

# apt-get as root, once the package manager is free. Should another process
# take a lock in between (apt's daily timer, say), apt-get install waits for
# dpkg's locks itself, for what is left of the bound (DPkg::Lock::Timeout);
# but apt-get update takes the lists lock without waiting and fails: it is
# started again, after the wait, while a lock is held and time is left. A
# failure is said after apt's own last lines.
apt_get() {
    local status left
    while :; do
        wait_for_package_manager || return 1
        left=$(package_wait_left)
        status=0
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout="$left" "$@" || status=$?
        [ "$status" -ne 0 ] && [ "$1" = update ] && [ "$(package_wait_left)" -gt 0 ] &&
            [ -n "$(held_package_lock "${PACKAGE_LOCKS[@]}")" ] || break
        echo "== apt-get update met the package manager busy: it starts again once that is free"
    done
    [ "$status" -eq 0 ] || echo "error: apt-get $1 failed with status $status; apt's messages are above" >&2
    return "$status"
}

install_packages() {
    local missing=() package bound PACKAGE_DEADLINE
    for package in "$@"; do
        # Installed, not merely known: a package removed but not purged has
        # its configuration left, and dpkg -s still knows it.
        [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "== installing: ${missing[*]}"
    bound=$(package_bound) || return 1
    PACKAGE_DEADLINE=$((SECONDS + bound))
    # Wine's 32-bit half is an i386 package.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        wait_for_package_manager || return 1
        as_root dpkg --add-architecture i386
    fi
    apt_get update && apt_get install -y --no-install-recommends "${missing[@]}"
}

# apt's sources for this machine's release, one line each: "URL KEYRING
# TRUSTED", KEYRING the file that its Signed-By option names, or -; TRUSTED
# yes where the source is marked trusted, or -. deb822 (.sources) files
# first, then one-line (.list) ones, from where apt's configuration says.
release_sources() {
    local codename list parts sources
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || return 0
    eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
    {
        for sources in "$parts"/*.sources; do
            [ -f "$sources" ] || continue
            awk -v release="$codename" 'BEGIN { RS = "" }
                {
                    types = uris = suites = keyring = trusted = enabled = ""
                    n = split($0, lines, "\n")
                    for (i = 1; i <= n; i++) {
                        line = lines[i]
                        if (line ~ /^[ \t]*#/ || line !~ /^[A-Za-z-]+:/) continue
                        key = tolower(substr(line, 1, index(line, ":") - 1))
                        value = substr(line, index(line, ":") + 1)
                        gsub(/^[ \t]+|[ \t]+$/, "", value)
                        if (key == "types") types = value
                        else if (key == "uris") uris = value
                        else if (key == "suites") suites = value
                        else if (key == "signed-by") keyring = value
                        else if (key == "trusted") trusted = tolower(value)
                        else if (key == "enabled") enabled = tolower(value)
                    }
                    if (enabled == "no" || (" " types " ") !~ / deb / || (" " suites " ") !~ (" " release " ")) next
                    split(uris, uri, " ")
                    if (keyring !~ /^\//) keyring = "-"
                    print uri[1], keyring, (trusted == "yes" ? "yes" : "-")
                }' "$sources"
        done
        # deb [option=value ...] URL suite components
        cat "$list" "$parts"/*.list 2>/dev/null |
            awk -v release="$codename" '$1 == "deb" {
                keyring = "-"; trusted = "-"; i = 2
                if ($2 ~ /^\[/) {
                    for (; i <= NF; i++) {
                        option = $i; gsub(/[][]/, "", option)
                        if (option ~ /^signed-by=\//) keyring = substr(option, 11)
                        if (option == "trusted=yes") trusted = "yes"
                        if ($i ~ /\]$/) break
                    }
                    i++
                }
                if ($(i + 1) == release) print $i, keyring, trusted
            }'
    }
}

# Debian's own archive among apt's sources for this machine's release, as
# release_sources gives it, whatever other vendors' sources are listed and
# in whatever order: the first source whose Release file, as apt holds it,
# comes from Debian (Origin: Debian); where apt holds none (apt-get update
# has not run), the first signed with Debian's archive keyring; failing
# both, the first that shows neither another origin nor another keyring
# (debootstrap checks what it fetches against Debian's keyring anyway).
# Nothing when there is none.
debian_archive() {
    local codename origins url keyring trusted origin fallback=""
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    origins=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(ORIGIN)' 2>/dev/null | sort -u)
    while read -r url keyring trusted; do
        origin=$(awk -v uri="${url%/}/" -v release="$codename" \
            '$1 == uri && $2 == release { sub(/^[^ ]+ [^ ]+ /, ""); print; exit }' <<<"$origins")
        if [ "$origin" = Debian ] || { [ -z "$origin" ] && [ "${keyring##*/}" = debian-archive-keyring.gpg ]; }; then
            echo "$url $keyring $trusted"
            return
        fi
        [ -n "$origin" ] || [ "$keyring" != - ] || [ -n "$fallback" ] || fallback="$url $keyring $trusted"
    done < <(release_sources)
    [ -z "$fallback" ] || echo "$fallback"
}
