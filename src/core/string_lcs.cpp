/*
 * string_lcs.cpp --
 *
 *	The character matcher of diffStrings2: the common start of the two
 *	strings is skipped, the engine matches the characters that are left
 *	as if each were a line, and the match, widened back to the whole
 *	strings, is walked to cut both strings into aligned pieces.
 */

#include "engine.h"

#include <algorithm>

namespace {

/*
 * The number of white space characters at the start of a string.
 */

template <typename Ch>
std::size_t
SkipWhiteSpace(
    const CharRules &rules,
    const Ch *s,
    std::size_t length)
{
    std::size_t skipped = 0;

    while (skipped < length && IsSpaceChar(rules, s[skipped])) {
	skipped++;
    }
    return skipped;
}

/*
 * The number of characters that two strings have in common from their
 * starts, equal as values or, under IGNORE_CASE, in lower case. Exact
 * comparison takes eight bytes at a time up to the word that holds the
 * first difference.
 */

template <typename Ch>
std::size_t
SkipCommonPrefix(
    const CharRules &rules,
    const Ch *s1,
    std::size_t length1,
    const Ch *s2,
    std::size_t length2,
    unsigned ignore)
{
    constexpr std::size_t STEP = sizeof(std::uint64_t) / sizeof(Ch);
    const std::size_t length = std::min(length1, length2);
    std::size_t skipped = 0;

    while (!(ignore & IGNORE_CASE) && skipped + STEP <= length) {
	std::uint64_t word1, word2;
	std::memcpy(&word1, s1 + skipped, sizeof(word1));
	std::memcpy(&word2, s2 + skipped, sizeof(word2));
	if (word1 != word2) {
	    break;
	}
	skipped += STEP;
    }
    while (skipped < length) {
	const std::uint32_t ch1 = s1[skipped], ch2 = s2[skipped];
	if (ch1 != ch2 && !((ignore & IGNORE_CASE)
		&& ToLowerChar(rules, ch1) == ToLowerChar(rules, ch2))) {
	    break;
	}
	skipped++;
    }
    return skipped;
}

/*
 * The hashes of a character taken as a line: itself, or its lower case
 * under IGNORE_CASE, and itself as the text hash.
 */

inline void
CharHashes(
    const CharRules &rules,
    std::uint32_t ch,
    unsigned ignore,
    Uint *hashPtr,
    Uint *realhashPtr)
{
    *hashPtr = (ignore & IGNORE_CASE) ? ToLowerChar(rules, ch) : ch;
    *realhashPtr = ch;
}

/*
 * Vectors of the engine for short strings live on the stack up to this
 * many entries, which covers lines of ordinary length; longer strings
 * take theirs from the heap.
 */

enum { INLINE_CHARS = 256 };

template <typename T>
using CharVector = SmallBuffer<T, INLINE_CHARS>;

/*
 *----------------------------------------------------------------------
 *
 * SortedChars --
 *
 *	The E vector of the rest of line2, built as the commands build it
 *	from the sorted V vector, and the class lookup FindEClass over it.
 *	For the bytes of an ASCII string the hashes are below 0x80: the E
 *	vector is filled by a counting sort over those values, stable like
 *	the serials, without the V vector, and the first entry of each
 *	class, which that sort finds anyway, answers the lookup from a
 *	table. Other strings are sorted and searched as lines are.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
class SortedChars {
public:
    SdStatus Build(const CharRules &rules, const Ch *s, Uint n,
	    unsigned ignore, EEntry *E) {
	if (!V_.Resize(std::size_t(n) + 1)) {
	    return SD_NO_MEMORY;
	}
	for (Uint k = 1; k <= n; k++) {
	    V_[k].serial = k;
	    CharHashes(rules, s[k - 1], ignore, &V_[k].hash, &V_[k].realhash);
	}
	n_ = n;
	if (SortVVector(V_.data(), n) != SD_OK) {
	    return SD_NO_MEMORY;
	}
	FillEVector(V_.data(), n, E);
	return SD_OK;
    }

    Uint FindClass(const EEntry *E, Uint hash) const {
	return FindEClass(V_.data(), n_, E, hash);
    }

private:
    CharVector<VEntry> V_;
    Uint n_ = 0;
};

template <>
class SortedChars<unsigned char> {
public:
    SdStatus Build(const CharRules &rules, const unsigned char *s, Uint n,
	    unsigned ignore, EEntry *E) {
	if (ignore & IGNORE_CASE) {
	    Sort<true>(rules, s, n, E);
	} else {
	    Sort<false>(rules, s, n, E);
	}
	return SD_OK;
    }

    Uint FindClass(const EEntry *, Uint hash) const {
	return first_[hash];
    }

private:
    /*
     * first_ counts each hash first; a bit set of the hashes present lets
     * the running sum visit only those, in ascending order. The sort
     * writes the E vector straight away: its entries are those of the
     * sorted V vector, with each class's count on its first entry and
     * last on its last one.
     */

