/*
 * string_match.cpp --
 *
 *	The character matcher of diffStrings: the common prefix and suffix of
 *	two strings are stripped, and what is left of each, its middle, is
 *	cut into pieces by long common substrings, recursively:
 *
 *	- a shorter middle that occurs whole in the longer one gives three
 *	  pairs: what comes before its first occurrence, the occurrence, what
 *	  comes after;
 *	- otherwise a window one character longer than the best match so far
 *	  moves along the first middle; for each start only the first
 *	  occurrence of the window in the second is tried, extended forward
 *	  only (and under -words cut back to word boundaries), and a match
 *	  replaces the best one only when it is longer, so the first match
 *	  met at each length wins. The best match of three characters or more
 *	  becomes an equal pair and the parts on its left and on its right are
 *	  matched the same way; a part without one is one differing pair.
 *
 *	Small parts are searched as the rule reads. Long ones are asked of a
 *	SubstringIndex over both middles, which gives each window's first
 *	occurrence inside a part, its extension and the next window that
 *	occurs anywhere at all in logarithmic time: a search then costs what
 *	its matches cost, not the length of its part, and a line peeled one
 *	equal pair at a time no longer costs pairs times length. Both ways
 *	give the same pairs. Parts wait on an explicit stack, so the number
 *	of equal pairs costs no C stack.
 */

#include "engine.h"

#include <algorithm>
#include <climits>
#include <new>

/*
 * The work of a call, in units of about one character comparison: a
 * direct search of a part counts the pairs of positions its scans can try
 * (the product of the part's lengths, at most STRING_DIRECT_LIMIT), a
 * direct containment test the positions of the longer side, the index
 * WORK_PER_INDEXED_CHAR for each character
 * it is built over (building it costs about that many comparisons) and
 * WORK_PER_QUERY for each window start it is asked about. One unit took
 * 0.8 to 1.8 ns on the machine the figures below come from.
 *
 * STRING_WORK_BOUND (engine.h), 5 * 10^8 units: the long lines that diff
 * viewers meet take far less (13,800 characters of tokens with 2,000
 * edits, scattered or evenly spaced, below 7 * 10^6 units; 13,000
 * characters of minified JSON with 300 edits, below 4 * 10^6; 10,000
 * characters of prose with 30 words changed, 1.3 * 10^6); lines of
 * 300,000 characters with an edit every 30, scattered or evenly spaced,
 * take 0.6 to 1.1 * 10^8, and two lines of a megabyte with 2,000 edits
 * 1.6 * 10^8 (a quarter of a second). The bound leaves room for lines
 * several times as long or more heavily edited, and holds any pair of
 * strings to a second or so.
 */

enum : std::uint64_t {
    WORK_PER_INDEXED_CHAR = 64,
    WORK_PER_QUERY = 64
};

namespace {

/*
 * The characters of the two strings and the rules they are read by.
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
    /* Equal characters, and only they, have equal folded values. */
    std::uint32_t Folded(Ch c) const {
	return nocase ? ToLowerChar(rules, c) : std::uint32_t(c);
    }
    bool IsWord(Ch c) const { return IsWordChar(rules, c); }
    bool IsSpace(Ch c) const { return IsSpaceChar(rules, c); }
};

/*
 * A part of the two middles still to be matched: middle1[start1, start1 +
 * len1) against middle2[start2, start2 + len2). equalLen > 0 says that
 * the equal pair of that many characters just before both parts comes out
 * before anything of the part: a split leaves its right part on the stack
 * carrying the equal pair, so the pair comes out between the pairs of the
 * left part and those of the right.
 */

struct Part {
    std::int32_t start1;
    std::int32_t len1;
    std::int32_t start2;
    std::int32_t len2;
    std::int32_t equalLen;
};

/*
 * A common substring of a part: s1[start1, start1 + length) equals
 * s2[start2, start2 + length), positions from the part's starts.
 */

struct Match {
    std::int32_t start1;
    std::int32_t start2;
    std::int32_t length;
};

