/*
 * read_floor.cpp --
 *
 *	The floor of SeqDelta::diffFiles: the time to read both files of a
 *	pair twice, line by line, through Tcl channels with their default
 *	settings, as diffFiles itself reads them (the second file, then the
 *	first; then the first and the second again), with nothing done to
 *	the lines. No Tcl script runs, so the figure is that of the channel
 *	layer alone.
 *
 *	Usage: seqdelta_read_floor ?-runs N? file1 file2
 *	Prints the best time of N runs (default 5) in seconds, and the
 *	number of lines read in one run.
 *
 *	A benchmark program linked against the Tcl library itself; it is not
 *	part of the package.
 */

#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static double
Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

/*
 * Reads the file line by line into one line object pre-sized as diffFiles
 * pre-sizes its own; returns the number of lines, or -1 when the file
 * cannot be opened.
 */

static long
ReadLines(
    Tcl_Obj *path,
    Tcl_Obj *line)
{
    Tcl_Channel chan = Tcl_FSOpenFileChannel(nullptr, path, "r", 0);
    if (chan == nullptr) {
	return -1;
    }
    long lines = 0;
    for (;;) {
	Tcl_SetObjLength(line, 0);
	if (Tcl_GetsObj(chan, line) < 0) {
	    break;
	}
	lines++;
    }
    Tcl_Close(nullptr, chan);
    return lines;
}

int
main(
    int argc,
    char **argv)
{
    int runs = 5;
    int arg = 1;
    if (argc == 5 && std::strcmp(argv[1], "-runs") == 0) {
	runs = std::atoi(argv[2]);
	arg = 3;
    }
    if (argc - arg != 2 || runs < 1) {
	std::fprintf(stderr, "usage: %s ?-runs N? file1 file2\n", argv[0]);
	return 2;
    }
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();

    Tcl_Obj *file1 = Tcl_NewStringObj(argv[arg], -1);
    Tcl_Obj *file2 = Tcl_NewStringObj(argv[arg + 1], -1);
    Tcl_Obj *line = Tcl_NewObj();
    Tcl_IncrRefCount(file1);
    Tcl_IncrRefCount(file2);
    Tcl_IncrRefCount(line);
    Tcl_SetObjLength(line, 1000);
    Tcl_SetObjLength(line, 0);

    Tcl_Obj *order[] = {file2, file1, file1, file2};
    double best = -1;
    long total = 0;
    for (int run = 0; run < runs; run++) {
	const double start = Now();
	total = 0;
	for (Tcl_Obj *path : order) {
	    const long lines = ReadLines(path, line);
	    if (lines < 0) {
		std::fprintf(stderr, "cannot open \"%s\"\n", Tcl_GetString(path));
		return 1;
	    }
	    total += lines;
	}
	const double t = Now() - start;
	if (best < 0 || t < best) {
	    best = t;
	}
    }
    std::printf("%.6f %ld\n", best, total);

    Tcl_DecrRefCount(line);
    Tcl_DecrRefCount(file1);
    Tcl_DecrRefCount(file2);
    Tcl_DeleteInterp(interp);
    return 0;
}
