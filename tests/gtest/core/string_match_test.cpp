/*
 * string_match_test.cpp --
 *
 *	The character matcher of diffStrings (DiffStringPieces) against an
 *	oracle that follows the rule step by step: a plain, recursive,
 *	quadratic transcription with character tests of its own, compared
 *	pair for pair on generated strings (small alphabets, which repeat
 *	windows often; real text with random edits; mixed case and letters
 *	beyond ASCII under nocase), with 8-, 16- and 32-bit characters, and
 *	with every part sent through the index as well as with the usual
 *	split between direct search and index. Then the suffix array and the
 *	index on their own, the work bound, the host's stop, a very deep
 *	split, whole characters under 16-bit units for both string commands,
 *	and running out of memory.
 */

#include <gtest/gtest.h>

#include "coresupport.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::u32string Text;	/* Characters as code points. */

/* ---- The rules the matcher is given ------------------------------------ */

/*
 * Beyond ASCII: Latin-1, Greek and Cyrillic letters, a few spaces, and
 * two lowerings that are not one to one: U+0130 lowers to 'i', U+00B5 to
 * U+03BC.
 */

int
DecodeLatin1(const char *src, std::uint32_t *ch)
{
    *ch = (unsigned char) *src;
    return 1;
}

int
WideIsSpace(std::uint32_t c)
{
    return c == 0xA0 || (c >= 0x2000 && c <= 0x200A);
}

int
WideIsDigit(std::uint32_t)
{
    return 0;
}

int
WideIsWordChar(std::uint32_t c)
{
    return (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0xB5
	    || (c >= 0x391 && c <= 0x3C9) || (c >= 0x410 && c <= 0x44F)
	    || c == 0x130;
}

std::uint32_t
WideToLower(std::uint32_t c)
{
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9)
	    || (c >= 0x410 && c <= 0x42F)) {
	return c + 0x20;
    }
    return c == 0x130 ? 'i' : c == 0xB5 ? 0x3BC : c;
}

const CharRules wideRules = {DecodeLatin1, WideIsSpace, WideIsDigit,
    WideIsWordChar, WideToLower};

/* ---- The oracle ----------------------------------------------------------- */

/*
 * The character classes of the rule, written out for the oracle alone:
 * ASCII as Tcl has it and the same letters beyond it as wideRules.
 */

struct OracleChars {
    static bool Letter(std::uint32_t c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
		|| (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7)
		|| c == 0xB5 || (c >= 0x391 && c <= 0x3C9)
		|| (c >= 0x410 && c <= 0x44F) || c == 0x130;
    }
    static bool Word(std::uint32_t c) {
	return Letter(c) || (c >= '0' && c <= '9') || c == '_';
    }
    static bool Space(std::uint32_t c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'
		|| c == '\r' || c == 0xA0 || (c >= 0x2000 && c <= 0x200A);
    }
    static std::uint32_t Lower(std::uint32_t c) {
	if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)
		|| (c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F)) {
	    return c + 0x20;
	}
	if (c == 0x130) {
	    return 'i';
	}
	return c == 0xB5 ? 0x3BC : c;
    }
};

struct Options {
    bool words, nocase, trim;
};

/*
 * diffStrings as Parts of the rule read, on two arrays of characters.
 */

class Oracle {
public:
    Oracle(const std::vector<std::uint32_t> &one,
	    const std::vector<std::uint32_t> &two, const Options &options)
	: a_(one), b_(two), o_(options) {}

    bool Same(std::uint32_t x, std::uint32_t y) const {
	return x == y || (o_.nocase
		&& OracleChars::Lower(x) == OracleChars::Lower(y));
    }

    /* Where the first occurrence of needle begins in haystack, or -1. */
    long Find(const std::vector<std::uint32_t> &needleText, long needle,
	    long needleLen, const std::vector<std::uint32_t> &hayText,
	    long hay, long hayLen) const {
	if (needleLen <= 0) {
	    return -1;
	}
	for (long p = 0; p + needleLen <= hayLen; p++) {
	    long q = 0;
	    while (q < needleLen && Same(hayText[hay + p + q],
		    needleText[needle + q])) {
		q++;
	    }
	    if (q == needleLen) {
		return p;
	    }
	}
	return -1;
    }

    /* The pairs of the middles a[s1, s1+l1) and b[s2, s2+l2). */
    void Middles(long s1, long l1, long s2, long l2,
	    std::vector<PiecePair> *out) const {
	auto pair = [out](long x, long xl, long y, long yl) {
	    out->push_back({std::size_t(x), std::size_t(xl), std::size_t(y),
		std::size_t(yl)});
	};
	if (l1 < l2) {
	    const long k = Find(a_, s1, l1, b_, s2, l2);
	    if (k >= 0) {
		pair(s1, 0, s2, k);
		pair(s1, l1, s2 + k, l1);
		pair(s1 + l1, 0, s2 + k + l1, l2 - k - l1);
		return;
	    }
	} else if (l2 < l1) {
	    const long k = Find(b_, s2, l2, a_, s1, l1);
	    if (k >= 0) {
		pair(s1, k, s2, 0);
		pair(s1 + k, l2, s2, l2);
		pair(s1 + k + l2, l1 - k - l2, s2 + l2, 0);
		return;
	    }
	}
	if (l1 > 3 && l2 > 3) {
	    long bestLen = 2, best1 = -1, best2 = -1;
	    for (long i = 0; i + bestLen < l1; i++) {
		const long k = Find(a_, s1 + i, bestLen + 1, b_, s2, l2);
		if (k < 0) {
		    continue;
		}
		long end1 = i + bestLen + 1, end2 = k + bestLen + 1;
		while (end1 < l1 && end2 < l2 && Same(a_[s1 + end1],
			b_[s2 + end2])) {
		    end1++;
		    end2++;
		}
		long from = i, to = end1 - 1;	/* Inclusive, in a. */
		if (o_.words) {
		    if ((i > 0 && OracleChars::Word(a_[s1 + i - 1]))
			    || (k > 0 && OracleChars::Word(b_[s2 + k - 1]))) {
			while (from < end1 && OracleChars::Word(a_[s1 + from])) {
			    from++;
			}
		    }
		    if (((end1 < l1 && OracleChars::Word(a_[s1 + end1]))
			    || (end2 < l2 && OracleChars::Word(b_[s2 + end2])))
			    && from < to) {
			while (to > from && OracleChars::Word(a_[s1 + to])) {
			    to--;
			}
		    }
		}
		if (to - from + 1 > bestLen) {
		    bestLen = to - from + 1;
		    best1 = from;
		    best2 = k + (from - i);
		}
	    }
	    if (best1 >= 0) {
		Middles(s1, best1, s2, best2, out);
		pair(s1 + best1, bestLen, s2 + best2, bestLen);
		Middles(s1 + best1 + bestLen, l1 - best1 - bestLen,
			s2 + best2 + bestLen, l2 - best2 - bestLen, out);
		return;
	    }
	}
	pair(s1, l1, s2, l2);
    }