enum SearchResult {
    FOUND,			/* The part is done, or a match was found. */
    NOT_FOUND,
    SPLIT,			/* The part was split around its match. */
    OVER_BOUND,			/* The work passed the bound. */
    NO_MEMORY,
    STOPPED			/* The host asked to stop. */
};

/*
 * Each split takes one part and leaves two, so the stack holds at most one
 * part more than the number of equal pairs found; lines of ordinary length
 * stay within the inline part.
 */

enum { PARTS_INLINE = 16 };

/*
 * What the long parts are searched through: the index of both middles,
 * and under words the tables of where the scans of the word fitting stop.
 * It is made, on the host's memory, only when a part needs it, so that
 * ordinary lines pay nothing for it.
 */

struct MiddlesIndex {
    SubstringIndex index;
    Block<std::int32_t> nextNonWord;	/* The first position from p on in
				 * middle 1 whose character is not a word
				 * character, or n1. */
    Block<std::int32_t> prevNonWord;	/* The last such position up to p,
				 * or -1. */
};

class MiddlesIndexOwner {
public:
    MiddlesIndexOwner() = default;
    MiddlesIndexOwner(const MiddlesIndexOwner &) = delete;
    MiddlesIndexOwner &operator=(const MiddlesIndexOwner &) = delete;
    ~MiddlesIndexOwner() {
	if (ptr_ != nullptr) {
	    ptr_->~MiddlesIndex();
	    SdFree(ptr_);
	}
    }

    /* A new, empty index; false when there is no memory for it. */
    bool Make() {
	void *room = SdAttemptAlloc(sizeof(MiddlesIndex));
	if (room == nullptr) {
	    return false;
	}
	ptr_ = new (room) MiddlesIndex();
	return true;
    }
    MiddlesIndex *operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    MiddlesIndex *ptr_ = nullptr;
};

/*
 *----------------------------------------------------------------------
 *
 * MiddleMatcher --
 *
 *	The matching of two middles, middle1 (n1 characters) and middle2
 *	(n2), whose pairs go to pieces with base1 and base2 added to their
 *	positions.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
class MiddleMatcher {
public:
    MiddleMatcher(const Chars<Ch> &chars, const Ch *middle1,
	    std::int32_t n1, const Ch *middle2, std::int32_t n2,
	    const StringOptions &options, StopCheck *stop, PieceList *pieces,
	    std::size_t base1, std::size_t base2)
	: chars_(chars), s1_(middle1), s2_(middle2), n1_(n1), n2_(n2),
	  options_(options), stop_(stop), pieces_(pieces), base1_(base1),
	  base2_(base2) {}
    MiddleMatcher(const MiddleMatcher &) = delete;
    MiddleMatcher &operator=(const MiddleMatcher &) = delete;

    SdStatus Run();
    std::uint64_t work() const { return work_; }
    bool bounded() const { return bounded_; }

private:
    bool AppendPair(std::int32_t start1, std::int32_t len1,
	    std::int32_t start2, std::int32_t len2) {
	return pieces_->Push(PiecePair{base1_ + std::size_t(start1),
		std::size_t(len1), base2_ + std::size_t(start2),
		std::size_t(len2)});
    }
    bool Direct(const Part &part) const {
	return DirectWork(part) <= options_.directLimit;
    }
    /* What a direct search of a part counts: the pairs of positions its
     * scans can try. */
    static std::uint64_t DirectWork(const Part &part) {
	return std::uint64_t(part.len1) * std::uint64_t(part.len2);
    }

    /* Counts work; false once it has passed the bound or the host has
     * said stop, which Halted then tells apart. */
    bool Spend(std::uint64_t units) {
	work_ += units;
	return !stop_->Due(units) && work_ <= options_.workBound;
    }
    SearchResult Halted() const {
	return stop_->Stopped() ? STOPPED : OVER_BOUND;
    }

    std::int32_t DirectFirst(const Ch *needle, std::int32_t needleLen,
	    const Ch *haystack, std::int32_t haystackLen) const;
    SearchResult Contained(const Part &part, std::int32_t *at);
    SearchResult DirectSearch(const Part &part, Match *best);
    SearchResult IndexSearch(const Part &part, Match *best);
    SearchResult EnsureIndex();
    SearchResult MatchPart(const Part &part, Part *left);

    const Chars<Ch> chars_;
    const Ch *s1_;
    const Ch *s2_;
    std::int32_t n1_;
    std::int32_t n2_;
    const StringOptions &options_;
    StopCheck *stop_;
    PieceList *pieces_;
    std::size_t base1_;
    std::size_t base2_;
    std::uint64_t work_ = 0;
    bool bounded_ = false;	/* Past the bound: parts go out whole. */

    /* The parts waiting, last in first out. */
    SmallBuffer<Part, PARTS_INLINE> stack_;

    /* Built by the first part that needs it. */
    MiddlesIndexOwner index_;
    bool indexed_ = false;
};