    template <bool nocase>
    void Sort(const CharRules &rules, const unsigned char *s, Uint n,
	    EEntry *E) {
	const unsigned ignore = nocase ? IGNORE_CASE : 0;
	Uint next[0x80];
	std::uint64_t present[2] = {0, 0};

	std::memset(first_, 0, sizeof(first_));
	for (Uint k = 0; k < n; k++) {
	    Uint hash, realhash;
	    CharHashes(rules, s[k], ignore, &hash, &realhash);
	    first_[hash]++;
	    present[hash >> 6] |= std::uint64_t(1) << (hash & 63);
	}
	Uint at = 1;
	for (int word = 0; word < 2; word++) {
	    for (std::uint64_t bits = present[word]; bits != 0;
		    bits &= bits - 1) {
		const int h = 64 * word + __builtin_ctzll(bits);
		const Uint count = first_[h];
		first_[h] = at;
		next[h] = at;
		at += count;
	    }
	}
	E[0].serial = 0;
	E[0].last = 1;
	E[0].count = 0;
	for (Uint k = 1; k <= n; k++) {
	    Uint hash, realhash;
	    CharHashes(rules, s[k - 1], ignore, &hash, &realhash);
	    EEntry &entry = E[next[hash]++];
	    entry.serial = k;
	    entry.last = 0;
	    entry.count = 0;
	    entry.hash = hash;
	    entry.realhash = realhash;
	}
	for (int word = 0; word < 2; word++) {
	    for (std::uint64_t bits = present[word]; bits != 0;
		    bits &= bits - 1) {
		const int h = 64 * word + __builtin_ctzll(bits);
		E[first_[h]].count = int(next[h] - first_[h]);
		E[next[h] - 1].last = 1;
	    }
	}
    }

    Uint first_[0x80];		/* First V index of each class, or 0. */
};

/*
 *----------------------------------------------------------------------
 *
 * MatchRests --
 *
 *	Runs the engine over the characters left after the skipped start of
 *	both strings: r1 characters from rest1 and r2 from rest2, both
 *	non-empty.
 *
 * Results:
 *	SD_OK with the J vector over the rests, r1 + 1 entries, in *J;
 *	otherwise the engine's failure.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SD_HOT SdStatus
MatchRests(
    const CharRules &rules,
    const DiffOpts *opts,
    const SdHost *host,
    const Ch *rest1,
    Uint r1,
    const Ch *rest2,
    Uint r2,
    Block<Uint> *J)
{
    CharVector<EEntry> E;
    CharVector<PEntry> P;
    SortedChars<Ch> sorted;
    if (!E.Resize(std::size_t(r2) + 1) || !P.Resize(std::size_t(r1) + 1)
	    || sorted.Build(rules, rest2, r2, opts->ignore, E.data())
		!= SD_OK) {
	return SD_NO_MEMORY;
    }
    for (Uint k = 1; k <= r1; k++) {
	CharHashes(rules, rest1[k - 1], opts->ignore, &P[k].hash,
		&P[k].realhash);
	P[k].eclass = sorted.FindClass(E.data(), P[k].hash);
    }
    return LcsCore(r1, r2, P.data(), E.data(), opts, host, J);
}

/*
 *----------------------------------------------------------------------
 *
 * WidenJVector --
 *
 *	Turns the J vector over the rests into one over the whole strings.
 *	The skipped characters are paired from the end of the two skipped
 *	stretches, so that the last skipped character of line1 goes with the
 *	last skipped character of line2; when line1 skipped more, its first
 *	extra characters have no partner. skip2 may exceed skip1, so the
 *	counting is signed.
 *
 * Side effects:
 *	Fills wide, the J vector over line1, of skip1 + r1 + 1 entries,
 *	leaving out entries 1 to first - 1, which the walk does not read.
 *	J is null when the rests were not matched (all 0).
 *
 *----------------------------------------------------------------------
 */

