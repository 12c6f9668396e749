#!/bin/sh
# check_install.sh BUILD_DIR... --
#	Installs the builds in the given directories (one for Tcl 8.6 and one
#	for Tcl 9, say) into one scratch tree with DESTDIR, as a user's
#	"cmake --install" would, and checks that the tclsh of each build,
#	looking in the package directory the build chose, finds the package
#	there and loads its own library: "package require SeqDelta" gives the
#	version and a command works. Fails when the builds put their pkgIndex.tcl
#	in different directories.
#
#	The tclsh of a build is the TCL_TCLSH of its cache or, where that is
#	missing or of another version on this machine (a build made on
#	another system), the tclsh of the same version on the PATH.
set -eu
[ $# -gt 0 ] || { echo "usage: check_install.sh BUILD_DIR..." >&2; exit 2; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
status=0
dirs=""

for build in "$@"; do
    version=$(sed -n 's/^SEQDELTA_TCL_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
    tclsh=$(sed -n 's/^TCL_TCLSH:FILEPATH=//p' "$build/CMakeCache.txt")
    if ! [ -x "$tclsh" ] || ! echo 'puts [info tclversion]' | "$tclsh" \
	    2>/dev/null | grep -qx "$version"; then
	tclsh=$(command -v "tclsh$version" || true)
    fi
    if [ -z "$tclsh" ]; then
	echo "$build: no tclsh$version here to check it with"
	status=1
	continue
    fi
    DESTDIR=$root cmake --install "$build" >/dev/null
    pkgdir=$(sed -n 's/^SEQDELTA_TCL_PKG_DIR:PATH=//p' "$build/CMakeCache.txt")
    dirs="$dirs $tclsh=$pkgdir"
done

# All the libraries and one index in one package directory.
echo "installed: $(cd "$root" && find . -name '*.so' -o -name pkgIndex.tcl | sort | tr '\n' ' ')"
if [ "$(cd "$root" && find . -name pkgIndex.tcl | wc -l)" -ne 1 ]; then
    echo "the builds install their pkgIndex.tcl in different directories"
    status=1
fi

for entry in $dirs; do
    tclsh=${entry%%=*}
    pkgdir=${entry#*=}
    got=$("$tclsh" <<EOF 2>&1
set auto_path [linsert \$auto_path 0 [list $root$pkgdir]]
set version [package require SeqDelta]
set lib [lindex [lsearch -inline -index 1 [info loaded {}] Seqdelta] 0]
puts "\$version [file tail \$lib] [SeqDelta::diffLists {a b c} {a x c}]"
EOF
    ) || true
    echo "$tclsh: $got"
    case $got in
    "0.3 lib"*"seqdelta0.3.so {1 1 1 1}") ;;
    *) status=1 ;;
    esac
done
exit $status
