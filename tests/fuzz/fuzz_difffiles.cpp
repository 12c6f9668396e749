/*
 * fuzz_difffiles.cpp --
 *
 *	Fuzz target of SeqDelta::diffFiles. Input fields: option words (with
 *	their values: ranges, align pairs, rewrite lists), the contents of
 *	file1 and of file2. Without a third field the one file is compared
 *	with itself, named twice.
 *
 *	The fuzzer reads the option words itself, reads the files with Tcl's
 *	gets through a channel of default settings, and rewrites their lines
 *	with Tcl's regsub -all. Checks: the options are accepted exactly when
 *	that reading accepts them, and refused with the message it expects;
 *	a file that gets cannot read to the end of its range gives "error
 *	reading"; the chunks carry the files' line numbers and, applied to
 *	the lines of file1's range, rebuild those of file2's, every line they
 *	keep equal to its place in file2 by the byte rule after the rewrites;
 *	every kept pair honours the align pairs (but under -noempty, whose
 *	empty lines are paired again afterwards); and, without -noempty, on
 *	ranges short enough to be within the engine's bounds, the chunks keep
 *	as many lines as a longest common subsequence of lines equal under
 *	both rules of line identity that the align pairs allow, counted by
 *	dynamic programming. No channel or descriptor is left open.
 */