/*
 * The first occurrence of needle in haystack as the rule defines it: the
 * positions tried in ascending order, each first on its first character.
 * An empty needle is never found.
 */

template <typename Ch>
inline std::int32_t
MiddleMatcher<Ch>::DirectFirst(const Ch *needle, std::int32_t needleLen,
	const Ch *haystack, std::int32_t haystackLen) const
{
    if (needleLen <= 0) {
	return -1;
    }
    const Chars<Ch> chars = chars_;
    const std::uint32_t first = chars.Folded(needle[0]);
    for (std::ptrdiff_t p = 0; p <= std::ptrdiff_t(haystackLen - needleLen);
	    p++) {
	if (chars.Folded(haystack[p]) != first) {
	    continue;
	}
	std::ptrdiff_t t = 1;
	while (t < needleLen && chars.Equal(haystack[p + t], needle[t])) {
	    t++;
	}
	if (t == needleLen) {
	    return std::int32_t(p);
	}
    }
    return -1;
}

/*
 *----------------------------------------------------------------------
 *
 * EnsureIndex --
 *
 *	Builds the index over both whole middles the first time a part asks
 *	for it, and under words the tables of where the scans of the word
 *	fitting stop.
 *
 *	The text of the index holds the folded characters of the middles as
 *	symbols from 2 up. Two characters are equal under the options
 *	exactly when their folded values are, so equal stretches of the text
 *	are equal stretches of the middles. Folded values are numbered by a
 *	table when they are small, as those of bytes and of most 16-bit
 *	characters are, and by rank among the values present otherwise, so
 *	that the sort's buckets are no more than the characters present.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SearchResult
MiddleMatcher<Ch>::EnsureIndex()
{
    if (indexed_) {
	return FOUND;
    }
    if (std::size_t(n1_) + std::size_t(n2_) > STRING_INDEX_MAX_CHARS) {
	return OVER_BOUND;
    }
    const std::int32_t N = n1_ + n2_ + 2;
    if (!Spend(std::uint64_t(N) * WORK_PER_INDEXED_CHAR)) {
	return Halted();
    }

    Block<std::int32_t> text;
    if (!text.Allocate(std::size_t(N))) {
	return NO_MEMORY;
    }
    auto foldedAt = [this](std::int32_t p) {
	return p < n1_ ? chars_.Folded(s1_[p]) : chars_.Folded(s2_[p - n1_]);
    };
    const std::int32_t total = n1_ + n2_;
    std::uint32_t largest = 0;
    for (std::int32_t p = 0; p < total; p++) {
	largest = std::max(largest, foldedAt(p));
    }

    std::int32_t alphabet = 2;
    auto place = [&](std::int32_t p, std::int32_t symbol) {
	text[std::size_t(p < n1_ ? p : p + 1)] = symbol;
    };
    if (largest < (1u << 17)) {
	Block<std::int32_t> number;
	if (!number.AllocateZeroed(std::size_t(largest) + 1)) {
	    return NO_MEMORY;
	}
	for (std::int32_t p = 0; p < total; p++) {
	    number[foldedAt(p)] = 1;
	}
	for (std::uint32_t c = 0; c <= largest; c++) {
	    if (number[c] != 0) {
		number[c] = alphabet++;
	    }
	}
	for (std::int32_t p = 0; p < total; p++) {
	    place(p, number[foldedAt(p)]);
	}
    } else {
	Block<std::uint32_t> values;
	if (!values.Allocate(std::size_t(total) + 1)) {
	    return NO_MEMORY;
	}
	for (std::int32_t p = 0; p < total; p++) {
	    values[std::size_t(p)] = foldedAt(p);
	}
	std::uint32_t *const begin = values.get();
	std::sort(begin, begin + total);
	std::uint32_t *const end = std::unique(begin, begin + total);
	for (std::int32_t p = 0; p < total; p++) {
	    place(p, std::int32_t(std::lower_bound(begin, end, foldedAt(p))
		    - begin) + 2);
	}
	alphabet = std::int32_t(end - begin) + 2;
    }
    text[std::size_t(n1_)] = 1;
    text[std::size_t(N - 1)] = 0;
    if ((!index_ && !index_.Make())
	    || index_->index.Build(text.get(), n1_, n2_, alphabet) != SD_OK) {
	return NO_MEMORY;
    }

    if (options_.words) {
	Block<std::int32_t> &next = index_->nextNonWord;
	Block<std::int32_t> &prev = index_->prevNonWord;
	if (!next.Allocate(std::size_t(n1_) + 1)
		|| !prev.Allocate(std::size_t(n1_) + 1)) {
	    return NO_MEMORY;
	}
	next[std::size_t(n1_)] = n1_;
	for (std::int32_t p = n1_ - 1; p >= 0; p--) {
	    next[std::size_t(p)] = chars_.IsWord(s1_[p])
		    ? next[std::size_t(p + 1)] : p;
	}
	for (std::int32_t p = 0, last = -1; p < n1_; p++) {
	    if (!chars_.IsWord(s1_[p])) {
		last = p;
	    }
	    prev[std::size_t(p)] = last;
	}
    }
    indexed_ = true;
    return FOUND;
}

/*
 * Containment: whether the shorter side of the part occurs whole in the
 * longer, *at its first occurrence there. Sides of equal length are
 * never contained, nor an empty side. The test knows nothing of words:
 * the occurrence may begin or end inside a word.
 */

