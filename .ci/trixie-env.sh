#!/bin/bash
# trixie-env.sh -- a Debian 13 (trixie) root with Tcl 9.0 for building and
# testing the package, made once with debootstrap and reused.
#
# Usage:
#   trixie-env.sh [--root DIR] create
#	Makes the root when it is missing or incomplete; reuses a complete
#	one, installing only what it lacks from the package list below.
#   trixie-env.sh [--root DIR] [--src DIR] run [--] COMMAND [ARG...]
#	Creates the root when needed, then runs COMMAND inside it as root,
#	with the source tree (default: the checkout holding this script)
#	bind-mounted at its own path and as the current directory, /proc
#	and /dev mounted and an empty tmpfs on /tmp. The mounts are made in
#	a private mount namespace where unshare(1) allows it, and are taken
#	down on every exit either way (SEQDELTA_TRIXIE_NO_UNSHARE=1 mounts
#	in the host's namespace). INT, TERM and HUP are passed on to
#	COMMAND, and the mounts go once it has ended. Exits with COMMAND's
#	status.
#   trixie-env.sh [--root DIR] [--src DIR] shell
#	An interactive bash inside the root, mounted as for run.
#   trixie-env.sh [--root DIR] status | path | remove
#	Tells what is there, prints the root's directory, or removes it.
#
# Settings (environment):
#   SEQDELTA_TRIXIE_ROOT    the root's directory (also --root);
#			    default /var/cache/seqdelta/trixie-root
#   SEQDELTA_TRIXIE_MIRROR  the Debian mirror; default: the first main
#			    archive named in the host's apt sources, else
#			    http://deb.debian.org/debian
#   SEQDELTA_TRIXIE_EXTRA   more packages to install in the root (for
#			    instance "valgrind" or "clang libclang-rt-19-dev")
#   SEQDELTA_TRIXIE_BIND    directories, separated by colons, that a run
#			    also sees at their own paths, read-only (the
#			    real file pairs beside the checkout, say)
#
# The root holds the tools of a Tcl 9 build and test run: the Tcl 9.0
# headers, stub library and tclsh (tclsh9.0; there is no plain tclsh),
# Tcl's Thread package, g++, CMake and make, GoogleTest, patch,
# pkg-config, valgrind, python3 for the one test that makes a Unix
# socket, Tcl 8.6's tclsh (tclsh8.6), which loads a build for Tcl 8.6
# installed beside one for Tcl 9, and git, which the tool's tests compare
# with. Documentation, manual pages and translations are not installed. A root counts as complete once the stamp file
# .seqdelta-trixie-complete is written at its top; an attempt that was
# interrupted leaves DIR.partial behind, which the next create removes.
#
# Runs as root on a Debian host (debootstrap is installed with apt-get
# when it is missing). Each phase prints how long it took.
set -euo pipefail

suite=trixie
packages=(tcl9.0-dev tcl9.0-thread g++ make cmake libgtest-dev patch
    pkgconf python3-minimal valgrind tcl8.6 git)
stamp_name=.seqdelta-trixie-complete
fallback_mirror=http://deb.debian.org/debian

prog=trixie-env.sh
root=${SEQDELTA_TRIXIE_ROOT:-/var/cache/seqdelta/trixie-root}
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)

say() { echo "$prog: $*" >&2; }
die() { say "$*"; exit 1; }

# phase NAME COMMAND...: runs COMMAND and prints the seconds it took.
phase() {
    local name=$1 start end
    shift
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    say "$name: $(( (end - start) / 1000000000 )).$(( (end - start) / 100000000 % 10 )) s"
}

have_pkg() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The first archive of the host's apt sources that serves a release
# itself (a suite without a -security, -updates or -backports part), in
# the deb822 .sources files or the one-line sources.list format.
host_mirror() {
    local files=()
    shopt -s nullglob
    files=(/etc/apt/sources.list.d/*.sources)
    shopt -u nullglob
    local uri=""
    if [ ${#files[@]} -gt 0 ]; then
	uri=$(awk '
	    function flush() {
		if (types ~ /(^| )deb( |$)/ && suites ~ /(^| )[a-z]+( |$)/ \
		    && enabled !~ /^[Nn]o/ && uris != "" && found == "") {
		    split(uris, u, " "); found = u[1]
		}
		types = ""; suites = ""; uris = ""; enabled = ""
	    }
	    FNR == 1 { flush() }
	    /^[ \t]*#/ { next }
	    /^[ \t]*$/ { flush(); next }
	    { line = $0; sub(/^[^:]*:[ \t]*/, "", line) }
	    tolower($1) == "types:" { types = line }
	    tolower($1) == "suites:" { suites = line }
	    tolower($1) == "uris:" { uris = line }
	    tolower($1) == "enabled:" { enabled = line }
	    END { flush(); print found }' "${files[@]}" 2>/dev/null) || uri=""
    fi
    if [ -z "$uri" ] && [ -r /etc/apt/sources.list ]; then
	uri=$(awk '
	    $1 == "deb" {
		i = 2
		if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
		if ($(i + 1) ~ /^[a-z]+$/) { print $i; exit }
	    }' /etc/apt/sources.list)
    fi
    echo "${uri:-$fallback_mirror}"
}

