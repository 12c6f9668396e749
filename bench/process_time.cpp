/*
 * process_time.cpp --
 *
 *	The time of a whole process, as a shell would run it: spawned,
 *	its output thrown away, waited for. Timing a process from a Tcl script
 *	with exec adds Tcl's own pipes and bookkeeping to every run, which on
 *	a process of a few milliseconds is a tenth of its time or more.
 *
 *	Usage: seqdelta_process_time ?-runs N? command ?arg ...?
 *	Runs the command N times (default 5), standard output and error to
 *	the null device, and prints the best wall-clock time in seconds and
 *	the exit status of the last run. Exit status 0 or 1 of the command
 *	(GNU diff's "same" and "different") is success; anything else makes
 *	this program exit with status 2.
 *
 *	A benchmark program; it is not part of the package.
 */

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char **environ;

static double
Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int
main(int argc, char **argv)
{
    int runs = 5;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-runs") == 0) {
	runs = std::atoi(argv[2]);
	first = 3;
    }
    if (first >= argc || runs < 1) {
	std::fprintf(stderr,
		"usage: seqdelta_process_time ?-runs N? command ?arg ...?\n");
	return 2;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    double best = 1e30;
    int status = 0;
    for (int run = 0; run < runs; run++) {
	const double start = Now();
	pid_t pid;
	if (posix_spawnp(&pid, argv[first], &actions, nullptr, argv + first,
		environ) != 0) {
	    std::perror(argv[first]);
	    return 2;
	}
	int wstatus;
	if (waitpid(pid, &wstatus, 0) < 0) {
	    std::perror("waitpid");
	    return 2;
	}
	const double t = Now() - start;
	if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) > 1) {
	    std::fprintf(stderr, "%s failed\n", argv[first]);
	    return 2;
	}
	status = WEXITSTATUS(wstatus);
	if (t < best) {
	    best = t;
	}
    }
    posix_spawn_file_actions_destroy(&actions);
    std::printf("%.6f %d\n", best, status);
    return 0;
}