SD_HOT void
WidenJVector(
    const Uint *J,
    std::ptrdiff_t skip1,
    std::ptrdiff_t skip2,
    std::ptrdiff_t r1,
    std::ptrdiff_t first,
    Uint *wide)
{
    wide[0] = 0;
    const std::ptrdiff_t unpaired = skip1 > skip2 ? skip1 - skip2 : 0;
    for (std::ptrdiff_t i = first; i <= unpaired; i++) {
	wide[i] = 0;
    }
    const Uint shift = Uint(skip2 - skip1);
    for (std::ptrdiff_t i = std::max(first, unpaired + 1); i <= skip1; i++) {
	wide[i] = Uint(i) + shift;
    }
    for (std::ptrdiff_t k = 1; k <= r1; k++) {
	wide[skip1 + k] = (J != nullptr && J[k] != 0) ? J[k] + Uint(skip2)
		: 0;
    }
}

/*
 * The walk over the widened J vector that cuts the pieces of the result.
 * Positions count characters from 1; the piece line[from..to] is empty
 * when to < from.
 */

template <typename Ch>
struct PieceWalk {
    const CharRules &rules;
    const Ch *s1;		/* The characters of the two strings, s1[0] */
    const Ch *s2;		/* the first. */
    std::ptrdiff_t n1;		/* Their lengths in characters. */
    std::ptrdiff_t n2;
    const Uint *J;		/* n1 + 1 entries: the position of line2
				 * matched with each position of line1, or
				 * 0. */
    PieceList *pieces;
    bool ok;			/* Every pair appended so far. */

    bool IsSpaceAt(const Ch *s, std::ptrdiff_t pos) const {
	return IsSpaceChar(rules, s[pos - 1]);
    }
    void AppendPair(std::ptrdiff_t from1, std::ptrdiff_t to1,
	    std::ptrdiff_t from2, std::ptrdiff_t to2) {
	ok = ok && pieces->Push(PiecePair{std::size_t(from1 - 1),
		std::size_t(to1 >= from1 ? to1 - from1 + 1 : 0),
		std::size_t(from2 - 1),
		std::size_t(to2 >= from2 ? to2 - from2 + 1 : 0)});
    }
};

/*
 * Moves *iPtr forward to the next matched position of line1 and sets *jPtr
 * to its partner; past the end of both strings when no match is left.
 */

template <typename Ch>
void
FindNextMatch(
    const PieceWalk<Ch> *walk,
    std::ptrdiff_t *iPtr,
    std::ptrdiff_t *jPtr)
{
    std::ptrdiff_t i = *iPtr;

    while (i <= walk->n1 && walk->J[i] == 0) {
	i++;
    }
    if (i <= walk->n1) {
	*jPtr = std::ptrdiff_t(walk->J[i]);
    } else {
	i = walk->n1 + 1;
	*jPtr = walk->n2 + 1;
    }
    *iPtr = i;
}

