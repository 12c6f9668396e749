/*
 * surrogate_pairs.cpp --
 *
 *	Whole characters in the pieces of the string commands. Tcl 8.6 keeps
 *	a string as 16-bit units, a character beyond U+FFFF as two of them, a
 *	high surrogate (U+D800 to U+DBFF) and a low one (U+DC00 to U+DFFF),
 *	and the matchers compare units: a cut can fall between the two
 *	halves. A viewer shows each piece on its own, and a channel writes a
 *	lone half as bytes that are not UTF-8, so no piece may hold half a
 *	character.
 */

#include "engine.h"

namespace {

inline bool
IsHighSurrogate(std::uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

inline bool
IsLowSurrogate(std::uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/* Whether a cut of s before position pos falls inside a surrogate pair. */
template <typename Ch>
bool
SplitsPair(const Ch *s, std::size_t len, std::size_t pos)
{
    return pos > 0 && pos < len && IsHighSurrogate(s[pos - 1])
	    && IsLowSurrogate(s[pos]);
}

/*
 * Moves the cut of one string between two differing pieces, before and
 * after, that an empty equal piece leaves meeting at pos: the piece before
 * gives its last unit to the one after, or, when it has none, the piece
 * after gives its first unit.
 */

void
MoveCutBetweenDifferences(std::size_t *beforeLength, std::size_t *afterStart,
	std::size_t *afterLength)
{
    if (*beforeLength > 0) {
	--*beforeLength;
	--*afterStart;
	++*afterLength;
    } else if (*afterLength > 0) {
	++*beforeLength;
	++*afterStart;
	--*afterLength;
    }
}

} /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * KeepSurrogatePairsWhole --
 *
 *	Moves every cut that falls inside a surrogate pair by one unit, so
 *	that the differing piece beside it takes the whole character: an
 *	equal pair gives up the half it held at that end, in both strings
 *	alike, so its two pieces stay equal; where an empty equal pair lets
 *	two differing pieces meet, one of them gives its half to the other.
 *	The pieces still join back to both strings, and cuts that fall
 *	between whole characters do not move.
 *
 *	pairs[0, count) are consecutive pieces of s1 and s2, equal and
 *	differing pairs in turn, the first one equal; the position of an
 *	empty equal piece need not be where it lies.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
void
KeepSurrogatePairsWhole(const Ch *s1, std::size_t len1, const Ch *s2,
	std::size_t len2, PiecePair *pairs, std::size_t count)
{
    if constexpr (sizeof(Ch) != 2) {
	(void) s1;
	(void) len1;
	(void) s2;
	(void) len2;
	(void) pairs;
	(void) count;
    } else {
	if (count == 0) {
	    return;
	}

	for (std::size_t t = 0; t < count; t += 2) {
	    PiecePair &equal = pairs[t];

	    /* Its start, after a differing pair. */
	    while (t > 0 && equal.length1 > 0 && equal.length2 > 0
		    && (SplitsPair(s1, len1, equal.start1)
			|| SplitsPair(s2, len2, equal.start2))) {
		PiecePair &before = pairs[t - 1];
		equal.start1++;
		equal.start2++;
		equal.length1--;
		equal.length2--;
		before.length1++;
		before.length2++;
	    }

	    /* Its end, before a differing pair. */
	    while (t + 1 < count && equal.length1 > 0 && equal.length2 > 0
		    && (SplitsPair(s1, len1, equal.start1 + equal.length1)
			|| SplitsPair(s2, len2, equal.start2 + equal.length2))) {
		PiecePair &after = pairs[t + 1];
		equal.length1--;
		equal.length2--;
		after.start1--;
		after.start2--;
		after.length1++;
		after.length2++;
	    }
	}

	/*
	 * Empty equal pairs between two differing pairs, one string at a
	 * time; the cut lies where the pieces before it end.
	 */

	std::size_t at1 = pairs[0].start1 + pairs[0].length1;
	std::size_t at2 = pairs[0].start2 + pairs[0].length2;
	for (std::size_t t = 2; t + 1 < count; t += 2) {
	    PiecePair &before = pairs[t - 1];
	    PiecePair &after = pairs[t + 1];
	    at1 += before.length1;
	    at2 += before.length2;
	    if (pairs[t].length1 == 0 && SplitsPair(s1, len1, at1)) {
		MoveCutBetweenDifferences(&before.length1, &after.start1,
			&after.length1);
		at1 = after.start1;
	    }
	    if (pairs[t].length2 == 0 && SplitsPair(s2, len2, at2)) {
		MoveCutBetweenDifferences(&before.length2, &after.start2,
			&after.length2);
		at2 = after.start2;
	    }
	    at1 += pairs[t].length1;
	    at2 += pairs[t].length2;
	}
    }
}

template void KeepSurrogatePairsWhole(const unsigned char *, std::size_t,
	const unsigned char *, std::size_t, PiecePair *, std::size_t);
template void KeepSurrogatePairsWhole(const std::uint16_t *, std::size_t,
	const std::uint16_t *, std::size_t, PiecePair *, std::size_t);
template void KeepSurrogatePairsWhole(const std::uint32_t *, std::size_t,
	const std::uint32_t *, std::size_t, PiecePair *, std::size_t);
