/*
 * line_identity.cpp --
 *
 *	When two lines count as the same under the options. The hash that
 *	the matching runs on goes over the line's characters with the host's
 *	Unicode classes and stops at the first newline; the comparison that
 *	has the last word goes over its bytes with the C library's classes.
 *	The key of a line hashes what that comparison sees, in the same walk,
 *	so that lines whose hashes collide still fall into different classes.
 */

#include "engine.h"

#include <cctype>

/*
 * One step of the line hash; unsigned arithmetic wraps as intended.
 */

static inline Uint
HashStep(
    Uint h,
    Uint unit)
{
    return h * 129u + unit;
}

/*
 * The hash of a line's characters under the ignore options, up to the
 * first newline. A white space character dropped by -w leaves the state
 * alone, so digits on both sides of it make one run under -nodigit.
 */

static Uint
HashIgnoring(
    const char *string,
    std::size_t length,
    unsigned ignore,
    const CharRules &rules)
{
    enum { ORDINARY, SPACE, DIGIT } state = SPACE;
    const char *p = string;
    const char *const end = string + length;
    std::uint32_t ch = 0;	/* Kept between decodings: the host may
				 * decode a character in two. */
    Uint h = 0;

    while (p < end) {
	const unsigned char byte = (unsigned char) *p;
	if (byte < 0x80) {
	    ch = byte;
	    p++;
	} else {
	    p += rules.decodeUtf8(p, &ch);
	}
	if (ch == '\n') {
	    break;
	}
	if (IsSpaceChar(rules, ch)) {
	    if (ignore & IGNORE_ALL_SPACE) {
		continue;
	    }
	    if (ignore & IGNORE_SPACE_CHANGE) {
		if (state == SPACE) {
		    continue;
		}
		state = SPACE;
		h = HashStep(h, ' ');
		continue;
	    }
	    state = SPACE;
	    h = HashStep(h, ch);
	} else if ((ignore & IGNORE_DIGIT) && IsDigitChar(rules, ch)) {
	    if (state == DIGIT) {
		continue;
	    }
	    state = DIGIT;
	    h = HashStep(h, '0');
	} else {
	    state = ORDINARY;
	    h = HashStep(h, (ignore & IGNORE_CASE) ? ToLowerChar(rules, ch)
		    : ch);
	}
    }
    return h;
}

/*
 * The 64-bit key: eight units at a time stirred into the state, and the
 * number of units at the end, so that a line and the same line with zero
 * units added differ.
 */

static inline std::uint64_t
KeyStep(
    std::uint64_t key,
    std::uint64_t word)
{
    key = (key ^ word) * UINT64_C(0x9E3779B97F4A7C15);
    return key ^ (key >> 29);
}

static inline std::uint64_t
KeyEnd(
    std::uint64_t key,
    std::uint64_t units)
{
    key ^= units;
    key ^= key >> 33;
    key *= UINT64_C(0xFF51AFD7ED558CCD);
    key ^= key >> 33;
    key *= UINT64_C(0xC4CEB9FE1A85EC53);
    return key ^ (key >> 33);
}

/*
 * The realhash of a line, HashStep over each byte in turn taken unsigned,
 * and its key over the same bytes. Four hash steps fold into h * 129^4 +
 * (a * 129^3 + b * 129^2 + c * 129 + d), eight into h * 129^8 plus two
 * such sums: arithmetic modulo 2^32 is a ring, so the value is the same,
 * while the chain of dependent multiplications is an eighth as long (the
 * sums of the bytes do not wait for h). The rest of a line goes four
 * bytes at a time while it can.
 */

static Uint
HashBytes(
    const char *string,
    std::size_t length,
    std::uint64_t *keyPtr)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(string);
    const unsigned char *const end = p + length;
    const Uint pow2 = 129u * 129u, pow3 = pow2 * 129u, pow4 = pow3 * 129u;
    const Uint pow8 = pow4 * pow4;
    const auto fourSteps = [&](const unsigned char *q) {
	return q[0] * pow3 + q[1] * pow2 + q[2] * 129u + q[3];
    };
    Uint h = 0;
    std::uint64_t key = 0;

    while (end - p >= 8) {
	std::uint64_t word;
	std::memcpy(&word, p, sizeof(word));
	key = KeyStep(key, word);
	h = h * pow8 + (fourSteps(p) * pow4 + fourSteps(p + 4));
	p += 8;
    }
    std::uint64_t word = 0;
    int shift = 0;
    if (end - p >= 4) {
	word = std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8
		| std::uint64_t(p[2]) << 16 | std::uint64_t(p[3]) << 24;
	h = h * pow4 + fourSteps(p);
	p += 4;
	shift = 32;
    }
    for (; p < end; shift += 8) {
	word |= std::uint64_t(*p) << shift;
	h = HashStep(h, *p++);
    }
    *keyPtr = KeyEnd(KeyStep(key, word), length);
    return h;
}