    /* The whole command: trimming, prefix, suffix, middles. */
    std::vector<PiecePair> Pieces() const {
	const long len1 = long(a_.size()), len2 = long(b_.size());
	long r1 = 0, e1 = len1, r2 = 0, e2 = len2;
	if (o_.trim) {
	    while (r1 < e1 && OracleChars::Space(a_[r1])) r1++;
	    while (r2 < e2 && OracleChars::Space(b_[r2])) r2++;
	    while (e1 > r1 && OracleChars::Space(a_[e1 - 1])) e1--;
	    while (e2 > r2 && OracleChars::Space(b_[e2 - 1])) e2--;
	}

	/* The prefix walk, with the position after its last non-word
	 * character remembered. */
	long p1 = r1, p2 = r2;
	if (r1 < e1 && r2 < e2) {
	    long remembered1 = r1, remembered2 = r2;
	    bool unequal = false;
	    while (p1 < e1 && p2 < e2) {
		if (!Same(a_[p1], b_[p2])) {
		    unequal = true;
		    break;
		}
		const bool nonWord = !OracleChars::Word(a_[p1]);
		p1++;
		p2++;
		if (nonWord) {
		    remembered1 = p1;
		    remembered2 = p2;
		}
	    }
	    if (o_.words && unequal) {
		p1 = remembered1;
		p2 = remembered2;
	    }
	}

	/* The suffix walk, with its fallback. */
	if (p1 < e1 && p2 < e2) {
	    long f1 = e1, f2 = e2;
	    while (Same(a_[e1 - 1], b_[e2 - 1])) {
		e1--;
		e2--;
		const bool emptied = (e1 == p1 || e2 == p2);
		if (!OracleChars::Word(a_[e1])) {
		    f1 = emptied ? e1 + 1 : e1;
		    f2 = emptied ? e2 + 1 : e2;
		}
		if (emptied) {
		    break;
		}
	    }
	    if (o_.words) {
		e1 = f1;
		e2 = f2;
	    }
	}

	std::vector<PiecePair> out;
	if (p1 == e1 && p2 == e2) {
	    /* Equal middles: the whole strings, one pair. */
	    out.push_back({0, std::size_t(len1), 0, std::size_t(len2)});
	    return out;
	}
	out.push_back({0, std::size_t(p1), 0, std::size_t(p2)});
	Middles(p1, e1 - p1, p2, e2 - p2, &out);
	out.push_back({std::size_t(e1), std::size_t(len1 - e1),
	    std::size_t(e2), std::size_t(len2 - e2)});
	return out;
    }

private:
    const std::vector<std::uint32_t> &a_;
    const std::vector<std::uint32_t> &b_;
    Options o_;
};

/* ---- Running the code under test ------------------------------------------ */

template <typename Ch>
std::vector<Ch>
Widen(const Text &text)
{
    return std::vector<Ch>(text.begin(), text.end());
}

struct Outcome {
    SdStatus status;
    std::vector<PiecePair> pairs;
    StringWork work;
};

template <typename Ch>
Outcome
RunStrings(const std::vector<Ch> &a, const std::vector<Ch> &b,
	const Options &o, std::uint64_t directLimit = STRING_DIRECT_LIMIT,
	std::uint64_t bound = STRING_WORK_BOUND, const SdHost *host = nullptr)
{
    const long before = LiveAllocations();
    Outcome run;
    {
	StringOptions options = {o.nocase, o.trim, o.words};
	options.directLimit = directLimit;
	options.workBound = bound;
	PieceList pieces;
	run.status = DiffStringPieces(a.data(), a.size(), b.data(), b.size(),
		options, wideRules, host, &pieces, &run.work);
	run.pairs.assign(pieces.data(), pieces.data() + pieces.size());
    }
    EXPECT_EQ(LiveAllocations(), before);
    return run;
}

std::string
Show(const std::vector<PiecePair> &pairs)
{
    std::ostringstream text;
    for (const PiecePair &p : pairs) {
	text << "(" << p.start1 << "+" << p.length1 << ", " << p.start2 << "+"
		<< p.length2 << ") ";
    }
    return text.str();
}

bool
SamePairs(const std::vector<PiecePair> &x, const std::vector<PiecePair> &y)
{
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
	    [](const PiecePair &p, const PiecePair &q) {
		return p.start1 == q.start1 && p.length1 == q.length1
			&& p.start2 == q.start2 && p.length2 == q.length2;
	    });
}

/*
 * The pieces cover both strings in order, from their starts. Where an
 * empty piece says it lies does not matter.
 */

bool
JoinsBack(const std::vector<PiecePair> &pairs, std::size_t len1,
	std::size_t len2)
{
    std::size_t at1 = 0, at2 = 0;
    for (const PiecePair &p : pairs) {
	if ((p.length1 > 0 && p.start1 != at1)
		|| (p.length2 > 0 && p.start2 != at2)) {
	    return false;
	}
	at1 += p.length1;
	at2 += p.length2;
    }
    return at1 == len1 && at2 == len2;
}

/*
 * A result's shape: pieces that join back, an odd number of pairs, and
 * equal pairs equal, the first and last one only where trim leaves them
 * uncompared.
 */