template <typename Ch>
SearchResult
MiddleMatcher<Ch>::Contained(const Part &part, std::int32_t *at)
{
    if (part.len1 == part.len2 || part.len1 == 0 || part.len2 == 0) {
	return NOT_FOUND;
    }
    std::int32_t k;
    if (Direct(part)) {
	if (!Spend(std::uint64_t(std::max(part.len1, part.len2)))) {
	    return Halted();
	}
	if (part.len1 < part.len2) {
	    k = DirectFirst(s1_ + part.start1, part.len1, s2_ + part.start2,
		    part.len2);
	} else {
	    k = DirectFirst(s2_ + part.start2, part.len2, s1_ + part.start1,
		    part.len1);
	}
    } else {
	const SearchResult ready = EnsureIndex();
	if (ready != FOUND) {
	    return ready;
	}
	if (!Spend(WORK_PER_QUERY)) {
	    return Halted();
	}
	std::int32_t start;
	if (part.len1 < part.len2) {
	    k = index_->index.FirstInSecond(part.start1, part.len1, part.start2,
		    part.start2 + part.len2, &start) ? start - part.start2 : -1;
	} else {
	    k = index_->index.FirstInFirst(part.start2, part.len2, part.start1,
		    part.start1 + part.len1, &start) ? start - part.start1 : -1;
	}
    }
    if (k < 0) {
	return NOT_FOUND;
    }
    *at = k;
    return FOUND;
}

