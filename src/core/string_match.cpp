/*
 * string_match.cpp --
 *
 *	The character matcher of diffStrings: the common prefix and suffix of
 *	two strings are stripped, and what is left of each, its middle, is
 *	cut into pieces by long common substrings, recursively.
 */

#include "engine.h"

#include <algorithm>

namespace {

/*
 * The characters of one string and the rules they are read by.
 */

template <typename Ch>
struct Chars {
    const CharRules &rules;
    bool nocase;

    /* Two characters are equal under nocase when their lower-case forms
     * are. */
    bool Equal(Ch a, Ch b) const {
	return a == b || (nocase && ToLowerChar(rules, a)
		== ToLowerChar(rules, b));
    }
    std::uint32_t Folded(Ch c) const {
	return nocase ? ToLowerChar(rules, c) : std::uint32_t(c);
    }
    bool IsWord(Ch c) const { return IsWordChar(rules, c); }
    bool IsSpace(Ch c) const { return IsSpaceChar(rules, c); }
};

/*
 *----------------------------------------------------------------------
 *
 * UniCharFirst --
 *
 *	Finds the first occurrence of needle in haystack, case-insensitively
 *	under nocase.
 *
 * Results:
 *	The position in haystack where the first occurrence begins, or -1
 *	if there is none. An empty needle is never found.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
std::ptrdiff_t
UniCharFirst(
    const Chars<Ch> &chars,
    const Ch *needle,
    std::ptrdiff_t needleLen,
    const Ch *haystack,
    std::ptrdiff_t haystackLen)
{
    if (needleLen <= 0) {
	return -1;
    }

    /*
     * Only positions whose first character matches get the full
     * comparison.
     */

    const std::uint32_t first = chars.Folded(needle[0]);
    for (std::ptrdiff_t p = 0; p <= haystackLen - needleLen; p++) {
	if (chars.Folded(haystack[p]) != first) {
	    continue;
	}
	std::ptrdiff_t t = 1;
	while (t < needleLen && chars.Equal(haystack[p + t], needle[t])) {
	    t++;
	}
	if (t == needleLen) {
	    return p;
	}
    }
    return -1;
}

/*
 * A common substring of two middles: s1[start1, start1+length) equals
 * s2[start2, start2+length).
 */

struct SubstringMatch {
    std::ptrdiff_t start1;
    std::ptrdiff_t start2;
    std::ptrdiff_t length;
};

/*
 *----------------------------------------------------------------------
 *
 * FitMatchToWords --
 *
 *	Cuts the match s1[i, a) = s2[k, b) back to word boundaries: a match
 *	that begins inside a word starts at its first character that is not
 *	a word character, and one that ends inside a word ends at its last
 *	such character. The non-word characters found stay in the match.
 *
 * Results:
 *	The fitted match; its length is 0 when nothing of it is left.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SubstringMatch
FitMatchToWords(
    const Chars<Ch> &chars,
    const Ch *s1,
    std::ptrdiff_t len1,
    const Ch *s2,
    std::ptrdiff_t len2,
    std::ptrdiff_t i,
    std::ptrdiff_t k,
    std::ptrdiff_t a,
    std::ptrdiff_t b)
{
    std::ptrdiff_t st = i;
    if ((i > 0 && chars.IsWord(s1[i - 1]))
	    || (k > 0 && chars.IsWord(s2[k - 1]))) {
	while (st < a && chars.IsWord(s1[st])) {
	    st++;
	}
    }

    std::ptrdiff_t last = a - 1;
    if (((a < len1 && chars.IsWord(s1[a]))
	    || (b < len2 && chars.IsWord(s2[b]))) && st < last) {
	/*
	 * s1[st] is not looked at: when the scan reaches it, the match
	 * keeps that one character.
	 */

	while (last > st && chars.IsWord(s1[last])) {
	    last--;
	}
    }
    return SubstringMatch{st, k + (st - i), last - st + 1};
}