template <typename Ch>
void
CheckShape(const std::vector<Ch> &a, const std::vector<Ch> &b,
	const std::vector<PiecePair> &pairs)
{
    ASSERT_TRUE(JoinsBack(pairs, a.size(), b.size())) << Show(pairs);
    ASSERT_EQ(pairs.size() % 2, 1u);
    for (std::size_t j = 2; j + 1 < pairs.size(); j += 2) {
	ASSERT_EQ(pairs[j].length1, pairs[j].length2) << j;
	for (std::size_t k = 0; k < pairs[j].length1; k++) {
	    ASSERT_EQ(a[pairs[j].start1 + k], b[pairs[j].start2 + k]) << j;
	}
    }
}

/* ---- Generated inputs ----------------------------------------------------- */

/*
 * The regression cases' text (tests/regress/longtext.txt: prose, C, Tcl,
 * messages in seven languages, minified JSON), as code points.
 */

const Text &
RealText()
{
    static const Text text = [] {
	std::ifstream in(SEQDELTA_TEST_TEXT, std::ios::binary);
	std::ostringstream bytes;
	bytes << in.rdbuf();
	const std::string utf8 = bytes.str();
	Text decoded;
	for (std::size_t k = 0; k < utf8.size(); ) {
	    const unsigned char c = (unsigned char) utf8[k];
	    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
	    char32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
	    for (int t = 1; t < length && k + t < utf8.size(); t++) {
		code = (code << 6) | ((unsigned char) utf8[k + t] & 0x3F);
	    }
	    decoded += code;
	    k += std::size_t(length);
	}
	return decoded;
    }();
    return text;
}

/*
 * A slice of the real text; characters beyond limit become '?'. Slices
 * longer than the text go on in copies of it whose ASCII letters are
 * shifted, so that they do not repeat it.
 */

Text
RealSlice(std::size_t length, std::mt19937 &random, char32_t limit = 0x10FFFF)
{
    Text text = RealText();
    for (int shift = 1; text.size() < length + 2; shift++) {
	for (char32_t c : RealText()) {
	    if (c >= 'a' && c <= 'z') {
		c = 'a' + (c - 'a' + char32_t(shift)) % 26;
	    }
	    text += c;
	}
    }
    const std::size_t from = random() % (text.size() - length - 1);
    Text out = text.substr(from, length);
    for (char32_t &c : out) {
	if (c > limit) {
	    c = '?';
	}
    }
    return out;
}

Text
RandomText(std::size_t length, const Text &alphabet, std::mt19937 &random)
{
    Text out;
    for (std::size_t k = 0; k < length; k++) {
	out += alphabet[random() % alphabet.size()];
    }
    return out;
}

/*
 * A random edit of text: characters replaced, inserted, deleted, words
 * put in, case flipped, and with wide true letters beyond ASCII.
 */

Text
Edit(const Text &text, int edits, std::mt19937 &random, bool wide,
	const Text &alphabet)
{
    static const char32_t extra[] = {0xE9, 0xC9, 0xB5, 0x3BC, 0x130, 'I',
	'i', 0x3A3, 0x3C3, 0x416, 0x436, 0xA0, 0x2003};
    Text out = text;
    for (int e = 0; e < edits; e++) {
	const std::size_t at = out.empty() ? 0 : random() % (out.size() + 1);
	char32_t c = alphabet[random() % alphabet.size()];
	if (wide && random() % 4 == 0) {
	    c = extra[random() % (sizeof(extra) / sizeof(extra[0]))];
	}
	switch (random() % 5) {
	case 0:
	    if (at < out.size()) {
		out[at] = c;
	    }
	    break;
	case 1:
	    out.insert(out.begin() + long(at), c);
	    break;
	case 2:
	    if (at < out.size()) {
		out.erase(out.begin() + long(at));
	    }
	    break;
	case 3:
	    if (at < out.size()) {
		const char32_t x = out[at];
		if (x >= 'a' && x <= 'z') {
		    out[at] = x - 32;
		} else if (x >= 'A' && x <= 'Z') {
		    out[at] = x + 32;
		}
	    }
	    break;
	default:
	    out.insert(at, RandomText(1 + random() % 6, alphabet, random));
	    break;
	}
    }
    return out;
}

/*
 * Compares the code under test with the oracle on one pair, for every
 * option set, through the usual split and through the index alone.
 */

template <typename Ch>
void
CheckPair(const Text &one, const Text &two, const char *what, int seed)
{
    const std::vector<Ch> a = Widen<Ch>(one), b = Widen<Ch>(two);
    const std::vector<std::uint32_t> wide1(a.begin(), a.end());
    const std::vector<std::uint32_t> wide2(b.begin(), b.end());
    for (int flags = 0; flags < 8; flags++) {
	const Options o = {(flags & 1) != 0, (flags & 2) != 0,
	    (flags & 4) != 0};
	const std::vector<PiecePair> expected = Oracle(wide1, wide2,
		o).Pieces();
	for (std::uint64_t limit : {std::uint64_t(STRING_DIRECT_LIMIT),
		std::uint64_t(0)}) {
	    const Outcome run = RunStrings(a, b, o, limit);
	    ASSERT_EQ(run.status, SD_OK);
	    ASSERT_FALSE(run.work.bounded);
	    ASSERT_TRUE(SamePairs(run.pairs, expected))
		    << what << " seed " << seed << " chars " << sizeof(Ch)
		    << " words " << o.words << " nocase " << o.nocase
		    << " trim " << o.trim << " direct limit " << limit
		    << "\n got  " << Show(run.pairs) << "\n want "
		    << Show(expected);
	}
    }
}

} /* namespace */

/* ---- The suffix array and the index --------------------------------------- */

TEST(SuffixArray, SortsLikeComparingSuffixes)
{
    std::mt19937 random(11);
    for (int round = 0; round < 400; round++) {
	const int n = 1 + int(random() % 300);
	const int alphabet = 2 + int(random() % (round % 3 == 0 ? 2 : 30));
	std::vector<std::int32_t> text(std::size_t(n) + 1);
	for (int k = 0; k < n; k++) {
	    text[k] = 1 + std::int32_t(random() % std::uint32_t(alphabet - 1));
	}
	text[n] = 0;
	std::vector<std::int32_t> SA(text.size());
	ASSERT_EQ(BuildSuffixArray(text.data(), SA.data(),
		std::int32_t(text.size()), alphabet), SD_OK);
	std::vector<std::int32_t> expected(text.size());
	for (std::size_t k = 0; k < expected.size(); k++) {
	    expected[k] = std::int32_t(k);
	}
	std::sort(expected.begin(), expected.end(),
		[&](std::int32_t x, std::int32_t y) {
		    return std::lexicographical_compare(text.begin() + x,
			    text.end(), text.begin() + y, text.end());
		});
	ASSERT_EQ(SA, expected) << "round " << round;
    }
}