# Everything mounted at or below a directory, deepest first.
mounts_below() {
    local dir=$1
    awk -v dir="$dir" '
	{ p = $5; gsub(/\\040/, " ", p) }
	p == dir || index(p, dir "/") == 1 { print p }' /proc/self/mountinfo \
	| sort -r
}

unmount_below() {
    local dir=$1 m
    for m in $(mounts_below "$dir"); do
	umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
}

# Removes a root, never while anything is mounted inside it (a bound
# source tree would go with it).
remove_tree() {
    local dir=$1
    [ -e "$dir" ] || return 0
    unmount_below "$dir"
    if [ -n "$(mounts_below "$dir")" ]; then
	die "still mounted below $dir, not removing it: $(mounts_below "$dir" | tr '\n' ' ')"
    fi
    rm -rf --one-file-system "$dir"
}

# mount_into ROOT SRC: /proc and /dev inside ROOT; for a run (SRC not
# empty) also an empty /tmp, so that nothing a run leaves there reaches
# the next one, the source tree at its own path, and the directories of
# SEQDELTA_TRIXIE_BIND.
mount_into() {
    local r=$1 s=$2
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    mount --make-rslave "$r/dev" 2>/dev/null || true
    if [ -n "$s" ]; then
	mount -t tmpfs -o mode=1777 tmpfs "$r/tmp"
	mkdir -p "$r$s"
	mount --bind "$s" "$r$s"
	local d dirs=()
	IFS=: read -r -a dirs <<< "${SEQDELTA_TRIXIE_BIND:-}"
	for d in "${dirs[@]}"; do
	    [ -d "$d" ] || continue
	    d=$(realpath "$d")
	    mkdir -p "$r$d"
	    mount --bind "$d" "$r$d"
	    mount -o remount,bind,ro "$r$d" 2>/dev/null || true
	done
    fi
}

# What a command inside the root starts from: a clean environment.
root_env=(/usr/bin/env -i
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    HOME=/root LANG="${LANG:-C.UTF-8}" DEBIAN_FRONTEND=noninteractive)

in_root() {
    local r=$1
    shift
    chroot "$r" "${root_env[@]}" "$@"
}

