/*
 * match_lines.cpp --
 *
 *	Two sequences of lines that the host holds in memory, matched from
 *	their text to the J vector: every line hashed, the classes of the
 *	second sequence split by the text of their lines, each line of the
 *	first looked up among them, the engine run over the classes, and
 *	every matched pair checked by its text once more. With the text at
 *	hand nothing rests on the hashes alone: two lines are matched only
 *	when CompareText finds them equal.
 */

#include "engine.h"

namespace {

/*
 * The two forms a host hands its lines in, each read as views.
 */

struct ViewArray {
    const LineView *views;
    LineView operator[](Uint k) const { return views[k]; }
};

struct OffsetTable {
    LineTable table;
    LineView operator[](Uint k) const {
	const LineRef &ref = table.lines[k];
	return LineView{table.base + ref.offset, ref.length};
    }
};

/*
 * The two sequences, for the class building's comparisons of their text.
 */

template <typename Lines>
struct LineSequences {
    Lines lines1;
    Lines lines2;
    unsigned ignore;

    bool Same(const LineView &a, const LineView &b) const {
	return CompareText(a.text, a.length, b.text, b.length, ignore) == 0;
    }
};

template <typename Lines>
bool
SameInSecond(void *clientData, Uint serialA, Uint serialB)
{
    const LineSequences<Lines> *lines =
	    static_cast<const LineSequences<Lines> *>(clientData);
    return lines->Same(lines->lines2[serialA - 1], lines->lines2[serialB - 1]);
}

template <typename Lines>
bool
SameAcross(void *clientData, Uint line1, Uint serial2)
{
    const LineSequences<Lines> *lines =
	    static_cast<const LineSequences<Lines> *>(clientData);
    return lines->Same(lines->lines1[line1 - 1], lines->lines2[serial2 - 1]);
}

/*
 * The work of hashing a line, in the units of StopCheck: long lines take
 * longer, and a host that asks to stop should be heard within a few of
 * them.
 */

inline std::uint64_t
HashWork(const LineView &line)
{
    return 1 + line.length / 16;
}

/*
 * Hashes the lines of the second sequence and builds their classes, then
 * hashes the lines of the first and looks up the class of each into P.
 */

template <typename Lines>
SdStatus
ClassifyLines(LineSequences<Lines> *lines, Uint m, Uint n,
	const CharRules &rules, StopCheck *stop, SecondClasses *classes,
	Block<PEntry> *P)
{
    const SameLines same = {SameInSecond<Lines>, SameAcross<Lines>, lines};
    {
	Block<VEntry> V;
	Block<std::uint64_t> keys;
	if (!V.Allocate(std::size_t(n) + 1)
		|| !keys.Allocate(std::size_t(n) + 1)) {
	    return SD_NO_MEMORY;
	}
	for (Uint k = 1; k <= n; k++) {
	    const LineView line = lines->lines2[k - 1];
	    LineHashes hashes;
	    HashText(line.text, line.length, lines->ignore, rules, &hashes);
	    V[k] = VEntry{k, hashes.hash, hashes.realhash};
	    keys[k] = hashes.key;
	    if (stop->Due(HashWork(line))) {
		return SD_STOPPED;
	    }
	}
	const SdStatus status = ClassifySecond(V.get(), keys.get(), n, &same,
		stop, classes);
	if (status != SD_OK) {
	    return status;
	}
    }

    if (!P->Allocate(std::size_t(m) + 1)) {
	return SD_NO_MEMORY;
    }
    for (Uint i = 1; i <= m; i++) {
	const LineView line = lines->lines1[i - 1];
	LineHashes hashes;
	HashText(line.text, line.length, lines->ignore, rules, &hashes);
	(*P)[i] = PEntry{LookupClass(classes, hashes.hash, hashes.key, i,
		&same), hashes.hash, hashes.realhash};
	if (stop->Due(HashWork(line))) {
	    return SD_STOPPED;
	}
    }
    return SD_OK;
}

/*
 * The road of MatchLines over either form of lines.
 */

template <typename Lines>
SdStatus
MatchSequences(const Lines &lines1, Uint m, const Lines &lines2, Uint n,
	const DiffOpts *opts, const CharRules &rules, const SdHost *host,
	Block<Uint> *J)
{
    J->reset();
    if (m == 0 || n == 0) {
	return J->AllocateZeroed(std::size_t(m) + 1) ? SD_OK : SD_NO_MEMORY;
    }

    LineSequences<Lines> lines = {lines1, lines2, opts->ignore};
    StopCheck stop(host);
    {
	Block<PEntry> P;
	SecondClasses classes;
	const SdStatus status = ClassifyLines(&lines, m, n, rules, &stop,
		&classes, &P);
	if (status != SD_OK) {
	    return status;
	}

	/* The engine reads the E vector only. */
	classes.key.reset();
	classes.slots.reset();
	const SdStatus matched = LcsCore(m, n, P.get(), classes.E.get(), opts,
		host, J);
	if (matched != SD_OK) {
	    return matched;
	}
    }

    /*
     * Lines of one class are equal, but the pairs of empty lines of
     * -noempty pair lines of hash 0 only: each pair is checked.
     */

    for (Uint i = 1; i <= m; i++) {
	const Uint j = (*J)[i];
	if (j != 0 && !lines.Same(lines1[i - 1], lines2[j - 1])) {
	    (*J)[i] = 0;
	}
	if (stop.Due()) {
	    J->reset();
	    return SD_STOPPED;
	}
    }
    return SD_OK;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * MatchLines --
 *
 *	Matches lines1[0..m) against lines2[0..n) under the options, which
 *	the caller has normalised (NormaliseOpts): a longest common
 *	subsequence of the lines as CompareText makes them equal, as
 *	LcsCore finds it. The lines come as views, or as a table of offsets
 *	into one buffer.
 *
 * Results:
 *	SD_OK with the J vector in *J: m + 1 entries, entry i the line of
 *	lines2 (from 1) matched with line i of lines1, or 0; entry 0 is 0;
 *	the non-zero entries strictly increase and name lines equal under
 *	the options. When either sequence is empty every entry is 0.
 *	SD_NO_MEMORY or SD_STOPPED with *J empty.
 *
 *	The classes' lookup table and the keys are freed before the engine
 *	runs, the P and E vectors once it is done, so that the peak of a
 *	call is that of the engine over the two vectors.
 *
 *----------------------------------------------------------------------
 */

SdStatus
MatchLines(const LineView *lines1, Uint m, const LineView *lines2, Uint n,
	const DiffOpts *opts, const CharRules &rules, const SdHost *host,
	Block<Uint> *J)
{
    return MatchSequences(ViewArray{lines1}, m, ViewArray{lines2}, n, opts,
	    rules, host, J);
}

SdStatus
MatchLines(const LineTable &lines1, Uint m, const LineTable &lines2, Uint n,
	const DiffOpts *opts, const CharRules &rules, const SdHost *host,
	Block<Uint> *J)
{
    return MatchSequences(OffsetTable{lines1}, m, OffsetTable{lines2}, n,
	    opts, rules, host, J);
}