/*
 * Every answer of the index against a search of the text itself, the
 * queries in the order the matcher asks them (ranges that start later and
 * later) and then out of it.
 */

TEST(SubstringIndex, AnswersAsSearchingTheStrings)
{
    std::mt19937 random(12);
    for (int round = 0; round < 60; round++) {
	const std::int32_t n1 = 1 + std::int32_t(random() % 120);
	const std::int32_t n2 = 1 + std::int32_t(random() % 120);
	const std::int32_t symbols = 2 + std::int32_t(random() % 3);
	std::vector<std::int32_t> s1(n1), s2(n2);
	for (std::int32_t &c : s1) {
	    c = 2 + std::int32_t(random() % std::uint32_t(symbols));
	}
	for (std::int32_t &c : s2) {
	    c = 2 + std::int32_t(random() % std::uint32_t(symbols));
	}
	std::vector<std::int32_t> text(s1);
	text.push_back(1);
	text.insert(text.end(), s2.begin(), s2.end());
	text.push_back(0);
	SubstringIndex index;
	ASSERT_EQ(index.Build(text.data(), n1, n2, symbols + 2), SD_OK);

	auto occursAt = [](const std::vector<std::int32_t> &needle,
		std::int32_t pos, std::int32_t length,
		const std::vector<std::int32_t> &hay, std::int32_t at) {
	    return std::equal(needle.begin() + pos,
		    needle.begin() + pos + length, hay.begin() + at);
	};
	for (int query = 0; query < 400; query++) {
	    const bool ordered = query < 300;
	    const std::int32_t lo2 = ordered ? query * n2 / 300
		    : std::int32_t(random() % std::uint32_t(n2));
	    const std::int32_t hi2 = lo2 + std::int32_t(random()
		    % std::uint32_t(n2 - lo2 + 1));
	    const std::int32_t pos1 = std::int32_t(random()
		    % std::uint32_t(n1));
	    const std::int32_t length = 1 + std::int32_t(random()
		    % std::uint32_t(n1 - pos1));

	    std::int32_t want = -1;
	    for (std::int32_t at = lo2; at + length <= hi2 && want < 0; at++) {
		if (occursAt(s1, pos1, length, s2, at)) {
		    want = at;
		}
	    }
	    std::int32_t got = -1;
	    if (!index.FirstInSecond(pos1, length, lo2, hi2, &got)) {
		got = -1;
	    }
	    ASSERT_EQ(got, want) << round << " " << query;

	    const std::int32_t pos2 = std::int32_t(random()
		    % std::uint32_t(n2));
	    std::int32_t common = 0;
	    while (pos1 + common < n1 && pos2 + common < n2
		    && s1[pos1 + common] == s2[pos2 + common]) {
		common++;
	    }
	    ASSERT_EQ(index.CommonLength(pos1, pos2), common);

	    std::int32_t next = pos1;
	    while (next < n1) {
		bool occurs = false;
		for (std::int32_t at = 0; next + length <= n1
			&& at + length <= n2 && !occurs; at++) {
		    occurs = occursAt(s1, next, length, s2, at);
		}
		if (occurs) {
		    break;
		}
		next++;
	    }
	    ASSERT_EQ(index.NextOccurring(pos1, length), next);
	}

	/* The other way round, for containment. */
	for (std::int32_t lo1 = 0; lo1 < n1; lo1 += 7) {
	    const std::int32_t pos2 = std::int32_t(random()
		    % std::uint32_t(n2));
	    const std::int32_t length = 1 + std::int32_t(random()
		    % std::uint32_t(std::min(n2 - pos2, 4)));
	    std::int32_t want = -1;
	    for (std::int32_t at = lo1; at + length <= n1 && want < 0; at++) {
		if (occursAt(s2, pos2, length, s1, at)) {
		    want = at;
		}
	    }
	    std::int32_t got = -1;
	    if (!index.FirstInFirst(pos2, length, lo1, n1, &got)) {
		got = -1;
	    }
	    ASSERT_EQ(got, want);
	}
    }
}

/* ---- The rule --------------------------------------------------------------- */