/*
 *----------------------------------------------------------------------
 *
 * FindCommonSubstring --
 *
 *	Looks for a long common substring of s1 and s2, at least three
 *	characters long. A window one character longer than the best match
 *	so far moves along s1; only the first occurrence of each window in
 *	s2 is tried, extended forward only, and under words fitted to word
 *	boundaries. A match is taken only when it is longer than the best
 *	one, so the first match met at each length wins; it need not be the
 *	longest common substring.
 *
 * Results:
 *	true with the match in *bestPtr, or false if none was found.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
bool
FindCommonSubstring(
    const Chars<Ch> &chars,
    const Ch *s1,
    std::ptrdiff_t len1,
    const Ch *s2,
    std::ptrdiff_t len2,
    bool words,
    SubstringMatch *bestPtr)
{
    std::ptrdiff_t bestLen = 2;
    bool found = false;

    for (std::ptrdiff_t i = 0; i + bestLen < len1; i++) {
	const std::ptrdiff_t k = UniCharFirst(chars, s1 + i, bestLen + 1, s2,
		len2);
	if (k < 0) {
	    continue;
	}
	std::ptrdiff_t a = i + bestLen + 1;
	std::ptrdiff_t b = k + bestLen + 1;
	while (a < len1 && b < len2 && chars.Equal(s1[a], s2[b])) {
	    a++;
	    b++;
	}

	SubstringMatch match;
	if (words) {
	    match = FitMatchToWords(chars, s1, len1, s2, len2, i, k, a, b);
	    if (match.length <= bestLen) {
		continue;
	    }
	} else {
	    match = SubstringMatch{i, k, a - i};
	}
	*bestPtr = match;
	bestLen = match.length;
	found = true;
    }
    return found;
}

/*
 * A part of the two middles still to be matched: s1[start1, start1+len1)
 * against s2[start2, start2+len2), positions in the whole strings.
 * equalLen > 0 says that the equal pair of that many characters just
 * before both parts is still to be appended before anything of the part:
 * a split leaves its right part on the stack carrying the equal pair, so
 * the pair comes out between the left part's pairs and the right part's.
 */

struct PendingPart {
    std::size_t start1;
    std::size_t len1;
    std::size_t start2;
    std::size_t len2;
    std::size_t equalLen;
};

/*
 * Each split takes one part and leaves two, so the stack holds at most one
 * part more than the number of equal pairs found; most calls stay within
 * the inline part.
 */

enum { PENDING_INLINE = 16 };

inline bool
AppendPair(PieceList *pieces, std::size_t start1, std::size_t length1,
	std::size_t start2, std::size_t length2)
{
    return pieces->Push(PiecePair{start1, length1, start2, length2});
}

