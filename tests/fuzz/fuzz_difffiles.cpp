/*
 * fuzz_difffiles.cpp --
 *
 *	Fuzz target of SeqDelta::diffFiles. Input fields: option words (with
 *	their values: ranges, align pairs, rewrite lists), the contents of
 *	file1 and of file2. Without a third field the one file is compared
 *	with itself, named twice.
 *
 *	Checks: the options are accepted exactly when the command's option
 *	loop accepts them; the chunk list is well formed over the ranges'
 *	lines, carries the files' line numbers, and every pair it leaves
 *	matched is equal under the options (same hash, CompareObjects 0) and
 *	honours the align pairs; no channel or descriptor is left open; a
 *	file that Tcl's gets cannot read to its end gives "error reading".
 */

#include "fuzzsupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string workDir;

void
RemoveWorkDir()
{
    for (const char *name : {"/one", "/two"}) {
	std::remove((workDir + name).c_str());
    }
    rmdir(workDir.c_str());
}

void
WriteFile(const std::string &path, const std::string &content)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(content.data(), 1, content.size(), f)
	    != content.size() || std::fclose(f) != 0) {
	std::perror(path.c_str());
	std::abort();
    }
}

/*
 * The lines of a file as a Tcl channel with default settings reads them.
 * *failedAt is the number of the read that failed without reaching the
 * end of the file (Tcl's gets fails on some bytes its encoding cannot
 * convert), or 0.
 */
std::vector<ObjRef>
ReadLines(Tcl_Obj *path, std::size_t *failedAt)
{
    std::vector<ObjRef> lines;
    Tcl_Channel chan = Tcl_FSOpenFileChannel(nullptr, path, "r", 0);
    if (chan == nullptr) {
	Fail("cannot read back %s", Tcl_GetString(path));
    }
    *failedAt = 0;
    for (;;) {
	ObjRef line(Tcl_NewObj());
	if (Tcl_GetsObj(chan, line) < 0) {
	    if (!Tcl_Eof(chan)) {
		*failedAt = lines.size() + 1;
	    }
	    break;
	}
	lines.push_back(std::move(line));
    }
    Tcl_Close(nullptr, chan);
    return lines;
}

/*
 * Whether the command reads as far as line failedAt of a file: up to the
 * end of the range, or of the file when the range has no end.
 */
bool
ReadsUpTo(std::size_t failedAt, int from, int to)
{
    return failedAt != 0 && (to == 0 || failedAt <= std::size_t(std::max(from,
	    to)));
}

/* The lines of a file that take part: from, up to to (0: all). */
void
TakenRange(std::size_t count, int from, int to, Uint *first, Uint *taken)
{
    *first = Uint(from);
    if (std::size_t(from) > count) {
	*taken = 0;
    } else if (to == 0) {
	*taken = Uint(count - std::size_t(from) + 1);
    } else {
	const std::size_t last = std::min(std::size_t(std::max(to, from)),
		count);
	*taken = Uint(last - std::size_t(from) + 1);
    }
}

bool
AlignHonoured(const DiffOpts *opts, Uint i, Uint j)
{
    for (int t = 0; t + 1 < opts->alignLength; t += 2) {
	const Uint f = Uint(opts->align[t]), g = Uint(opts->align[t + 1]);
	if (!((i < f && j < g) || (i == f && j == g) || (i > f && j > g))) {
	    return false;
	}
    }
    return true;
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    char pattern[] = "/tmp/seqdelta-fuzz-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (dir == nullptr) {
	std::perror("mkdtemp");
	std::abort();
    }
    workDir = dir;
    std::atexit(RemoveWorkDir);
    FuzzInterp();
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Tcl_Interp *interp = FuzzInterp();
    const std::vector<std::string> fields = InputFields(data, size);
    const bool samePath = fields.size() < 3;
    if (MayHangTclRegexp(fields[0])) {
	return 0;
    }

    WriteFile(workDir + "/one", fields.size() > 1 ? fields[1] : "");
    if (!samePath) {
	WriteFile(workDir + "/two", fields[2]);
    }
    ObjRef path1(Tcl_NewStringObj((workDir + "/one").c_str(), -1));
    ObjRef path2(samePath ? path1.get()
	    : Tcl_NewStringObj((workDir + "/two").c_str(), -1));

    std::vector<ObjRef> owned;
    std::vector<Tcl_Obj *> words;
    for (const std::string &option : OptionWords(fields[0])) {
	owned.push_back(BytesObj(option));
	words.push_back(owned.back());
    }
    words.push_back(path1);
    words.push_back(path2);

    CallResult call = CallCommand("::SeqDelta::diffFiles", words);

    std::vector<Tcl_Obj *> objv(1, path1.get());
    objv.insert(objv.end(), words.begin(), words.end());
    DiffOptsScope opts;
    int expectedCode = ParseDiffOpts(interp, int(objv.size()),
	    objv.data(), diffFilesOptions, opts.get());
    Tcl_ResetResult(interp);
    std::size_t failed1 = 0, failed2 = 0;
    const std::vector<ObjRef> lines1 = ReadLines(path1, &failed1);
    const std::vector<ObjRef> lines2 = ReadLines(path2, &failed2);
    const bool readError = expectedCode == TCL_OK
	    && (ReadsUpTo(failed1, opts->rangeFrom1, opts->rangeTo1)
	    || ReadsUpTo(failed2, opts->rangeFrom2, opts->rangeTo2));
    if (readError) {
	expectedCode = TCL_ERROR;
    }
    if (call.code != expectedCode) {
	Fail("diffFiles returned %d where %d was due: %s", call.code,
		expectedCode, Tcl_GetString(call.value));
    }
    if (readError && std::strncmp(Tcl_GetString(call.value),
	    "error reading \"", 15) != 0) {
	Fail("a failed read gave \"%.100s\"", Tcl_GetString(call.value));
    }
    if (call.code != TCL_OK) {
	return 0;
    }
    NormaliseOpts(opts.get());

    Uint from1, m, from2, n;
    TakenRange(lines1.size(), opts->rangeFrom1, opts->rangeTo1, &from1, &m);
    TakenRange(lines2.size(), opts->rangeFrom2, opts->rangeTo2, &from2, &n);

    const bool plain = opts->ignore == 0 && opts->regsubLeft == nullptr
	    && opts->regsubRight == nullptr;
    for (const auto &pair : MatchedPairs(call.value, long(from1),
	    long(from2), m, n)) {
	Tcl_Obj *a = lines1[from1 + pair.first - 2];
	Tcl_Obj *b = lines2[from2 + pair.second - 2];
	Uint hashA, hashB, realA, realB;
	Hash(a, opts.get(), 1, &hashA, &realA);
	Hash(b, opts.get(), 0, &hashB, &realB);
	if (hashA != hashB || CompareObjects(a, b, opts.get()) != 0) {
	    Fail("lines %u and %u are matched but differ",
		    from1 + pair.first - 1, from2 + pair.second - 1);
	}

	/*
	 * Without ignore options and rewrites, the chunks applied to the
	 * first input must give the second: matched lines are the same text.
	 */
	if (plain && BytesOf(a) != BytesOf(b)) {
	    Fail("lines %u and %u are matched but not the same text",
		    from1 + pair.first - 1, from2 + pair.second - 1);
	}
	if (!opts->noempty && !AlignHonoured(opts.get(), pair.first,
		pair.second)) {
	    Fail("lines %u and %u are matched across an align pair",
		    from1 + pair.first - 1, from2 + pair.second - 1);
	}
    }
    return 0;
}