/* The examples that the rule spells out, as whole calls. */
TEST(StringMatch, CasesOfTheRule)
{
    struct Case {
	const char32_t *one;
	const char32_t *two;
	const char *options;	/* w: words, i: nocase, b: trim. */
	std::vector<Text> pieces;	/* One, two, one, two, ... */
    };
    const Case cases[] = {
	{U"abc", U"abd", "", {U"ab", U"ab", U"c", U"d", U"", U""}},
	{U"", U"x", "", {U"", U"", U"", U"x", U"", U""}},
	{U"", U"", "", {U"", U""}},
	{U"abc", U"abc", "", {U"abc", U"abc"}},
	{U"Hello", U"hello", "i", {U"Hello", U"hello"}},
	{U"  abc", U"abc", "b", {U"  abc", U"abc"}},
	/* Equal middles: the whole strings, trailing white space and all. */
	{U"abc  ", U"abc", "b", {U"abc  ", U"abc"}},
	{U"abc  x", U"abc  y ", "b",
	    {U"abc  ", U"abc  ", U"x", U"y", U"", U" "}},
	{U"  ", U"x", "b", {U"  ", U"", U"", U"x", U"", U""}},
	{U"hello world", U"hello there world", "",
	    {U"hello ", U"hello ", U"", U"there ", U"world", U"world"}},
	{U"hello world", U"hello there world", "w",
	    {U"hello ", U"hello ", U"", U"there ", U"world", U"world", U"",
		U"", U"", U""}},
	{U"The quick brown fox", U"The quack brown fax", "",
	    {U"The qu", U"The qu", U"i", U"a", U"ck brown f", U"ck brown f",
		U"o", U"a", U"x", U"x"}},
	{U"The quick brown fox", U"The quack brown fax", "w",
	    {U"The ", U"The ", U"quick", U"quack", U" brown ", U" brown ",
		U"fox", U"fax", U"", U""}},
	{U"set apple 1", U"set pineapple 2", "",
	    {U"set ", U"set ", U"", U"pine", U"apple ", U"apple ", U"1", U"2",
		U"", U""}},
	{U"set apple 1", U"set pineapple 2", "w",
	    {U"set ", U"set ", U"apple 1", U"pineapple 2", U"", U""}},
	{U"helloworld", U"hello", "w",
	    {U"hello", U"hello", U"world", U"", U"", U""}},
	{U"+b", U"c+b", "w", {U"", U"", U"", U"c", U"+", U"+", U"", U"",
	    U"b", U"b"}},
	{U"+b", U"c+b", "", {U"", U"", U"", U"c", U"+b", U"+b"}},
	{U"x+b", U"c+b", "w", {U"", U"", U"x", U"c", U"+b", U"+b"}},
	/* Middles, the prefix and suffix being empty. */
	{U"abc", U"xabcx", "", {U"", U"", U"", U"x", U"abc", U"abc", U"", U"x",
	    U"", U""}},
	{U"ABC", U"xabcx", "i", {U"", U"", U"", U"x", U"ABC", U"abc", U"",
	    U"x", U"", U""}},
	{U"abc", U"xABCx", "", {U"", U"", U"abc", U"xABCx", U"", U""}},
	{U"wxyz", U"abcd", "", {U"", U"", U"wxyz", U"abcd", U"", U""}},
	{U"abcd", U"xbcdy", "", {U"", U"", U"a", U"x", U"bcd", U"bcd", U"",
	    U"y", U"", U""}},
	{U"zabcdz", U"abcyabcd", "", {U"", U"", U"z", U"", U"abc", U"abc",
	    U"dz", U"yabcd", U"", U""}},
	{U"quick brown fox", U"quack brown fax", "w",
	    {U"", U"", U"quick", U"quack", U" brown ", U" brown ", U"fox",
		U"fax", U"", U""}},
	{U"apple 1", U"pineapple 2", "w",
	    {U"", U"", U"apple 1", U"pineapple 2", U"", U""}},
    };
    for (const Case &c : cases) {
	const Options o = {std::strchr(c.options, 'w') != nullptr,
	    std::strchr(c.options, 'i') != nullptr,
	    std::strchr(c.options, 'b') != nullptr};
	const Text one = c.one, two = c.two;
	for (std::uint64_t limit : {std::uint64_t(STRING_DIRECT_LIMIT),
		std::uint64_t(0)}) {
	    const Outcome run = RunStrings(Widen<std::uint32_t>(one),
		    Widen<std::uint32_t>(two), o, limit);
	    ASSERT_EQ(run.status, SD_OK);
	    std::vector<Text> pieces;
	    for (const PiecePair &p : run.pairs) {
		pieces.push_back(one.substr(p.start1, p.length1));
		pieces.push_back(two.substr(p.start2, p.length2));
	    }
	    EXPECT_EQ(pieces, c.pieces) << Show(run.pairs);
	}
    }

    /* NUL is an ordinary character, in the prefix and the middles. */
    const Text one(U"a\0bxyz\0q", 8), two(U"a\0cxyz\0r", 8);
    const Outcome run = RunStrings(Widen<std::uint32_t>(one),
	    Widen<std::uint32_t>(two), Options{false, false, false});
    EXPECT_EQ(Show(run.pairs), "(0+2, 0+2) (2+1, 2+1) (3+4, 3+4) (7+1, 7+1) "
	    "(8+0, 8+0) ");
}

TEST(StringMatch, SmallAlphabetsAgreeWithTheRule)
{
    std::mt19937 random(1);
    const Text alphabets[] = {U"ab", U"abc", U"aAbB", U"ab c", U"a\u00b5\u03bcB",
	U"a\u0130iI-", U"x.y -_"};
    for (int round = 0; round < 1200; round++) {
	const Text &alphabet = alphabets[round % 7];
	const std::size_t length = random() % (round % 10 == 0 ? 400 : 60);
	const Text one = RandomText(length, alphabet, random);
	const Text two = (random() % 3 == 0)
		? RandomText(random() % 60, alphabet, random)
		: Edit(one, 1 + int(random() % 8), random, false, alphabet);
	CheckPair<std::uint32_t>(one, two, "small alphabet", round);
	if (round % 3 == 0) {
	    CheckPair<std::uint16_t>(one, two, "small alphabet", round);
	}
	if (HasFatalFailure()) {
	    return;
	}
    }
}

TEST(StringMatch, RealTextWithEditsAgreesWithTheRule)
{
    std::mt19937 random(2);
    const Text letters = U"etaoinshrdlu ETAOIN_(){};,.0123456789";
    for (int round = 0; round < 150; round++) {
	std::size_t length;
	if (round < 100) {
	    length = 1 + random() % 300;
	} else if (round < 145) {
	    length = 300 + random() % 1700;
	} else {
	    length = 4000 + random() % 1000;
	}
	const int edits = 1 + int(random() % (round < 145 ? 20 : 6));
	switch (round % 4) {
	case 0: {
	    const Text one = RealSlice(length, random, 0xFFFF);
	    CheckPair<std::uint16_t>(one, Edit(one, edits, random, true,
		    letters), "real text", round);
	    break;
	}
	case 1: {
	    const Text one = RealSlice(length, random);
	    CheckPair<std::uint32_t>(one, Edit(one, edits, random, true,
		    letters), "real text", round);
	    break;
	}
	default: {
	    const Text one = RealSlice(length, random, 0x7F);
	    CheckPair<unsigned char>(one, Edit(one, edits, random, false,
		    letters), "real text", round);
	    break;
	}
	}
	if (HasFatalFailure()) {
	    return;
	}
    }
}

/* Equal lines with evenly spaced edits split one equal pair at a time. */
TEST(StringMatch, PeeledLinesAgreeWithTheRule)
{
    std::mt19937 random(3);
    for (int round = 0; round < 8; round++) {
	const Text one = RealSlice(500 + random() % 700, random, 0x7F);
	Text two = one;
	const std::size_t step = 8 + random() % 40;
	for (std::size_t at = step; at < two.size(); at += step) {
	    two[at] = (two[at] == U'#') ? U'%' : U'#';
	}
	CheckPair<unsigned char>(one, two, "peeled", round);
	if (HasFatalFailure()) {
	    return;
	}
    }
}

