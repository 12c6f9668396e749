#!/bin/sh
# valgrind.sh BUILD_DIR ?TEST_FILE ...? --
#	Runs the tcltest files, each in its own tclsh under valgrind's
#	memcheck, against the package built in BUILD_DIR, which must be a
#	build with SEQDELTA_SYSTEM_ALLOC=ON and no sanitizers, so that the
#	package's own blocks come from the C library where memcheck sees
#	them. Fails when a test fails, when memcheck reports an error, or when
#	a block is definitely or indirectly lost. Blocks that Tcl itself keeps
#	until the process ends are "possibly lost" or "still reachable" and
#	do not count.
#
#	Programs that the tests start (the seqdelta tool, diff, python3) are
#	not run under valgrind: the tool is a native program whose memory,
#	the engine core's included, the sanitizer build checks.
#
#	Without TEST_FILE arguments every tests/*.test is run, two files at a
#	time (VALGRIND_JOBS to change it). SEQDELTA_TCLSH names the tclsh of
#	the Tcl the build is for (default: tclsh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)

# valgrind.sh --one BUILD_DIR FILE: one test file, run by the pool below.
# Leaves NAME.valgrind, NAME.out and NAME.status (the exit code of
# valgrind) in the log directory.
if [ "${1:-}" = --one ]; then
    build=$2
    name=$(basename "$3" .test)
    logs="$build/valgrind"
    start=$(date +%s)
    set +e
    SEQDELTA_BUILD_DIR="$build" SEQDELTA_VALGRIND=1 valgrind -q \
	--leak-check=full --show-leak-kinds=definite,indirect \
	--errors-for-leak-kinds=definite,indirect --error-exitcode=99 \
	--num-callers=30 --log-file="$logs/$name.valgrind" \
	"${SEQDELTA_TCLSH:-tclsh}" "$3" -outfile "$logs/$name.out" \
	>/dev/null 2>&1
    echo $? > "$logs/$name.status"
    echo "$name: $(($(date +%s) - start)) s"
    exit 0
fi

build=$(cd "$1" && pwd)
shift
if [ $# -eq 0 ]; then
    # The slowest first, so that the others run beside them.
    set -- "$here/hostile.test" "$here/threads.test" $(ls "$here"/*.test \
	| grep -v -e /hostile.test -e /threads.test)
fi
logs="$build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"
printf '%s\n' "$@" | xargs -n 1 -P "${VALGRIND_JOBS:-2}" \
    sh "$here/valgrind.sh" --one "$build"

status=0
for file in "$@"; do
    name=$(basename "$file" .test)
    code=$(cat "$logs/$name.status")
    summary=$(grep -h 'Total' "$logs/$name.out" 2>/dev/null || true)
    case $summary in
    *"Failed	0"*) ;;
    *)
	echo "$name: tests failed or did not finish: ${summary:-no summary}"
	status=1 ;;
    esac
    if [ "$code" = 99 ] || [ -s "$logs/$name.valgrind" ]; then
	echo "$name: memcheck reports errors (exit $code):"
	cat "$logs/$name.valgrind"
	status=1
    elif [ "$code" != 0 ]; then
	echo "$name: tclsh exited with $code"
	status=1
    fi
done
[ $status -eq 0 ] && echo "valgrind: no errors, nothing definitely or indirectly lost"
exit $status