/*
 *----------------------------------------------------------------------
 *
 * DirectSearch --
 *
 *	The window search of a small part, as the rule reads: a window of
 *	bestLen + 1 characters moves along the part of middle 1, only the
 *	first occurrence of each window in the part of middle 2 is tried,
 *	extended forward only, and under words fitted to word boundaries: a
 *	match that begins inside a word (after a word character in either
 *	string) starts at its first character that is not a word character,
 *	one that ends inside a word ends at its last such character, and the
 *	non-word characters found stay in the match.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SearchResult
MiddleMatcher<Ch>::DirectSearch(const Part &part, Match *best)
{
    const Ch *const s1 = s1_ + part.start1;
    const Ch *const s2 = s2_ + part.start2;
    const std::int32_t len1 = part.len1, len2 = part.len2;
    std::int32_t bestLen = 2;
    bool found = false;

    if (!Spend(DirectWork(part))) {
	return Halted();
    }
    for (std::int32_t i = 0; i + bestLen < len1; i++) {
	const std::int32_t k = DirectFirst(s1 + i, bestLen + 1, s2, len2);
	if (k < 0) {
	    continue;
	}
	std::int32_t a = i + bestLen + 1;
	std::int32_t b = k + bestLen + 1;
	while (a < len1 && b < len2 && chars_.Equal(s1[a], s2[b])) {
	    a++;
	    b++;
	}

	Match match;
	if (options_.words) {
	    std::int32_t st = i;
	    if ((i > 0 && chars_.IsWord(s1[i - 1]))
		    || (k > 0 && chars_.IsWord(s2[k - 1]))) {
		while (st < a && chars_.IsWord(s1[st])) {
		    st++;
		}
	    }
	    std::int32_t last = a - 1;
	    if (((a < len1 && chars_.IsWord(s1[a]))
		    || (b < len2 && chars_.IsWord(s2[b]))) && st < last) {
		/* s1[st] itself is not looked at: the match keeps it. */
		while (last > st && chars_.IsWord(s1[last])) {
		    last--;
		}
	    }
	    match = Match{st, k + (st - i), last - st + 1};
	    if (match.length <= bestLen) {
		continue;
	    }
	} else {
	    match = Match{i, k, a - i};
	}
	*best = match;
	bestLen = match.length;
	found = true;
    }
    return found ? FOUND : NOT_FOUND;
}

/*
 *----------------------------------------------------------------------
 *
 * IndexSearch --
 *
 *	The same search on a long part, through the index; each step gives
 *	what the rule's step gives:
 *
 *	- a window start whose window occurs nowhere in middle 2 cannot
 *	  occur in the part either, and the rule goes on to the next start
 *	  with the same window length; so the starts up to the next window
 *	  that occurs somewhere are passed in one step;
 *	- the first occurrence in the part is the least start from the
 *	  part's start on among the suffixes of middle 2 that begin with the
 *	  window; if that one runs past the part's end, every later one does
 *	  too;
 *	- the forward extension is the common prefix of the two suffixes,
 *	  cut at the ends of the part;
 *	- the scans of the word fitting stop where the tables of
 *	  EnsureIndex say, cut at the match's ends as the scans are.
 *
 *	Parts come in the order of their positions (a left side before the
 *	right side of the same split), so the index can leave out the
 *	starts before a part once and for all.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SearchResult
MiddleMatcher<Ch>::IndexSearch(const Part &part, Match *best)
{
    const SearchResult ready = EnsureIndex();
    if (ready != FOUND) {
	return ready;
    }
    SubstringIndex &index = index_->index;
    const Block<std::int32_t> &nextNonWord = index_->nextNonWord;
    const Block<std::int32_t> &prevNonWord = index_->prevNonWord;
    const std::int32_t x = part.start1, lo = part.start2;
    const std::int32_t len1 = part.len1, len2 = part.len2;
    std::int32_t bestLen = 2;
    bool found = false;

    for (std::int32_t i = 0; i + bestLen < len1; i++) {
	if (!Spend(WORK_PER_QUERY)) {
	    return Halted();
	}
	const std::int32_t w = bestLen + 1;
	i = index.NextOccurring(x + i, w) - x;
	if (i + bestLen >= len1) {
	    break;
	}
	std::int32_t start2;
	if (!index.FirstInSecond(x + i, w, lo, lo + len2, &start2)) {
	    continue;
	}
	const std::int32_t k = start2 - lo;
	const std::int32_t common = index.CommonLength(x + i, start2);
	const std::int32_t a = i + std::min(common, std::min(len1 - i,
		len2 - k));
	const std::int32_t b = k + (a - i);

	Match match;
	if (options_.words) {
	    std::int32_t st = i;
	    if ((i > 0 && chars_.IsWord(s1_[x + i - 1]))
		    || (k > 0 && chars_.IsWord(s2_[lo + k - 1]))) {
		st = std::min(nextNonWord[std::size_t(x + i)] - x, a);
	    }
	    std::int32_t last = a - 1;
	    if (((a < len1 && chars_.IsWord(s1_[x + a]))
		    || (b < len2 && chars_.IsWord(s2_[lo + b]))) && st < last) {
		last = std::max(st, prevNonWord[std::size_t(x + a - 1)] - x);
	    }
	    match = Match{st, k + (st - i), last - st + 1};
	    if (match.length <= bestLen) {
		continue;
	    }
	} else {
	    match = Match{i, k, a - i};
	}
	*best = match;
	bestLen = match.length;
	found = true;
    }
    return found ? FOUND : NOT_FOUND;
}

/*
 * One part: its pairs when it is contained or has no match (FOUND), or,
 * split around its best match (SPLIT), its right side pushed and its left
 * side in *left, to be matched next.
 */