TEST(StringMatch, CharacterWidthsGiveTheSamePairsOnAscii)
{
    std::mt19937 random(4);
    for (int round = 0; round < 40; round++) {
	const Text one = RealSlice(200 + random() % 2000, random, 0x7F);
	const Text two = Edit(one, 10, random, false, U"xyz (;");
	for (int flags = 0; flags < 8; flags++) {
	    const Options o = {(flags & 1) != 0, (flags & 2) != 0,
		(flags & 4) != 0};
	    const Outcome narrow = RunStrings(Widen<unsigned char>(one),
		    Widen<unsigned char>(two), o, 0);
	    const Outcome middle = RunStrings(Widen<std::uint16_t>(one),
		    Widen<std::uint16_t>(two), o, 0);
	    const Outcome wide = RunStrings(Widen<std::uint32_t>(one),
		    Widen<std::uint32_t>(two), o);
	    ASSERT_TRUE(SamePairs(narrow.pairs, middle.pairs));
	    ASSERT_TRUE(SamePairs(narrow.pairs, wide.pairs));
	}
    }
}

/*
 * Tens of thousands of equal pairs, each found at the start of what is
 * left: blocks of four distinct characters, separated by x in one string
 * and y in the other, so that every search finds the next block and
 * nothing longer. The splits nest as deep as there are blocks; the first
 * block is the common prefix, the last the common suffix.
 */

TEST(StringMatch, DeepSplitsHoldOnTheExplicitStack)
{
    const int blocks = 40000;
    std::vector<std::uint16_t> a, b;
    std::vector<PiecePair> expected;
    auto block = [](int j, int k) {
	/* Four characters from 0x100 up, distinct for each j. */
	return std::uint16_t(0x100 + ((j >> (4 * k)) & 0xF) + 16 * k);
    };
    for (int j = 0; j < blocks; j++) {
	if (j > 0) {
	    expected.push_back({a.size(), 1, b.size(), 1});
	    a.push_back('x');
	    b.push_back('y');
	}
	expected.push_back({a.size(), 4, b.size(), 4});
	for (int k = 0; k < 4; k++) {
	    a.push_back(block(j, k));
	    b.push_back(block(j, k));
	}
    }
    const Outcome run = RunStrings(a, b, Options{false, false, false});
    EXPECT_EQ(run.status, SD_OK);
    EXPECT_FALSE(run.work.bounded);
    ASSERT_EQ(run.pairs.size(), expected.size());
    EXPECT_TRUE(SamePairs(run.pairs, expected));
}

/* ---- The work bound and the host ----------------------------------------- */

TEST(WorkBound, PastTheBoundPartsComeOutWholeAndJoinBack)
{
    std::mt19937 random(5);
    const Text one = RealSlice(20000, random, 0x7F);
    Text two = one;
    for (std::size_t at = 37; at < two.size(); at += 37) {
	two[at] = U'#';
    }
    const std::vector<unsigned char> a = Widen<unsigned char>(one);
    const std::vector<unsigned char> b = Widen<unsigned char>(two);
    const Options o = {false, false, false};
    const Outcome whole = RunStrings(a, b, o);
    ASSERT_EQ(whole.status, SD_OK);
    ASSERT_FALSE(whole.work.bounded);
    CheckShape(a, b, whole.pairs);
    ASSERT_GT(whole.work.units, 0u);

    /* The bound is reached only by work beyond it. */
    const Outcome exact = RunStrings(a, b, o, STRING_DIRECT_LIMIT,
	    whole.work.units);
    EXPECT_FALSE(exact.work.bounded);
    EXPECT_TRUE(SamePairs(exact.pairs, whole.pairs));

    for (std::uint64_t bound : {whole.work.units - 1, whole.work.units / 2,
	    whole.work.units / 10, std::uint64_t(1000), std::uint64_t(0)}) {
	const Outcome cut = RunStrings(a, b, o, STRING_DIRECT_LIMIT, bound);
	EXPECT_EQ(cut.status, SD_OK);
	EXPECT_TRUE(cut.work.bounded) << bound;
	CheckShape(a, b, cut.pairs);
	EXPECT_LT(cut.pairs.size(), whole.pairs.size());

	/*
	 * What was split before the bound is what the whole run split: the
	 * pairs agree up to the part that went out whole, and every pair
	 * after it is an equal pair of the whole run or a part of it, whole.
	 */

	std::size_t same = 0;
	while (same < cut.pairs.size() && SamePairs({cut.pairs[same]},
		{whole.pairs[same]})) {
	    same++;
	}
	EXPECT_GE(same + 1, cut.pairs.size() - cut.pairs.size() / 2);
    }
}

TEST(WorkBound, LongOrdinaryLinesStayWithinIt)
{
    std::mt19937 random(6);
    const Text letters = U"etaoinshrdlu ";

    /* 300,000 characters, an edit every 30 on average or exactly. */
    const Text one = RealSlice(300000, random, 0xFFFF);
    const Text scattered = Edit(one, 10000, random, false, letters);
    Text even = one;
    for (std::size_t at = 30; at < even.size(); at += 30) {
	even[at] = U'#';
    }
    for (const Text *two : {&scattered, static_cast<const Text *>(&even)}) {
	for (int words = 0; words < 2; words++) {
	    const std::vector<std::uint16_t> a = Widen<std::uint16_t>(one);
	    const std::vector<std::uint16_t> b = Widen<std::uint16_t>(*two);
	    const Outcome run = RunStrings(a, b, Options{words != 0, false,
		    false});
	    EXPECT_EQ(run.status, SD_OK);
	    EXPECT_FALSE(run.work.bounded) << "work " << run.work.units;
	    EXPECT_LT(run.work.units, STRING_WORK_BOUND / 4);
	    EXPECT_GT(run.pairs.size(), one.size() / 100);
	    CheckShape(a, b, run.pairs);
	}
    }
}