/*
 * What NextUnit gives once nothing of a line is left; no byte reads as it.
 */

enum { END_OF_LINE = 0x100 };

/*
 * The next unit of a line from *posPtr as the comparison under the ignore
 * options sees it, moving *posPtr past what it stands for: a byte, lowered
 * under -i; a run of digits, one "0" under -nodigit; a run of white space,
 * one blank under -b, or nothing where the options drop it (everywhere
 * under -w, at the start of the line under -b), in which case the unit is
 * what follows the run. END_OF_LINE when the rest of the line reduces to
 * nothing. Bytes are classified one at a time with the C library's
 * classes and compared as signed values.
 */

static int
NextUnit(
    const char *string,
    std::size_t length,
    std::size_t *posPtr,
    unsigned ignore)
{
    std::size_t pos = *posPtr;

    if (pos >= length) {
	return END_OF_LINE;
    }
    unsigned char c = (unsigned char) string[pos];
    if ((ignore & (IGNORE_ALL_SPACE | IGNORE_SPACE_CHANGE))
	    && std::isspace(c)) {
	std::size_t q = pos;

	while (q < length && std::isspace((unsigned char) string[q])) {
	    q++;
	}
	if ((ignore & IGNORE_ALL_SPACE) || pos == 0) {
	    if (q >= length) {
		*posPtr = q;
		return END_OF_LINE;
	    }
	    pos = q;
	    c = (unsigned char) string[q];
	} else {
	    pos = q - 1;
	    c = ' ';
	}
    }
    if ((ignore & IGNORE_DIGIT) && std::isdigit(c)) {
	while (pos + 1 < length
		&& std::isdigit((unsigned char) string[pos + 1])) {
	    pos++;
	}
	c = '0';
    }
    if ((ignore & IGNORE_CASE) && std::isupper(c)) {
	c = (unsigned char) std::tolower(c);
    }
    *posPtr = pos + 1;
    return (signed char) c;
}

/*
 * The key of a line under the ignore options: its units as NextUnit gives
 * them, eight to a word.
 */

static std::uint64_t
KeyIgnoring(
    const char *string,
    std::size_t length,
    unsigned ignore)
{
    std::uint64_t key = 0, word = 0, units = 0;
    std::size_t pos = 0;

    for (;;) {
	const int unit = NextUnit(string, length, &pos, ignore);
	if (unit == END_OF_LINE) {
	    break;
	}
	word |= std::uint64_t((unsigned char) unit) << (8 * (units % 8));
	if (++units % 8 == 0) {
	    key = KeyStep(key, word);
	    word = 0;
	}
    }
    return KeyEnd(KeyStep(key, word), units);
}

/*
 *----------------------------------------------------------------------
 *
 * HashText --
 *
 *	Hashes the text of a line (after its rewrite list, which the host
 *	applies): the realhash over its bytes, the hash over its characters
 *	under the ignore options (the realhash itself when none is set), and
 *	the key over what CompareText compares.
 *
 *----------------------------------------------------------------------
 */

void
HashText(
    const char *string,
    std::size_t length,
    unsigned ignore,
    const CharRules &rules,
    LineHashes *hashes)
{
    std::uint64_t byteKey;
    hashes->realhash = HashBytes(string, length, &byteKey);
    if (ignore == 0) {
	hashes->hash = hashes->realhash;
	hashes->key = byteKey;
	return;
    }
    hashes->hash = HashIgnoring(string, length, ignore, rules);
    hashes->key = KeyIgnoring(string, length, ignore);
}

/*
 *----------------------------------------------------------------------
 *
 * CompareText --
 *
 *	Compares a line of the first input with one of the second: the whole
 *	text when nothing is ignored, else unit by unit under the ignore
 *	options. Lines are equal only when both walks end together: what is
 *	left of one line once the other is used up must reduce to nothing,
 *	so an empty line equals only a line that the options reduce to
 *	nothing.
 *
 * Results:
 *	0 when the lines count as equal; otherwise nonzero, negative when
 *	the first line's unit (or byte) is the smaller.
 *
 *----------------------------------------------------------------------
 */

int
CompareText(
    const char *string1,
    std::size_t length1,
    const char *string2,
    std::size_t length2,
    unsigned ignore)
{
    if (ignore == 0) {
	if (length1 != length2) {
	    return 1;
	}
	return std::memcmp(string1, string2, length1);
    }

    std::size_t p1 = 0, p2 = 0;
    for (;;) {
	const int u1 = NextUnit(string1, length1, &p1, ignore);
	const int u2 = NextUnit(string2, length2, &p2, ignore);

	if (u1 == END_OF_LINE || u2 == END_OF_LINE) {
	    return (u1 == u2) ? 0 : (u1 == END_OF_LINE ? -1 : 1);
	}
	if (u1 != u2) {
	    return (u1 < u2) ? -1 : 1;
	}
    }
}