template <typename Ch>
SearchResult
MiddleMatcher<Ch>::MatchPart(const Part &part, Part *left)
{
    std::int32_t k;
    SearchResult result = Contained(part, &k);
    if (result == FOUND) {
	bool ok;
	if (part.len1 < part.len2) {
	    ok = AppendPair(part.start1, 0, part.start2, k)
		    && AppendPair(part.start1, part.len1, part.start2 + k,
			part.len1)
		    && AppendPair(part.start1 + part.len1, 0,
			part.start2 + k + part.len1, part.len2 - k - part.len1);
	} else {
	    ok = AppendPair(part.start1, k, part.start2, 0)
		    && AppendPair(part.start1 + k, part.len2, part.start2,
			part.len2)
		    && AppendPair(part.start1 + k + part.len2,
			part.len1 - k - part.len2, part.start2 + part.len2, 0);
	}
	return ok ? FOUND : NO_MEMORY;
    }
    if (result != NOT_FOUND) {
	return result;
    }

    if (part.len1 > 3 && part.len2 > 3) {
	Match best;
	result = Direct(part) ? DirectSearch(part, &best)
		: IndexSearch(part, &best);
	if (result == FOUND) {
	    const std::int32_t end1 = best.start1 + best.length;
	    const std::int32_t end2 = best.start2 + best.length;
	    const Part right = {part.start1 + end1, part.len1 - end1,
		part.start2 + end2, part.len2 - end2, best.length};
	    *left = Part{part.start1, best.start1, part.start2, best.start2, 0};
	    return stack_.Push(right) ? SPLIT : NO_MEMORY;
	}
	if (result != NOT_FOUND) {
	    return result;
	}
    }
    return AppendPair(part.start1, part.len1, part.start2, part.len2)
	    ? FOUND : NO_MEMORY;
}