/* Middles too long to index are one differing pair, at once. */
TEST(WorkBound, MiddlesTooLongToIndexComeOutWhole)
{
    const std::size_t half = STRING_INDEX_MAX_CHARS / 2 + 1;
    std::vector<unsigned char> a(half, 'a'), b(half, 'a');
    a[0] = 'x';
    b[0] = 'y';
    a[half - 1] = 'x';
    b[half - 1] = 'y';
    const Options o = {false, false, false};
    const Outcome run = RunStrings(a, b, o);
    EXPECT_EQ(run.status, SD_OK);
    EXPECT_TRUE(run.work.bounded);
    ASSERT_EQ(run.pairs.size(), 3u);
    EXPECT_EQ(run.pairs[1].length1, half);
    EXPECT_EQ(run.pairs[1].length2, half);

    /* A character less on each side, and they are matched. */
    a.pop_back();
    b.pop_back();
    a.back() = 'x';
    b.back() = 'y';
    const Outcome fits = RunStrings(a, b, o);
    EXPECT_EQ(fits.status, SD_OK);
    EXPECT_FALSE(fits.work.bounded);
    EXPECT_EQ(fits.pairs.size(), 5u);
}

namespace {

/* A host that says stop at its answer-th question. */
struct CountingHost {
    long asked = 0;
    long answer = 0;

    static bool Interrupted(void *clientData) {
	CountingHost *host = static_cast<CountingHost *>(clientData);
	return ++host->asked >= host->answer;
    }
};

} /* namespace */

TEST(Host, AStopEndsTheCallWithNothingLeft)
{
    std::mt19937 random(7);
    const Text one = RealSlice(30000, random, 0x7F);
    Text two = one;
    for (std::size_t at = 23; at < two.size(); at += 23) {
	two[at] = U'#';
    }
    const std::vector<unsigned char> a = Widen<unsigned char>(one);
    const std::vector<unsigned char> b = Widen<unsigned char>(two);
    for (long answer : {1L, 2L, 5L}) {
	CountingHost counting;
	counting.answer = answer;
	const SdHost host = {CountingHost::Interrupted, &counting};
	const Outcome run = RunStrings(a, b, Options{true, false, false},
		STRING_DIRECT_LIMIT, STRING_WORK_BOUND, &host);
	EXPECT_EQ(run.status, SD_STOPPED) << answer;
	EXPECT_EQ(counting.asked, answer);
    }

    /* A host that never says stop is asked, and changes nothing. */
    CountingHost patient;
    patient.answer = LONG_MAX;
    const SdHost host = {CountingHost::Interrupted, &patient};
    const Options o = {false, false, false};
    const Outcome asked = RunStrings(a, b, o, STRING_DIRECT_LIMIT,
	    STRING_WORK_BOUND, &host);
    EXPECT_EQ(asked.status, SD_OK);
    EXPECT_GT(patient.asked, 0);
    EXPECT_TRUE(SamePairs(asked.pairs, RunStrings(a, b, o).pairs));
}

/* ---- Whole characters under 16-bit units ----------------------------------- */