# Runs "apt-get install" for the packages the root lacks, with /proc and
# /dev mounted and taken down again. Leaves no package lists or archives.
install_into() {
    local r=$1
    shift
    cp /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
    (
	trap 'unmount_below "$r"' EXIT
	mount_into "$r" ""
	in_root "$r" apt-get update -qq
	in_root "$r" apt-get install -y -qq --no-install-recommends "$@" \
	    >/dev/null
	in_root "$r" apt-get clean
    )
    rm -rf "$r"/var/lib/apt/lists/*
}

# Settings written before any package beyond the base system goes in.
configure_root() {
    local r=$1 mirror=$2
    echo "deb $mirror $suite main" > "$r/etc/apt/sources.list"
    cat > "$r/etc/apt/apt.conf.d/90seqdelta" <<'EOF'
APT::Install-Recommends "false";
APT::Install-Suggests "false";
Acquire::Languages "none";
EOF
    cat > "$r/etc/dpkg/dpkg.cfg.d/90seqdelta-nodoc" <<'EOF'
path-exclude /usr/share/doc/*
path-include /usr/share/doc/*/copyright
path-exclude /usr/share/man/*
path-exclude /usr/share/info/*
path-exclude /usr/share/locale/*
path-include /usr/share/locale/locale.alias
EOF
    printf '#!/bin/sh\nexit 101\n' > "$r/usr/sbin/policy-rc.d"
    chmod 755 "$r/usr/sbin/policy-rc.d"
}

missing_packages() {
    local r=$1 p
    shift
    for p in "$@"; do
	in_root "$r" dpkg-query -W -f='${Status}' "$p" 2>/dev/null \
	    | grep -q "install ok installed" || echo "$p"
    done
}

ensure_debootstrap() {
    have_pkg debootstrap && return 0
    say "installing debootstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
}

run_debootstrap() {
    debootstrap --variant=minbase --components=main "$suite" "$1" "$2" \
	> "$root.debootstrap.log" 2>&1 \
	|| { tail -n 30 "$root.debootstrap.log" >&2;
	     die "debootstrap failed (log: $root.debootstrap.log)"; }
}

build_root() {
    local partial="$root.partial" mirror
    mirror=${SEQDELTA_TRIXIE_MIRROR:-$(host_mirror)}
    say "making a Debian $suite root in $root from $mirror"
    remove_tree "$partial"
    remove_tree "$root"
    mkdir -p "$(dirname "$root")"
    phase "debootstrap" run_debootstrap "$partial" "$mirror"
    configure_root "$partial" "$mirror"
    phase "apt-get install ${all_packages[*]}" \
	install_into "$partial" "${all_packages[@]}"
    rm -f "$root.debootstrap.log"
    printf '%s\n' "${all_packages[@]}" > "$partial/$stamp_name"
    mv "$partial" "$root"
}

cmd_create() {
    local start end missing=() extra=()
    start=$(date +%s%N)
    [ "$(id -u)" = 0 ] || die "must run as root"
    read -r -a extra <<< "${SEQDELTA_TRIXIE_EXTRA:-}"
    all_packages=("${packages[@]}" "${extra[@]}")
    mkdir -p "$(dirname "$root")"
    # One create at a time for a root; a second waits for the first.
    exec 9> "$root.lock"
    flock 9
    if [ -f "$root/$stamp_name" ]; then
	mapfile -t missing < <(missing_packages "$root" "${all_packages[@]}")
	if [ ${#missing[@]} -gt 0 ]; then
	    phase "apt-get install ${missing[*]}" \
		install_into "$root" "${missing[@]}"
	    printf '%s\n' "${all_packages[@]}" > "$root/$stamp_name"
	fi
	say "reusing $root"
    else
	ensure_debootstrap
	build_root
    fi
    exec 9>&-
    end=$(date +%s%N)
    say "create: $(( (end - start) / 1000000000 )).$(( (end - start) / 100000000 % 10 )) s"
}

# forward COMMAND...: runs COMMAND with the script's standard input,
# passing INT, TERM and HUP on to it, and returns its status once it has
# ended, so that the caller's cleanup runs after it and not beside it.
forward() {
    local pid status=0
    "$@" <&0 &
    pid=$!
    trap 'kill -INT $pid 2>/dev/null || true' INT
    trap 'kill -TERM $pid 2>/dev/null || true' TERM HUP
    while kill -0 "$pid" 2>/dev/null; do
	wait "$pid" 2>/dev/null || true
    done
    wait "$pid" 2>/dev/null || status=$?
    trap - INT TERM HUP
    return $status
}

# The part of run that mounts, in the namespace it was given. Without a
# namespace of its own, a run takes down what another run of the same
# root has mounted: such runs must not overlap.
run_inner() {
    local status=0 keep=() v
    trap 'unmount_below "$root"' EXIT
    # Mounts left by a run that was killed outright.
    unmount_below "$root"
    mount_into "$root" "$src"
    for v in $(compgen -e); do
	case $v in
	CI|TERM|SEQDELTA_*|ASAN_OPTIONS|UBSAN_OPTIONS|LSAN_OPTIONS|CTEST_*) \
	    keep+=("$v=${!v}") ;;
	esac
    done
    forward chroot "$root" "${root_env[@]}" "${keep[@]}" /bin/sh -c \
	'cd "$1" && shift && exec "$@"' sh "$src" "$@" || status=$?
    return $status
}

cmd_run() {
    [ $# -gt 0 ] || die "run: no command given"
    cmd_create
    [ -d "$src" ] || die "no source tree at $src"
    local start end status=0
    start=$(date +%s%N)
    local ns=()
    if [ -z "${SEQDELTA_TRIXIE_NO_UNSHARE:-}" ] \
	&& unshare --mount --propagation private true 2>/dev/null; then
	ns=(unshare --mount --propagation private)
    fi
    forward "${ns[@]}" "$BASH" "${BASH_SOURCE[0]}" --root "$root" \
	--src "$src" __run-inner "$@" || status=$?
    end=$(date +%s%N)
    say "run: $(( (end - start) / 1000000000 )).$(( (end - start) / 100000000 % 10 )) s, exit $status"
    return $status
}

cmd_status() {
    echo "root: $root"
    if [ -f "$root/$stamp_name" ]; then
	echo "complete: yes"
	echo "size: $(du -sh --one-file-system "$root" | cut -f1)"
	echo "packages: $(tr '\n' ' ' < "$root/$stamp_name")"
	in_root "$root" dpkg-query -W tcl9.0 tcl9.0-dev tcl9.0-thread g++ cmake \
	    libgtest-dev 2>/dev/null | sed 's/^/  /'
    elif [ -e "$root.partial" ]; then
	echo "complete: no (an interrupted attempt left $root.partial)"
    else
	echo "complete: no (missing)"
    fi
}

while [ $# -gt 0 ]; do
    case $1 in
    --root) root=$2; shift 2 ;;
    --root=*) root=${1#--root=}; shift ;;
    --src) src=$2; shift 2 ;;
    --src=*) src=${1#--src=}; shift ;;
    *) break ;;
    esac
done
root=$(realpath -m "$root")
src=$(realpath -m "$src")
case $root in
/|/usr|/usr/*|/etc|/etc/*|/bin|/lib|/sbin|/proc*|/dev*|/sys*)
    die "refusing root directory $root" ;;
esac

action=${1:-}
[ $# -gt 0 ] && shift
case $action in
create) cmd_create ;;
run)
    [ "${1:-}" = -- ] && shift
    cmd_run "$@" ;;
shell) cmd_run bash -i ;;
__run-inner) run_inner "$@" ;;
status) cmd_status ;;
path) echo "$root" ;;
remove)
    exec 9> "$root.lock"
    flock 9
    remove_tree "$root.partial"
    remove_tree "$root"
    rm -f "$root.debootstrap.log" ;;
*)
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2 ;;
esac