#include "fuzzsupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* Ranges up to this many lines are checked for a longest match. */
const std::size_t LCS_CHECKED_LENGTH = 60;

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
std::vector<Obj>
ReadLines(Tcl_Obj *path, std::size_t *failedAt)
{
    std::vector<Obj> lines;
    Tcl_Channel chan = Tcl_FSOpenFileChannel(nullptr, path, "r", 0);
    if (chan == nullptr) {
	Fail("cannot read back %s", Tcl_GetString(path));
    }
    *failedAt = 0;
    for (;;) {
	Obj line(Tcl_NewObj());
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
 * The last line a range reads: its end, or its start when the end lies
 * before it; 0 when it runs to the end of the file.
 */
long
LastLineRead(long from, long to)
{
    return to == 0 ? 0 : std::max(from, to);
}

/* Whether reading up to line last (0: all) meets the failed read. */
bool
MeetsFailure(std::size_t failedAt, long last)
{
    return failedAt != 0 && (last == 0 || failedAt <= std::size_t(last));
}

/*
 * The lines of a file that take part: from line from, up to the last
 * line of the range, within the file's count lines.
 */
std::size_t
TakenCount(std::size_t count, long from, long to)
{
    if (std::size_t(from) > count) {
	return 0;
    }
    const long last = LastLineRead(from, to);
    const std::size_t end = last == 0 ? count
	    : std::min(std::size_t(last), count);
    return end - std::size_t(from) + 1;
}

/*
 * A line after its rewrite list: each pattern and substitution in turn,
 * as Tcl's regsub -all (-nocase under -i) gives them; a pair that regsub
 * refuses leaves the line as it was.
 */
std::string
Rewritten(Tcl_Obj *line, const std::vector<Obj> &rewrites, bool nocase)
{
    Tcl_Interp *interp = FuzzInterp();
    Obj current(line);
    for (std::size_t k = 0; k + 1 < rewrites.size(); k += 2) {
	std::vector<Obj> words;
	for (const char *word : {"regsub", "-all", "-nocase", "--"}) {
	    if (nocase || std::strcmp(word, "-nocase") != 0) {
		words.emplace_back(Tcl_NewStringObj(word, -1));
	    }
	}
	words.push_back(rewrites[k]);
	words.push_back(current);
	words.push_back(rewrites[k + 1]);
	std::vector<Tcl_Obj *> objv(words.begin(), words.end());
	if (Tcl_EvalObjv(interp, int(objv.size()), objv.data(),
		TCL_EVAL_GLOBAL) == TCL_OK) {
	    current = Obj(Tcl_GetObjResult(interp));
	}
	Tcl_ResetResult(interp);
    }
    return BytesOf(current);
}

/*
 * The align pairs as the engine takes them: counted from the range
 * starts (a line before its range start becomes 0), each that does not
 * lie strictly after the pair kept before it replaced by that pair, (0,
 * 0) when there is none.
 */
std::vector<std::pair<long, long>>
RelativeAlign(const ParsedOptions &o)
{
    std::vector<std::pair<long, long>> pairs;
    long prev1 = 0, prev2 = 0;
    for (const auto &pair : o.align) {
	long f = pair.first < o.range[0] ? 0 : pair.first - o.range[0] + 1;
	long g = pair.second < o.range[2] ? 0 : pair.second - o.range[2] + 1;
	if (f <= prev1 || g <= prev2) {
	    f = prev1;
	    g = prev2;
	}
	pairs.emplace_back(f, g);
	prev1 = f;
	prev2 = g;
    }
    return pairs;
}

/*
 * Whether the align pairs allow line i of the first range to be kept as
 * line j of the second: a pair (f, g) lets line f match line g only, and
 * no match may cross it; the pair (0, 0) allows everything.
 */
bool
AlignAllowsPair(const std::vector<std::pair<long, long>> &align, long i,
	long j)
{
    for (const auto &pair : align) {
	const long f = pair.first, g = pair.second;
	const bool allowed = (f == 0 && g == 0) || (i < f && j < g)
		|| (i == f && j == g) || (i > f && j > g);
	if (!allowed) {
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
    const std::vector<std::string> fields = InputFields(data, size);
    const bool samePath = fields.size() < 3;
    if (MayHangTclRegexp(fields[0])) {
	return 0;
    }
    for (std::size_t f = 1; f < fields.size() && f < 3; f++) {
	if (EndsInsideCharacter(fields[f])) {
	    return 0;
	}
    }

    WriteFile(workDir + "/one", fields.size() > 1 ? fields[1] : "");
    if (!samePath) {
	WriteFile(workDir + "/two", fields[2]);
    }
    Obj path1(Tcl_NewStringObj((workDir + "/one").c_str(), -1));
    Obj path2(samePath ? path1.get()
	    : Tcl_NewStringObj((workDir + "/two").c_str(), -1));

    std::vector<Obj> owned;
    std::vector<Tcl_Obj *> optionWords;
    for (const std::string &option : OptionWords(fields[0])) {
	owned.push_back(BytesObj(option));
	optionWords.push_back(owned.back());
    }
    std::vector<Tcl_Obj *> words = optionWords;
    words.push_back(path1);
    words.push_back(path2);

    const CallResult call = CallCommand("::SeqDelta::diffFiles", words);
    const ParsedOptions o = ParseOptionWords(optionWords, filesOptionNames);
    if (!CheckOptionOutcome("diffFiles", call, o)) {
	return 0;
    }

    std::size_t failed1 = 0, failed2 = 0;
    const std::vector<Obj> lines1 = ReadLines(path1, &failed1);
    const std::vector<Obj> lines2 = ReadLines(path2, &failed2);
    if (MeetsFailure(failed1, LastLineRead(o.range[0], o.range[1]))
	    || MeetsFailure(failed2, LastLineRead(o.range[2], o.range[3]))) {
	if (call.code != TCL_ERROR || std::strncmp(Tcl_GetString(call.value),
		"error reading \"", 15) != 0) {
	    Fail("a failed read gave %d, \"%.100s\"", call.code,
		    Tcl_GetString(call.value));
	}
	return 0;
    }
    if (call.code != TCL_OK) {
	Fail("diffFiles failed on good words: %.200s",
		Tcl_GetString(call.value));
    }

    const long from1 = o.range[0], from2 = o.range[2];
    const std::size_t m = TakenCount(lines1.size(), from1, o.range[1]);
    const std::size_t n = TakenCount(lines2.size(), from2, o.range[3]);
    std::vector<std::string> text1, text2;
    for (std::size_t i = 0; i < m; i++) {
	text1.push_back(Rewritten(lines1[std::size_t(from1) - 1 + i],
		o.rewriteLeft, o.ignore.nocase));
    }
    for (std::size_t j = 0; j < n; j++) {
	text2.push_back(Rewritten(lines2[std::size_t(from2) - 1 + j],
		o.rewriteRight, o.ignore.nocase));
    }

    const auto kept = ApplyChunks(call.value, from1, from2, m, n,
	    [&](std::size_t i, std::size_t j) {
		return SameByBytes(text1[i - 1], text2[j - 1], o.ignore);
	    });

    const auto align = RelativeAlign(o);
    if (!o.noempty) {
	for (const auto &pair : kept) {
	    if (!AlignAllowsPair(align, long(pair.first),
		    long(pair.second))) {
		Fail("lines %ld and %ld are kept across an align pair",
			from1 + long(pair.first) - 1,
			from2 + long(pair.second) - 1);
	    }
	}
    }

    if (!o.noempty && m <= LCS_CHECKED_LENGTH && n <= LCS_CHECKED_LENGTH) {
	std::vector<LineUnits> units1, units2;
	for (const std::string &line : text1) {
	    units1.push_back(UnitsOf(line, o.ignore));
	}
	for (const std::string &line : text2) {
	    units2.push_back(UnitsOf(line, o.ignore));
	}
	const std::size_t best = LcsLength(m, n,
		[&](std::size_t i, std::size_t j) {
		    return units1[i] == units2[j]
			    && AlignAllowsPair(align, long(i + 1), long(j + 1));
		});
	if (kept.size() != best) {
	    Fail("diffFiles keeps %zu lines, a longest common subsequence "
		    "has %zu: %.200s", kept.size(), best,
		    Tcl_GetString(call.value));
	}
    }
    return 0;
}