namespace {

std::vector<std::uint16_t>
Utf16(const Text &text)
{
    std::vector<std::uint16_t> out;
    for (char32_t c : text) {
	if (c >= 0x10000) {
	    out.push_back(std::uint16_t(0xD800 + ((c - 0x10000) >> 10)));
	    out.push_back(std::uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
	} else {
	    out.push_back(std::uint16_t(c));
	}
    }
    return out;
}

bool
SplitsPair(const std::vector<std::uint16_t> &s, std::size_t pos)
{
    return pos > 0 && pos < s.size() && s[pos - 1] >= 0xD800
	    && s[pos - 1] <= 0xDBFF && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF;
}

/* diffStrings2 on 16-bit units, as pairs. */
std::vector<PiecePair>
RunLcsStrings(const std::vector<std::uint16_t> &a,
	const std::vector<std::uint16_t> &b, unsigned ignore, bool words)
{
    Opts opts;
    opts.opts.ignore = ignore;
    opts.opts.words = words;
    PieceList pieces;
    EXPECT_EQ(LcsStringPieces(a.data(), a.size(), b.data(), b.size(),
	    &opts.opts, wideRules, nullptr, &pieces), SD_OK);
    return std::vector<PiecePair>(pieces.data(), pieces.data() + pieces.size());
}

} /* namespace */

TEST(Surrogates, NoPieceHoldsHalfACharacter)
{
    struct Case {
	const char32_t *one;
	const char32_t *two;
	std::vector<Text> pieces;	/* As characters, for both commands. */
    };
    const Case cases[] = {
	/* The common prefix held the high half of both. */
	{U"a\U0001F600b", U"a\U0001F601b",
	    {U"a", U"a", U"\U0001F600", U"\U0001F601", U"b", U"b"}},
	/* The common suffix held the low half of both. */
	{U"a\U0001F600", U"a\U0001F400",
	    {U"a", U"a", U"\U0001F600", U"\U0001F400", U"", U""}},
	/* An inserted character beyond the plane, cut whole already. */
	{U"x\U0001F600y", U"x\U0001F600\U0001F600y",
	    {U"x\U0001F600", U"x\U0001F600", U"", U"\U0001F600", U"y", U"y"}},
	/* Text without surrogates is cut as before. */
	{U"The quick brown fox", U"The quack brown fax",
	    {U"The qu", U"The qu", U"i", U"a", U"ck brown f", U"ck brown f",
		U"o", U"a", U"x", U"x"}},
    };
    auto check = [](const Case &c, const std::vector<PiecePair> &pairs,
	    const char *command) {
	const std::vector<std::uint16_t> a = Utf16(c.one), b = Utf16(c.two);
	ASSERT_EQ(pairs.size() * 2, c.pieces.size()) << command << " "
		<< Show(pairs);
	for (std::size_t j = 0; j < pairs.size(); j++) {
	    const PiecePair &p = pairs[j];
	    EXPECT_EQ(std::vector<std::uint16_t>(a.begin() + long(p.start1),
		    a.begin() + long(p.start1 + p.length1)),
		    Utf16(c.pieces[2 * j])) << command << " pair " << j;
	    EXPECT_EQ(std::vector<std::uint16_t>(b.begin() + long(p.start2),
		    b.begin() + long(p.start2 + p.length2)),
		    Utf16(c.pieces[2 * j + 1])) << command << " pair " << j;
	}
    };
    for (const Case &c : cases) {
	check(c, RunStrings(Utf16(c.one), Utf16(c.two),
		Options{false, false, false}).pairs, "diffStrings");
	check(c, RunLcsStrings(Utf16(c.one), Utf16(c.two), 0, false),
		"diffStrings2");
    }

    /* The middles of diffStrings: an equal pair began with a low half,
     * or gave up a half at both ends. */
    const Case middles[] = {
	{U"\U0001F600abcd-", U"\U0001F400abcd+",
	    {U"", U"", U"\U0001F600", U"\U0001F400", U"abcd", U"abcd", U"-",
		U"+", U"", U""}},
	{U"-\U0001F600abc\U0001F600-", U"+\U0001F400abc\U0001F401+",
	    {U"", U"", U"-\U0001F600", U"+\U0001F400", U"abc", U"abc",
		U"\U0001F600-", U"\U0001F401+", U"", U""}},
    };
    for (const Case &c : middles) {
	check(c, RunStrings(Utf16(c.one), Utf16(c.two),
		Options{false, false, false}).pairs, "diffStrings");
    }
}

/*
 * On strings of surrogate halves, paired and lone, the cuts that the rule
 * puts inside a pair move by one unit into the equal pair beside them,
 * and no other cut moves; the same for diffStrings2 against its own pairs
 * on the same strings as 32-bit units, where no half is half a character.
 */

TEST(Surrogates, CutsMoveOnlyOffSplitPairs)
{
    std::mt19937 random(8);
    const Text alphabet = {0xD83D, 0xDE00, 0xDE01, 0xD83E, 'a', 'b', ' '};
    int moved = 0;
    for (int round = 0; round < 3000; round++) {
	const Text one = RandomText(random() % 40, alphabet, random);
	const Text two = Edit(one, 1 + int(random() % 4), random, false,
		alphabet);
	const std::vector<std::uint16_t> a = Widen<std::uint16_t>(one);
	const std::vector<std::uint16_t> b = Widen<std::uint16_t>(two);
	const bool words = round & 1, trim = round & 2;
	const bool lcs = round & 4;

	std::vector<PiecePair> run, rule;
	if (lcs) {
	    const unsigned ignore = trim ? IGNORE_SPACE_CHANGE : 0;
	    run = RunLcsStrings(a, b, ignore, words);
	    Opts opts;
	    opts.opts.ignore = ignore;
	    opts.opts.words = words;
	    const std::vector<std::uint32_t> a32(a.begin(), a.end());
	    const std::vector<std::uint32_t> b32(b.begin(), b.end());
	    PieceList pieces;
	    ASSERT_EQ(LcsStringPieces(a32.data(), a32.size(), b32.data(),
		    b32.size(), &opts.opts, wideRules, nullptr, &pieces), SD_OK);
	    rule.assign(pieces.data(), pieces.data() + pieces.size());
	} else {
	    run = RunStrings(a, b, Options{words, false, trim}).pairs;
	    const std::vector<std::uint32_t> wide1(a.begin(), a.end());
	    const std::vector<std::uint32_t> wide2(b.begin(), b.end());
	    rule = Oracle(wide1, wide2, Options{words, false, trim}).Pieces();
	}
	ASSERT_EQ(run.size(), rule.size());
	ASSERT_TRUE(JoinsBack(run, a.size(), b.size())) << Show(run);

	std::size_t at1 = 0, at2 = 0, was1 = 0, was2 = 0;
	for (std::size_t j = 0; j + 1 < run.size(); j++) {
	    at1 += run[j].length1;
	    at2 += run[j].length2;
	    was1 += rule[j].length1;
	    was2 += rule[j].length2;
	    EXPECT_FALSE(SplitsPair(a, at1) || SplitsPair(b, at2))
		    << "round " << round << " " << Show(run);
	    if (at1 != was1 || at2 != was2) {
		/* Moved by one, off a split pair, into the neighbour of an
		 * equal pair, or between two differing pairs. */
		EXPECT_TRUE((at1 != was1 && SplitsPair(a, was1))
			|| (at2 != was2 && SplitsPair(b, was2)))
			<< "round " << round;
		EXPECT_LE(std::max(at1, was1) - std::min(at1, was1), 1u);
		EXPECT_LE(std::max(at2, was2) - std::min(at2, was2), 1u);
		moved++;
	    }
	}
	for (std::size_t j = 2; j + 1 < run.size(); j += 2) {
	    EXPECT_EQ(run[j].length1, run[j].length2);
	}
	if (HasFailure()) {
	    return;
	}
    }
    EXPECT_GT(moved, 300);
}

TEST(Surrogates, OtherWidthsAreLeftAlone)
{
    /* The same code units as 32-bit characters are whole characters. */
    const std::vector<std::uint32_t> a = {'a', 0xD83D, 0xDE00, 'b'};
    const std::vector<std::uint32_t> b = {'a', 0xD83D, 0xDE01, 'b'};
    const Outcome run = RunStrings(a, b, Options{false, false, false});
    ASSERT_EQ(run.pairs.size(), 3u);
    EXPECT_EQ(run.pairs[0].length1, 2u);
}

/* ---- Memory --------------------------------------------------------------- */

TEST(Memory, EveryFailedAllocationIsReportedAndNothingLeaks)
{
    std::mt19937 random(9);
    const Text one = RealSlice(6000, random, 0xFFFF);
    const Text two = Edit(one, 40, random, false, U"abc ");
    const std::vector<std::uint16_t> a = Widen<std::uint16_t>(one);
    const std::vector<std::uint16_t> b = Widen<std::uint16_t>(two);
    const Options o = {true, true, false};
    const Outcome expected = RunStrings(a, b, o);
    ASSERT_EQ(expected.status, SD_OK);
    long failAt = 1;
    for (;; failAt++) {
	FailAllocations(failAt);
	const Outcome run = RunStrings(a, b, o);
	FailAllocations(0);
	if (run.status != SD_NO_MEMORY) {
	    EXPECT_EQ(run.status, SD_OK);
	    EXPECT_TRUE(SamePairs(run.pairs, expected.pairs));
	    break;
	}
    }
    EXPECT_GT(failAt, 3);
}
