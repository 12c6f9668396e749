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
 * The two sequences, for the class building's comparisons of their text.
 */

struct LineSequences {
    const LineView *lines1;
    const LineView *lines2;
    unsigned ignore;

    bool Same(const LineView &a, const LineView &b) const {
	return CompareText(a.text, a.length, b.text, b.length, ignore) == 0;
    }
};

bool
SameInSecond(void *clientData, Uint serialA, Uint serialB)
{
    const LineSequences *lines = static_cast<const LineSequences *>(clientData);
    return lines->Same(lines->lines2[serialA - 1], lines->lines2[serialB - 1]);
}

bool
SameAcross(void *clientData, Uint line1, Uint serial2)
{
    const LineSequences *lines = static_cast<const LineSequences *>(clientData);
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

SdStatus
ClassifyLines(const LineSequences &lines, Uint m, Uint n,
	const CharRules &rules, StopCheck *stop, SecondClasses *classes,
	Block<PEntry> *P)
{
    const SameLines same = {SameInSecond, SameAcross,
	const_cast<LineSequences *>(&lines)};
    {
	Block<VEntry> V;
	Block<std::uint64_t> keys;
	if (!V.Allocate(std::size_t(n) + 1)
		|| !keys.Allocate(std::size_t(n) + 1)) {
	    return SD_NO_MEMORY;
	}
	for (Uint k = 1; k <= n; k++) {
	    const LineView &line = lines.lines2[k - 1];
	    LineHashes hashes;
	    HashText(line.text, line.length, lines.ignore, rules, &hashes);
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
	const LineView &line = lines.lines1[i - 1];
	LineHashes hashes;
	HashText(line.text, line.length, lines.ignore, rules, &hashes);
	(*P)[i] = PEntry{LookupClass(classes, hashes.hash, hashes.key, i,
		&same), hashes.hash, hashes.realhash};
	if (stop->Due(HashWork(line))) {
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
 *	LcsCore finds it.
 *
 * Results:
 *	SD_OK with the J vector in *J: m + 1 entries, entry i the line of
 *	lines2 (from 1) matched with line i of lines1, or 0; entry 0 is 0;
 *	the non-zero entries strictly increase and name lines equal under
 *	the options. When either sequence is empty every entry is 0.
 *	SD_NO_MEMORY or SD_STOPPED with *J empty.
 *
 *	The classes and the P vector are freed as soon as the engine has
 *	what it needs of them, so that the peak of a call is that of the
 *	engine's search over the E and P vectors.
 *
 *----------------------------------------------------------------------
 */

SdStatus
MatchLines(const LineView *lines1, Uint m, const LineView *lines2, Uint n,
	const DiffOpts *opts, const CharRules &rules, const SdHost *host,
	Block<Uint> *J)
{
    J->reset();
    if (m == 0 || n == 0) {
	return J->AllocateZeroed(std::size_t(m) + 1) ? SD_OK : SD_NO_MEMORY;
    }

    const LineSequences lines = {lines1, lines2, opts->ignore};
    StopCheck stop(host);
    {
	Block<PEntry> P;
	SecondClasses classes;
	const SdStatus status = ClassifyLines(lines, m, n, rules, &stop,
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
