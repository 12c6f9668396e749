#!/bin/sh
# run-all.sh --
#	Builds the package twice, as released and with AddressSanitizer and
#	UndefinedBehaviorSanitizer, and runs every test suite in both. Then
#	builds the fuzz targets with clang++ and runs each for a bounded time
#	(ctest -L fuzz), and runs the tcltest files under valgrind's memcheck
#	in a build that takes the package's memory from the C library
#	(ctest -L valgrind). Either of the last two is skipped, with a note,
#	where clang++ or valgrind is missing; .ci/run installs both.
#
#	Warnings are errors in these builds (SEQDELTA_WERROR), never in a
#	user's own.
#
#	The builds are for the Tcl that CMake finds (see the README), or for
#	the one whose tclsh SEQDELTA_TCLSH names. SEQDELTA_BUILD (default
#	"build") names the build directories: NAME, NAME-asan, NAME-Release,
#	NAME-MinSizeRel, NAME-fuzz and NAME-valgrind, so that the builds for
#	two Tcl versions can share a source tree. The fuzz targets are built
#	for Tcl 8.6 only. SEQDELTA_PARTS chooses what runs after the release
#	build and its tests: any of asan, configs (the Release and MinSizeRel
#	builds), fuzz and valgrind; all of them by default.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4
build=${SEQDELTA_BUILD:-build}
parts=" ${SEQDELTA_PARTS:-asan configs fuzz valgrind} "
part() { case $parts in *" $1 "*) return 0 ;; esac; return 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSEQDELTA_WERROR=ON \
    ${SEQDELTA_TCLSH:+"-DTCL_TCLSH=$SEQDELTA_TCLSH"}
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
tcl_version=$(sed -n 's/^SEQDELTA_TCL_VERSION:INTERNAL=//p' \
    "$build/CMakeCache.txt")

if part asan; then
    cmake -S . -B "$build-asan" -DCMAKE_BUILD_TYPE=Debug \
	-DSEQDELTA_SANITIZE=ON -DSEQDELTA_WERROR=ON \
	${SEQDELTA_TCLSH:+"-DTCL_TCLSH=$SEQDELTA_TCLSH"}
    cmake --build "$build-asan" -j "$jobs"
    ctest --test-dir "$build-asan" --output-on-failure -j "$jobs"
fi

# The build types a user may pick, built (not run) with the compilers
# whose optimisers warn differently: -O3 with g++, -Os with clang++.
for config in "Release g++" "MinSizeRel clang++"; do
    set -- $config
    if part configs && command -v "$2" >/dev/null 2>&1; then
	cmake -S . -B "$build-$1" -DCMAKE_BUILD_TYPE="$1" \
	    -DCMAKE_CXX_COMPILER="$2" -DSEQDELTA_WERROR=ON \
	    ${SEQDELTA_TCLSH:+"-DTCL_TCLSH=$SEQDELTA_TCLSH"}
	cmake --build "$build-$1" -j "$jobs"
    fi
done

# Each fuzzer is one process on one core: two run at a time.
if ! part fuzz; then
    :
elif [ "${tcl_version%%.*}" != 8 ]; then
    echo "run-all.sh: the fuzz targets build for Tcl 8.6 only, not run" \
	"for Tcl $tcl_version" >&2
elif command -v clang++ >/dev/null 2>&1; then
    cmake -S . -B "$build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_CXX_COMPILER=clang++ -DSEQDELTA_FUZZ=ON -DSEQDELTA_WERROR=ON \
	-DSEQDELTA_FUZZ_SECONDS="${SEQDELTA_FUZZ_SECONDS:-45}" \
	${SEQDELTA_TCLSH:+"-DTCL_TCLSH=$SEQDELTA_TCLSH"}
    cmake --build "$build-fuzz" -j "$jobs"
    ctest --test-dir "$build-fuzz" --output-on-failure -j 2 -L fuzz
else
    echo "run-all.sh: clang++ not found, fuzz targets not run" >&2
fi

if ! part valgrind; then
    :
elif command -v valgrind >/dev/null 2>&1; then
    cmake -S . -B "$build-valgrind" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DSEQDELTA_SYSTEM_ALLOC=ON -DSEQDELTA_WERROR=ON \
	${SEQDELTA_TCLSH:+"-DTCL_TCLSH=$SEQDELTA_TCLSH"}
    cmake --build "$build-valgrind" -j "$jobs"
    ctest --test-dir "$build-valgrind" --output-on-failure -L valgrind
else
    echo "run-all.sh: valgrind not found, memcheck run skipped" >&2
fi