/*
 *----------------------------------------------------------------------
 *
 * Run --
 *
 *	Matches the two middles, part by part. The left side of a split is
 *	matched right after it, so it stays here instead of going through
 *	the stack. Once the work has passed the bound, the part at hand and
 *	every part still waiting go out whole, one differing pair each,
 *	after the equal pair that each one carries.
 *
 * Results:
 *	SD_OK, SD_NO_MEMORY, or SD_STOPPED when the host said stop.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SdStatus
MiddleMatcher<Ch>::Run()
{
    Part part = {0, n1_, 0, n2_, 0};
    for (bool next = true;; ) {
	if (!next) {
	    if (stack_.size() == 0) {
		break;
	    }
	    part = stack_.back();
	    stack_.Pop();
	}
	next = false;
	if (part.equalLen > 0 && !AppendPair(part.start1 - part.equalLen,
		part.equalLen, part.start2 - part.equalLen, part.equalLen)) {
	    return SD_NO_MEMORY;
	}
	SearchResult result = OVER_BOUND;
	if (!bounded_) {
	    Part left;
	    result = MatchPart(part, &left);
	    if (result == SPLIT) {
		part = left;
		next = true;
		continue;
	    }
	}
	if (result == NO_MEMORY) {
	    return SD_NO_MEMORY;
	}
	if (result == STOPPED) {
	    return SD_STOPPED;
	}
	if (result == OVER_BOUND) {
	    bounded_ = true;
	    if (!AppendPair(part.start1, part.len1, part.start2, part.len2)) {
		return SD_NO_MEMORY;
	    }
	}
    }
    return SD_OK;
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

/*
 * Middles longer than this are not looked into at all: the matcher's
 * positions are 32-bit, with room to add two lengths.
 */

constexpr std::size_t MAX_MIDDLE = INT32_MAX / 4;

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
 *	Under 16-bit characters no cut falls inside a surrogate pair.
 *
 * Results:
 *	SD_OK with the pairs appended to pieces: alternately equal and
 *	differing, beginning and ending with an equal pair; SD_NO_MEMORY; or
 *	SD_STOPPED when the host said stop. *work, when given, says what
 *	the call spent and whether it reached the bound.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
SdStatus
DiffStringPieces(const Ch *s1, std::size_t len1, const Ch *s2,
	std::size_t len2, const StringOptions &options, const CharRules &rules,
	const SdHost *host, PieceList *pieces, StringWork *work)
{
    const Chars<Ch> chars = {rules, options.nocase};
    const std::size_t firstPair = pieces->size();
    std::size_t start1 = 0, end1 = len1;
    std::size_t start2 = 0, end2 = len2;
    if (work != nullptr) {
	*work = StringWork{0, false};
    }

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

	return pieces->Push(PiecePair{0, len1, 0, len2}) ? SD_OK
		: SD_NO_MEMORY;
    }
    if (!pieces->Push(PiecePair{0, p1, 0, p2})) {
	return SD_NO_MEMORY;
    }

    const std::size_t mid1 = end1 - p1, mid2 = end2 - p2;
    if (mid1 > MAX_MIDDLE || mid2 > MAX_MIDDLE) {
	/* Past any bound: one differing pair. */
	if (work != nullptr) {
	    work->bounded = true;
	}
	if (!pieces->Push(PiecePair{p1, mid1, p2, mid2})) {
	    return SD_NO_MEMORY;
	}
    } else {
	StopCheck stop(host);
	MiddleMatcher<Ch> matcher(chars, s1 + p1, std::int32_t(mid1), s2 + p2,
		std::int32_t(mid2), options, &stop, pieces, p1, p2);
	const SdStatus status = matcher.Run();
	if (work != nullptr) {
	    *work = StringWork{matcher.work(), matcher.bounded()};
	}
	if (status != SD_OK) {
	    return status;
	}
    }
    if (!pieces->Push(PiecePair{end1, len1 - end1, end2, len2 - end2})) {
	return SD_NO_MEMORY;
    }
    if (sizeof(Ch) == 2) {
	KeepSurrogatePairsWhole(s1, len1, s2, len2,
		pieces->data() + firstPair, pieces->size() - firstPair);
    }
    return SD_OK;
}

template SdStatus DiffStringPieces(const unsigned char *, std::size_t,
	const unsigned char *, std::size_t, const StringOptions &,
	const CharRules &, const SdHost *, PieceList *, StringWork *);
template SdStatus DiffStringPieces(const std::uint16_t *, std::size_t,
	const std::uint16_t *, std::size_t, const StringOptions &,
	const CharRules &, const SdHost *, PieceList *, StringWork *);
template SdStatus DiffStringPieces(const std::uint32_t *, std::size_t,
	const std::uint32_t *, std::size_t, const StringOptions &,
	const CharRules &, const SdHost *, PieceList *, StringWork *);