/*
 *----------------------------------------------------------------------
 *
 * CompareMidString --
 *
 *	Cuts the two middles s1[from1, from1+total1) and s2[from2,
 *	from2+total2), left between the common prefix and suffix of two
 *	strings, into pairs of pieces, alternately differing and equal,
 *	beginning and ending with a differing pair. A shorter middle found
 *	whole inside the longer one gives three pairs at once; otherwise a
 *	common substring of three or more characters becomes an equal pair
 *	and the parts on its left and its right are matched the same way.
 *	Parts wait on an explicit stack, so the depth of the splitting costs
 *	no C stack.
 *
 * Results:
 *	SD_OK, or SD_NO_MEMORY.
 *
 * Side effects:
 *	The pairs are appended to pieces.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SdStatus
CompareMidString(
    const Chars<Ch> &chars,
    const Ch *s1,
    std::size_t from1,
    std::size_t total1,
    const Ch *s2,
    std::size_t from2,
    std::size_t total2,
    bool words,
    PieceList *pieces)
{
    SmallBuffer<PendingPart, PENDING_INLINE> pending;
    bool ok = pending.Push(PendingPart{from1, total1, from2, total2, 0});

    while (ok && pending.size() > 0) {
	const PendingPart part = pending.back();
	pending.Pop();
	if (part.equalLen > 0) {
	    ok = AppendPair(pieces, part.start1 - part.equalLen,
		    part.equalLen, part.start2 - part.equalLen, part.equalLen);
	}

	const Ch *const m1 = s1 + part.start1;
	const Ch *const m2 = s2 + part.start2;
	const std::ptrdiff_t len1 = std::ptrdiff_t(part.len1);
	const std::ptrdiff_t len2 = std::ptrdiff_t(part.len2);

	/*
	 * Containment, without regard to words: the occurrence may begin or
	 * end inside a word.
	 */

	if (len1 < len2) {
	    const std::ptrdiff_t k = UniCharFirst(chars, m1, len1, m2, len2);
	    if (k >= 0) {
		const std::size_t at = part.start2 + std::size_t(k);
		ok = ok && AppendPair(pieces, part.start1, 0, part.start2,
			std::size_t(k))
			&& AppendPair(pieces, part.start1, part.len1, at,
			    part.len1)
			&& AppendPair(pieces, part.start1 + part.len1, 0,
			    at + part.len1, part.len2 - std::size_t(k)
			    - part.len1);
		continue;
	    }
	} else if (len2 < len1) {
	    const std::ptrdiff_t k = UniCharFirst(chars, m2, len2, m1, len1);
	    if (k >= 0) {
		const std::size_t at = part.start1 + std::size_t(k);
		ok = ok && AppendPair(pieces, part.start1, std::size_t(k),
			part.start2, 0)
			&& AppendPair(pieces, at, part.len2, part.start2,
			    part.len2)
			&& AppendPair(pieces, at + part.len2, part.len1
			    - std::size_t(k) - part.len2,
			    part.start2 + part.len2, 0);
		continue;
	    }
	}

	SubstringMatch best;
	if (len1 > 3 && len2 > 3 && FindCommonSubstring(chars, m1, len1, m2,
		len2, words, &best)) {
	    const std::size_t end1 = std::size_t(best.start1 + best.length);
	    const std::size_t end2 = std::size_t(best.start2 + best.length);

	    ok = ok && pending.Push(PendingPart{part.start1 + end1,
		    part.len1 - end1, part.start2 + end2, part.len2 - end2,
		    std::size_t(best.length)})
		    && pending.Push(PendingPart{part.start1,
			std::size_t(best.start1), part.start2,
			std::size_t(best.start2), 0});
	    continue;
	}

	ok = ok && AppendPair(pieces, part.start1, part.len1, part.start2,
		part.len2);
    }
    return ok ? SD_OK : SD_NO_MEMORY;
}

/*
 * The number of characters, at most limit, that two arrays have in common
 * from their starts (CommonPrefixLength) or up to their ends, which lie
 * just before a and b (CommonSuffixLength). Exact comparison takes eight
 * bytes at a time up to the word that holds the first difference.
 */

template <typename Ch>
std::size_t
CommonPrefixLength(
    const Chars<Ch> &chars,
    const Ch *a,
    const Ch *b,
    std::size_t limit)
{
    constexpr std::size_t STEP = sizeof(std::uint64_t) / sizeof(Ch);
    std::size_t n = 0;

    if (!chars.nocase) {
	for (; n + STEP <= limit; n += STEP) {
	    std::uint64_t wordA, wordB;
	    std::memcpy(&wordA, a + n, sizeof(wordA));
	    std::memcpy(&wordB, b + n, sizeof(wordB));
	    if (wordA != wordB) {
		break;
	    }
	}
    }
    while (n < limit && chars.Equal(a[n], b[n])) {
	n++;
    }
    return n;
}

template <typename Ch>
std::size_t
CommonSuffixLength(
    const Chars<Ch> &chars,
    const Ch *a,
    const Ch *b,
    std::size_t limit)
{
    constexpr std::size_t STEP = sizeof(std::uint64_t) / sizeof(Ch);
    std::size_t n = 0;

    if (!chars.nocase) {
	for (; n + STEP <= limit; n += STEP) {
	    std::uint64_t wordA, wordB;
	    std::memcpy(&wordA, a - n - STEP, sizeof(wordA));
	    std::memcpy(&wordB, b - n - STEP, sizeof(wordB));
	    if (wordA != wordB) {
		break;
	    }
	}
    }
    while (n < limit && chars.Equal(a[-std::ptrdiff_t(n) - 1],
	    b[-std::ptrdiff_t(n) - 1])) {
	n++;
    }
    return n;
}

} /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * DiffStringPieces --
 *
 *	Cuts two strings into aligned pieces: the common prefix, the pairs
 *	of the middles and the common suffix. options.nocase compares
 *	without case, options.trim leaves the white space at both ends of
 *	each string out of the comparison, options.words keeps the prefix,
 *	the suffix and the matches inside the middles on word boundaries.
 *
 * Results:
 *	SD_OK with the pairs appended to pieces: alternately equal and
 *	differing, beginning and ending with an equal pair; or SD_NO_MEMORY.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SdStatus