/*
 *----------------------------------------------------------------------
 *
 * WidenToWords --
 *
 *	Under -words, widens the difference that starts at d1, d2 and ends
 *	before i, j so that it begins and ends on white space: its start
 *	moves back towards the last white space of the equal stretch before
 *	it (never before a1, a2), a pure insertion or deletion sliding back
 *	while its last character equals the one before it; its end moves on
 *	to the next white space of line1, taking in equal characters and
 *	running on through the next difference when the equal stretch ends
 *	first.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
void
WidenToWords(
    const PieceWalk<Ch> *walk,
    std::ptrdiff_t a1,
    std::ptrdiff_t a2,
    std::ptrdiff_t *d1Ptr,
    std::ptrdiff_t *d2Ptr,
    std::ptrdiff_t *iPtr,
    std::ptrdiff_t *jPtr)
{
    std::ptrdiff_t d1 = *d1Ptr, d2 = *d2Ptr, i = *iPtr, j = *jPtr;
    const Ch *const line1 = walk->s1;
    const Ch *const line2 = walk->s2;
    const CharRules &rules = walk->rules;

    for (;;) {
	if (d1 == i) {
	    /*
	     * Only line2 has characters in the difference.
	     */

	    while (d2 > a2) {
		const std::uint32_t c1 = line2[d2 - 2];
		const std::uint32_t c2 = line2[d2 - 1];
		const std::uint32_t c3 = line2[j - 2];
		if (IsSpaceChar(rules, c1) || IsSpaceChar(rules, c2)) {
		    break;
		}
		d1--;
		if (c1 == c3) {
		    i--;
		    j--;
		}
		d2--;
	    }
	} else if (d2 == j) {
	    /*
	     * Only line1 has characters in the difference.
	     */

	    while (d1 > a1) {
		const std::uint32_t c1 = line1[d1 - 2];
		const std::uint32_t c2 = line1[d1 - 1];
		const std::uint32_t c3 = line1[i - 2];
		if (IsSpaceChar(rules, c1) || IsSpaceChar(rules, c2)) {
		    break;
		}
		d2--;
		if (c1 == c3) {
		    i--;
		    j--;
		}
		d1--;
	    }
	} else {
	    while (d1 > a1 && !walk->IsSpaceAt(line1, d1 - 1)) {
		d1--;
		d2--;
	    }
	}

	/*
	 * Forward, until white space of line1 or the end of either string;
	 * when the equal stretch after the difference ends first, the next
	 * difference joins this one and the start is looked at again.
	 */

	bool restart = false;
	while (i <= walk->n1 && j <= walk->n2) {
	    if (walk->J[i] != Uint(j)) {
		FindNextMatch(walk, &i, &j);
		restart = true;
		break;
	    }
	    if (walk->IsSpaceAt(line1, i)) {
		break;
	    }
	    i++;
	    j++;
	}
	if (!restart) {
	    break;
	}
    }

    *d1Ptr = d1;
    *d2Ptr = d2;
    *iPtr = i;
    *jPtr = j;
}

/*
 *----------------------------------------------------------------------
 *
 * CutPieces --
 *
 *	Walks the widened J vector and appends the pieces of both strings:
 *	an equal pair, then a differing pair and an equal pair for every
 *	difference. The first equal characters of both strings are paired
 *	position by position (J[i] = i for i up to equal), so the walk may
 *	start behind them.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SD_HOT void
CutPieces(
    PieceWalk<Ch> *walk,
    bool words,
    std::ptrdiff_t equal)
{
    std::ptrdiff_t i = equal + 1, j = equal + 1, a1 = 1, a2 = 1;
    const std::ptrdiff_t n1 = walk->n1, n2 = walk->n2;
    const Uint *const J = walk->J;

    while (i <= n1 || j <= n2) {
	/* The equal stretch goes on. */
	while (i <= n1 && J[i] == Uint(j)) {
	    i++;
	    j++;
	}
	if (i > n1 && j > n2) {
	    break;
	}

	std::ptrdiff_t d1 = i, d2 = j;
	FindNextMatch(walk, &i, &j);
	if (words) {
	    WidenToWords(walk, a1, a2, &d1, &d2, &i, &j);
	}
	if (d1 == a1) {
	    walk->AppendPair(1, 0, 1, 0);
	} else {
	    walk->AppendPair(a1, d1 - 1, a2, d2 - 1);
	}
	walk->AppendPair(d1, i - 1, d2, j - 1);
	a1 = i;
	a2 = j;
    }
    if (a1 == i) {
	walk->AppendPair(1, 0, 1, 0);
    } else {
	walk->AppendPair(a1, i - 1, a2, j - 1);
    }
}

} /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * LcsStringPieces --
 *
 *	The comparison of two non-empty strings given as arrays of their
 *	characters, s1[0] to s1[len1 - 1] and s2[0] to s2[len2 - 1].
 *
 * Results:
 *	SD_OK with the pairs appended to pieces, alternately equal and
 *	differing, beginning and ending with an equal pair; otherwise the
 *	engine's failure.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SD_HOT SdStatus
