# Sourced by tools/setup.sh and tools/qemu-i386.sh: installs Debian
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

# The files on which apt and dpkg take their locks (fcntl write locks), where
# apt's configuration puts them: dpkg's two, the lists', the archives'.
# Fails where apt-config does not name them.
package_locks() {
    local lists="" archives="" status="" config
    config=$(apt-config shell lists Dir::State::lists/d archives Dir::Cache::archives/d status Dir::State::status/f) || return 1
    eval "$config"
    [ -n "$lists" ] && [ -n "$archives" ] && [ -n "$status" ] || return 1
    printf '%s\n' "${status%/*}/lock-frontend" "${status%/*}/lock" "${lists%/}/lock" "${archives%/}/lock"
}

# "FILE, held by process PID (NAME)" for the first of the files given that
# another process holds a lock on, as the kernel answers F_GETLK for a write
# lock on the whole file, whatever the file system and in a chroot too;
# "FILE, which cannot be looked at (WHY)" for the first that cannot be
# asked, which counts as held; nothing when none is held. The file is
# opened for reading, as root (through sudo when not root: dpkg's locks
# are readable by root alone), and no lock is taken. The struct flock
# packed is x86-64's.
held_package_lock() {
    as_root perl -e '
        use Fcntl;
        for my $file (@ARGV) {
            my $handle;
            if (!sysopen($handle, $file, O_RDONLY)) {
                next if $!{ENOENT};
                print "$file, which cannot be looked at ($!)\n";
                exit;
            }
            my $lock = pack("s s x4 q q l x4", F_WRLCK, 0, 0, 0, 0);
            fcntl($handle, F_GETLK, $lock) or do { print "$file, which cannot be looked at (F_GETLK: $!)\n"; exit };
            my ($type, $pid) = (unpack("s s x4 q q l x4", $lock))[0, 4];
            next if $type == F_UNLCK;
            my $name = "name unknown";
            if ($pid > 0 && open(my $comm, "<", "/proc/$pid/comm")) {
                chomp($name = <$comm> // $name);
            }
            print "$file, held by process ", ($pid > 0 ? $pid : "unknown"), " ($name)\n";
            exit;
        }' "$@"
}

# The install step's one bound for all of its waits, in seconds
# (ZAPUSK_PACKAGE_WAIT); fails, saying so, on one that is no number.
package_bound() {
    local bound=${ZAPUSK_PACKAGE_WAIT:-600}
    if ! [[ $bound =~ ^[0-9]{1,6}$ ]]; then
        echo "error: ZAPUSK_PACKAGE_WAIT takes a number of seconds, not [$bound]" >&2
        return 1
    fi
    echo "$bound"
}

# The install step's deadline, in seconds since the epoch, and its bound:
# set by the first call of install_packages that has something to install,
# and kept by every later one in this shell and its subshells, so that all
# their waits together stay within the one bound.
PACKAGE_DEADLINE=${PACKAGE_DEADLINE:-} PACKAGE_BOUND=${PACKAGE_BOUND:-}

# The seconds left until the step's PACKAGE_DEADLINE.
package_wait_left() {
    echo $((PACKAGE_DEADLINE > EPOCHSECONDS ? PACKAGE_DEADLINE - EPOCHSECONDS : 0))
}

# Waits until no other process holds the package manager, saying once what
# it waits for; once the step's bound has passed, fails saying so. Where the
# locks cannot be looked at at all (apt-config naming none, perl or sudo
# failing), fails at once, saying so: that is never taken for free.
wait_for_package_manager() {
    local left held told="" found
    local -a locks
    if ! found=$(package_locks); then
        echo "error: whether another process holds the package manager cannot be told: apt-config names no lock files; nothing was installed" >&2
        return 1
    fi
    mapfile -t locks <<<"$found"
    while :; do
        if ! held=$(held_package_lock "${locks[@]}"); then
            echo "error: whether another process holds the package manager cannot be told: its lock check (perl, as root) failed, saying why above; nothing was installed" >&2
            return 1
        fi
        [ -n "$held" ] || return 0
        left=$(package_wait_left)
        if [ "$left" -eq 0 ]; then
            echo "error: the package manager is still busy after $PACKAGE_BOUND s: $held; nothing was installed (ZAPUSK_PACKAGE_WAIT sets the wait)" >&2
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
# take a lock in between (apt's daily timer, say), apt waits for dpkg's locks
# itself, for what is left of the bound (DPkg::Lock::Timeout), but takes
# the lists lock (update) and the archives lock (install) without waiting,
# and fails: apt-get is then started again, after the wait, while a lock is
# held and time is left. A failure is said after apt's own last lines.
apt_get() {
    local status left locks
    mapfile -t locks < <(package_locks)
    while :; do
        wait_for_package_manager || return 1
        left=$(package_wait_left)
        status=0
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout="$left" "$@" || status=$?
        [ "$status" -ne 0 ] && [ "$(package_wait_left)" -gt 0 ] &&
            [ -n "$(held_package_lock "${locks[@]}")" ] || break
        echo "== apt-get $1 met the package manager busy: it starts again once that is free"
    done
    [ "$status" -eq 0 ] || echo "error: apt-get $1 failed with status $status; apt's messages are above" >&2
    return "$status"
}

install_packages() {
    local missing=() package
    for package in "$@"; do
        # Installed, not merely known: a package removed but not purged has
        # its configuration left, and dpkg -s still knows it.
        [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "== installing: ${missing[*]}"
    if [ -z "$PACKAGE_DEADLINE" ]; then
        PACKAGE_BOUND=$(package_bound) || return 1
        PACKAGE_DEADLINE=$((EPOCHSECONDS + PACKAGE_BOUND))
    fi
    # Wine's 32-bit half is an i386 package.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        wait_for_package_manager || return 1
        as_root dpkg --add-architecture i386
    fi
    apt_get update && apt_get install -y --no-install-recommends "${missing[@]}"
}

# apt's sources for this machine's release, as apt itself reads them
# (apt-get indextargets, without the release files: also before any apt-get
# update): deb entries in apt's order, those that apt leaves out (Enabled:
# no) left out, that name the release's codename (bookworm) or a suite
# (stable, oldstable) whose Release file, as apt holds it, gives that
# codename. One line each, tab-separated: "URI ENTRY ORIGIN", ENTRY the file
# and entry apt names (FILE:N, N a line of a one-line file, a stanza of a
# deb822 one), ORIGIN that of the Release file that apt holds for it, or
# nothing. Where none is found and some name a suite whose Release file apt
# does not hold (no apt-get update since), says so on standard error.
release_sources() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || return 0
    apt-get indextargets --no-release-info --format $'$(TARGET_OF)\t$(RELEASE)\t$(REPO_URI)\t$(SOURCESENTRY)' 2>/dev/null |
        awk -F '\t' -v release="$codename" '
            # First the Release files that apt holds: URI, suite, codename, origin.
            part == 1 { key = $1 "\t" $2; held[key] = 1; named[key] = $3; origin[key] = $4; next }
            $1 != "deb" { next }
            { key = $3 "\t" $2 }
            $2 == release || named[key] == release { if (!seen[$3]++) { print $3 "\t" $4 "\t" origin[key]; found++ } next }
            !held[key] && !(key in unknown) { unknown[key] = 1; suites = suites " " $2 }
            END {
                if (!found && suites != "")
                    print "note: apt holds no Release file for the suites that its sources name (" substr(suites, 2) "): which release they are, apt tells once apt-get update has run" >"/dev/stderr"
            }' part=1 <(apt-get indextargets --format $'$(REPO_URI)\t$(RELEASE)\t$(CODENAME)\t$(ORIGIN)' 2>/dev/null) part=2 -
}

# The keyring that the sources entry FILE:N (as apt names it) is signed with,
# and whether it is marked trusted: "KEYRING TRUSTED", tab-separated,
# KEYRING the first file that its Signed-By option names, or - (none, a
# fingerprint or a key written in place); TRUSTED yes or -. apt reads the
# entry; this reads only those two options of it.
source_options() {
    perl -e '
        my ($file, $n) = $ARGV[0] =~ /^(.*):(\d+)$/ or exit 1;
        open(my $in, "<", $file) or exit 1;
        my ($signed, $trusted) = ("", "");
        if ($file =~ /\.sources$/) {
            # Stanzas between blank lines; comment lines are no part of them,
            # and a stanza of comments alone is no entry.
            my ($count, @fields, $key) = (0);
            local $/ = "";
            while (my $stanza = <$in>) {
                my @lines = grep { !/^#/ && /\S/ } split /\n/, $stanza;
                next unless @lines;
                next if ++$count != $n;
                my %value;
                for (@lines) {
                    if (/^\s/) { $value{$key} .= " $_" if defined $key }
                    elsif (/^([^:\s]+):(.*)$/) { $key = lc $1; $value{$key} = $2 }
                }
                ($signed, $trusted) = ($value{"signed-by"} // "", $value{"trusted"} // "");
                last;
            }
        } else {
            # deb [option=value ...] URI suite components
            while (<$in>) {
                next if $. != $n;
                if (/^\s*deb\s+\[([^\]]*)\]/) {
                    for (split " ", $1) {
                        $signed = $1 if /^signed-by=(.*)$/i;
                        $trusted = $1 if /^trusted=(.*)$/i;
                    }
                }
                last;
            }
        }
        my ($keyring) = grep { m{^/} } split /[\s,]+/, $signed;
        print $keyring // "-", "\t", (lc($trusted) =~ /^\s*yes\s*$/ ? "yes" : "-"), "\n";
    ' "$1"
}

# Debian's own archive among apt's sources for this machine's release, as
# release_sources gives them, whatever other vendors' sources are listed and
# in whatever order: "URI KEYRING TRUSTED", tab-separated, as
# source_options gives the last two; nothing when there is none. Of the
# sources whose URI can be fetched from without apt (http, https, file) or
# names a mirror list file (mirror+file), the first of them all whose
# Release file, as apt holds it, comes from Debian (Origin: Debian); where
# none does (apt-get update has not run), the first signed with Debian's
# archive keyring (Debian 12 names it debian-archive-keyring.gpg, Debian 13
# debian-archive-keyring.pgp); failing both, the first that shows neither
# another origin nor another keyring (debootstrap checks what it fetches
# against Debian's keyring anyway).
debian_archive() {
    local uri entry options origin pass candidate keyring trusted
    local -a sources=()
    while IFS=$'\t' read -r uri entry origin; do
        case $uri in http://* | https://* | file:/* | mirror+file:/*) ;; *) continue ;; esac
        options=$(source_options "$entry") || options=$'-\t-'
        sources+=("$uri"$'\t'"$options"$'\t'"$origin")
    done < <(release_sources)
    for pass in origin keyring neither; do
        for candidate in "${sources[@]}"; do
            IFS=$'\t' read -r uri keyring trusted origin <<<"$candidate"
            case $pass in
            origin) [ "$origin" = Debian ] ;;
            keyring) [ -z "$origin" ] && [[ ${keyring##*/} =~ ^debian-archive-keyring\.(gpg|pgp)$ ]] ;;
            neither) [ -z "$origin" ] && [ "$keyring" = - ] ;;
            esac || continue
            printf '%s\t%s\t%s\n' "$uri" "$keyring" "$trusted"
            return
        done
    done
}