DiffStringPieces(const Ch *s1, std::size_t len1, const Ch *s2,
	std::size_t len2, const StringOptions &options, const CharRules &rules,
	PieceList *pieces)
{
    const Chars<Ch> chars = {rules, options.nocase};
    std::size_t start1 = 0, end1 = len1;
    std::size_t start2 = 0, end2 = len2;

    if (options.trim) {
	while (start1 < end1 && chars.IsSpace(s1[start1])) {
	    start1++;
	}
	while (start2 < end2 && chars.IsSpace(s2[start2])) {
	    start2++;
	}
	while (end1 > start1 && chars.IsSpace(s1[end1 - 1])) {
	    end1--;
	}
	while (end2 > start2 && chars.IsSpace(s2[end2 - 1])) {
	    end2--;
	}
    }

    /*
     * Common prefix. Under words a walk stopped by two unequal characters
     * goes back to just after the last non-word character it passed; one
     * stopped by the end of a range keeps all it took.
     */

    std::size_t p1 = start1, p2 = start2;
    {
	const std::size_t limit = std::min(end1 - start1, end2 - start2);
	const std::size_t taken = CommonPrefixLength(chars, s1 + start1,
		s2 + start2, limit);
	std::size_t keep = taken;
	if (options.words && taken < limit) {
	    while (keep > 0 && chars.IsWord(s1[start1 + keep - 1])) {
		keep--;
	    }
	}
	p1 += keep;
	p2 += keep;
    }

    /*
     * Common suffix, never taking more than a middle holds. Under words
     * the suffix may only begin at a non-word character it took, or just
     * after it when that character used a middle up; with none taken
     * there is no suffix at all.
     */

    if (p1 < end1 && p2 < end2) {
	const std::size_t limit = std::min(end1 - p1, end2 - p2);
	const std::size_t taken = CommonSuffixLength(chars, s1 + end1,
		s2 + end2, limit);
	std::size_t drop = taken;
	if (options.words) {
	    /* The earliest non-word character of the suffix taken. */
	    std::size_t first = end1 - taken;
	    while (first < end1 && chars.IsWord(s1[first])) {
		first++;
	    }
	    if (first == end1) {
		drop = 0;
	    } else {
		drop = end1 - first
			- (first == end1 - taken && taken == limit ? 1 : 0);
	    }
	}
	end1 -= drop;
	end2 -= drop;
    }

    if (p1 == end1 && p2 == end2) {
	/*
	 * Nothing differs: one equal pair of the whole strings, which keeps
	 * any trailing white space left out under trim.
	 */

	return AppendPair(pieces, 0, len1, 0, len2) ? SD_OK : SD_NO_MEMORY;
    }
    if (!AppendPair(pieces, 0, p1, 0, p2)) {
	return SD_NO_MEMORY;
    }
    const SdStatus status = CompareMidString(chars, s1, p1, end1 - p1, s2,
	    p2, end2 - p2, options.words, pieces);
    if (status != SD_OK) {
	return status;
    }
    return AppendPair(pieces, end1, len1 - end1, end2, len2 - end2)
	    ? SD_OK : SD_NO_MEMORY;
}

template SdStatus DiffStringPieces(const unsigned char *, std::size_t,
	const unsigned char *, std::size_t, const StringOptions &,
	const CharRules &, PieceList *);
template SdStatus DiffStringPieces(const std::uint16_t *, std::size_t,
	const std::uint16_t *, std::size_t, const StringOptions &,
	const CharRules &, PieceList *);
template SdStatus DiffStringPieces(const std::uint32_t *, std::size_t,
	const std::uint32_t *, std::size_t, const StringOptions &,
	const CharRules &, PieceList *);