LcsStringPieces(const Ch *s1, std::size_t len1, const Ch *s2,
	std::size_t len2, const DiffOpts *opts, const CharRules &rules,
	const SdHost *host, PieceList *pieces)
{
    /*
     * Under -b or -w leading white space is skipped in each string on its
     * own, only so that the common prefix can start after it.
     */

    std::size_t skip1 = 0, skip2 = 0;
    if (opts->ignore & (IGNORE_ALL_SPACE | IGNORE_SPACE_CHANGE)) {
	skip1 = SkipWhiteSpace(rules, s1, len1);
	skip2 = SkipWhiteSpace(rules, s2, len2);
    }
    const std::size_t common = SkipCommonPrefix(rules, s1 + skip1,
	    len1 - skip1, s2 + skip2, len2 - skip2, opts->ignore);
    skip1 += common;
    skip2 += common;
    const std::size_t r1 = len1 - skip1;
    const std::size_t r2 = len2 - skip2;
    if (len1 > UINT32_MAX - 2 || len2 > UINT32_MAX - 2) {
	return SD_NO_MEMORY;
    }

    /*
     * Equal skipped stretches pair their characters position by position,
     * so the walk starts behind them; only the -words adjustment may step
     * back into them.
     */

    const std::ptrdiff_t equal = (skip1 == skip2) ? std::ptrdiff_t(skip1) : 0;
    CharVector<Uint> J;
    if (!J.Resize(len1 + 1)) {
	return SD_NO_MEMORY;
    }
    {
	Block<Uint> rests;
	if (r1 > 0 && r2 > 0) {
	    const SdStatus status = MatchRests(rules, opts, host, s1 + skip1,
		    Uint(r1), s2 + skip2, Uint(r2), &rests);
	    if (status != SD_OK) {
		return status;
	    }
	}
	WidenJVector(rests.get(), std::ptrdiff_t(skip1),
		std::ptrdiff_t(skip2), std::ptrdiff_t(r1),
		opts->words ? 1 : equal + 1, J.data());
    }

    const std::size_t firstPair = pieces->size();
    PieceWalk<Ch> walk = {rules, s1, s2, std::ptrdiff_t(len1),
	std::ptrdiff_t(len2), J.data(), pieces, true};
    CutPieces(&walk, opts->words != 0, equal);
    if (!walk.ok) {
	return SD_NO_MEMORY;
    }
    KeepSurrogatePairsWhole(s1, len1, s2, len2, pieces->data() + firstPair,
	    pieces->size() - firstPair);
    return SD_OK;
}

template SdStatus LcsStringPieces(const unsigned char *, std::size_t,
	const unsigned char *, std::size_t, const DiffOpts *,
	const CharRules &, const SdHost *, PieceList *);
template SdStatus LcsStringPieces(const std::uint16_t *, std::size_t,
	const std::uint16_t *, std::size_t, const DiffOpts *,
	const CharRules &, const SdHost *, PieceList *);
template SdStatus LcsStringPieces(const std::uint32_t *, std::size_t,
	const std::uint32_t *, std::size_t, const DiffOpts *,
	const CharRules &, const SdHost *, PieceList *);
