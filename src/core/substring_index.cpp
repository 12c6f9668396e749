/*
 * substring_index.cpp --
 *
 *	The index that diffStrings asks on long parts of its middles: a
 *	suffix array of both middles built by induced sorting, the common
 *	prefix lengths of neighbouring suffixes, and trees of minima over
 *	them that answer each question in logarithmic time.
 */

#include "engine.h"

#include <algorithm>
#include <climits>

/*
 *----------------------------------------------------------------------
 *
 * SubstringIndex::MinTree --
 *
 *	A complete binary tree over a power of two of values, each inner
 *	node the least of its two children; values not set are INT32_MAX.
 *
 *----------------------------------------------------------------------
 */

bool
SubstringIndex::MinTree::Allocate(std::int32_t count)
{
    std::int32_t leaves = 1;
    while (leaves < count) {
	if (leaves > INT32_MAX / 4) {
	    return false;
	}
	leaves *= 2;
    }
    if (!nodes.Allocate(2 * std::size_t(leaves))) {
	return false;
    }
    size = leaves;
    for (std::size_t i = 0; i < 2 * std::size_t(leaves); i++) {
	nodes[i] = INT32_MAX;
    }
    return true;
}

/* Computes the inner nodes once the values are set. */
void
SubstringIndex::MinTree::Finish()
{
    for (std::int32_t i = size - 1; i >= 1; i--) {
	nodes[i] = std::min(nodes[2 * i], nodes[2 * i + 1]);
    }
}

/* Changes one value after Finish. */
void
SubstringIndex::MinTree::Update(std::int32_t i, std::int32_t value)
{
    std::int32_t node = size + i;
    nodes[node] = value;
    for (node /= 2; node >= 1; node /= 2) {
	const std::int32_t least = std::min(nodes[2 * node],
		nodes[2 * node + 1]);
	if (nodes[node] == least) {
	    break;
	}
	nodes[node] = least;
    }
}

/* The least value of [first, last]; INT32_MAX for an empty range. */
std::int32_t
SubstringIndex::MinTree::Min(std::int32_t first, std::int32_t last) const
{
    std::int32_t least = INT32_MAX;
    for (std::int32_t l = first + size, r = last + size + 1; l < r;
	    l /= 2, r /= 2) {
	if (l & 1) {
	    least = std::min(least, nodes[l++]);
	}
	if (r & 1) {
	    least = std::min(least, nodes[--r]);
	}
    }
    return least;
}

/*
 * The first index from 'from' on whose value is below bound, or -1: up
 * until a right sibling holds such a value, then down along the leftmost
 * child that does. LastBelow is its mirror image, from upTo down.
 */

std::int32_t
SubstringIndex::MinTree::FirstBelow(std::int32_t from, std::int32_t bound)
	const
{
    std::int32_t node = from + size;
    if (nodes[node] < bound) {
	return from;
    }
    for (;;) {
	if (node == 1) {
	    return -1;
	}
	if ((node & 1) == 0 && nodes[node + 1] < bound) {
	    node++;
	    break;
	}
	node /= 2;
    }
    while (node < size) {
	node *= 2;
	if (nodes[node] >= bound) {
	    node++;
	}
    }
    return node - size;
}

std::int32_t
SubstringIndex::MinTree::LastBelow(std::int32_t upTo, std::int32_t bound)
	const
{
    std::int32_t node = upTo + size;
    if (nodes[node] < bound) {
	return upTo;
    }
    for (;;) {
	if (node == 1) {
	    return -1;
	}
	if ((node & 1) == 1 && nodes[node - 1] < bound) {
	    node--;
	    break;
	}
	node /= 2;
    }
    while (node < size) {
	node = 2 * node + 1;
	if (nodes[node] >= bound) {
	    node--;
	}
    }
    return node - size;
}

/*
 *----------------------------------------------------------------------
 *
 * BuildSuffixArray --
 *
 *	Sorts the suffixes by induced sorting. A suffix is of type S when it
 *	is smaller than the suffix after it, of type L otherwise; an S suffix
 *	right after an L one is a leftmost S (LMS) suffix. Once the LMS
 *	substrings are sorted and placed at the ends of the buckets of their
 *	first symbols, one scan to the right puts every L suffix in place and
 *	one scan to the left every S suffix. When two LMS substrings are
 *	equal, the string of their names, at most half as long, is sorted the
 *	same way first, so the recursion goes at most log2(n) levels deep.
 *
 * Results:
 *	SD_OK with the array in SA, or SD_NO_MEMORY.
 *
 *----------------------------------------------------------------------
 */

namespace {

struct InducedSort {
    const std::int32_t *text;
    std::int32_t *SA;
    std::int32_t n;
    std::int32_t alphabet;
    const unsigned char *isS;
    std::int32_t *buckets;

    bool IsLms(std::int32_t i) const {
	return i > 0 && isS[i] && !isS[i - 1];
    }

    /* The start (ends false) or end of each symbol's bucket. */
    void BucketBounds(bool ends) const {
	for (std::int32_t c = 0; c < alphabet; c++) {
	    buckets[c] = 0;
	}
	for (std::int32_t i = 0; i < n; i++) {
	    buckets[text[i]]++;
	}
	std::int32_t sum = 0;
	for (std::int32_t c = 0; c < alphabet; c++) {
	    sum += buckets[c];
	    buckets[c] = ends ? sum : sum - buckets[c];
	}
    }

    /* The L suffixes from the sorted ones before them, then the S ones. */
    void Induce() const {
	BucketBounds(false);
	for (std::int32_t r = 0; r < n; r++) {
	    const std::int32_t j = SA[r] - 1;
	    if (j >= 0 && !isS[j]) {
		SA[buckets[text[j]]++] = j;
	    }
	}
	BucketBounds(true);
	for (std::int32_t r = n - 1; r >= 0; r--) {
	    const std::int32_t j = SA[r] - 1;
	    if (j >= 0 && isS[j]) {
		SA[--buckets[text[j]]] = j;
	    }
	}
    }
};

SdStatus
SortSuffixes(const std::int32_t *text, std::int32_t *SA, std::int32_t n,
	std::int32_t alphabet)
{
    if (n == 1) {
	SA[0] = 0;
	return SD_OK;
    }
    Block<unsigned char> isS;
    Block<std::int32_t> buckets;
    if (!isS.Allocate(std::size_t(n))
	    || !buckets.Allocate(std::size_t(alphabet))) {
	return SD_NO_MEMORY;
    }
    isS[std::size_t(n - 1)] = 1;
    for (std::int32_t i = n - 2; i >= 0; i--) {
	isS[std::size_t(i)] = text[i] < text[i + 1]
		|| (text[i] == text[i + 1] && isS[std::size_t(i + 1)]);
    }
    const InducedSort sort = {text, SA, n, alphabet, isS.get(),
	buckets.get()};

    /* The LMS substrings, sorted. */
    sort.BucketBounds(true);
    for (std::int32_t i = 0; i < n; i++) {
	SA[i] = -1;
    }
    for (std::int32_t i = 1; i < n; i++) {
	if (sort.IsLms(i)) {
	    SA[--buckets[text[i]]] = i;
	}
    }
    sort.Induce();

    /* Named in that order, equal substrings alike. */
    std::int32_t lmsCount = 0;
    for (std::int32_t r = 0; r < n; r++) {
	if (sort.IsLms(SA[r])) {
	    SA[lmsCount++] = SA[r];
	}
    }
    for (std::int32_t r = lmsCount; r < n; r++) {
	SA[r] = -1;
    }
    std::int32_t names = 0, previous = -1;
    for (std::int32_t r = 0; r < lmsCount; r++) {
	const std::int32_t pos = SA[r];
	bool differs = false;
	for (std::int32_t d = 0; d < n; d++) {
	    if (previous == -1 || text[pos + d] != text[previous + d]
		    || isS[std::size_t(pos + d)]
			!= isS[std::size_t(previous + d)]) {
		differs = true;
		break;
	    }
	    if (d > 0 && (sort.IsLms(pos + d) || sort.IsLms(previous + d))) {
		break;
	    }
	}
	if (differs) {
	    names++;
	    previous = pos;
	}
	SA[lmsCount + pos / 2] = names - 1;
    }
    for (std::int32_t r = n - 1, j = n - 1; r >= lmsCount; r--) {
	if (SA[r] >= 0) {
	    SA[j--] = SA[r];
	}
    }

    /* The LMS suffixes sorted, through the string of names when names
     * repeat. */
    std::int32_t *const reduced = SA + n - lmsCount;
    if (names < lmsCount) {
	const SdStatus status = SortSuffixes(reduced, SA, lmsCount, names);
	if (status != SD_OK) {
	    return status;
	}
    } else {
	for (std::int32_t i = 0; i < lmsCount; i++) {
	    SA[reduced[i]] = i;
	}
    }

    /* Every suffix induced from them. */
    sort.BucketBounds(true);
    for (std::int32_t i = 1, j = 0; i < n; i++) {
	if (sort.IsLms(i)) {
	    reduced[j++] = i;
	}
    }
    for (std::int32_t r = 0; r < lmsCount; r++) {
	SA[r] = reduced[SA[r]];
    }
    for (std::int32_t r = lmsCount; r < n; r++) {
	SA[r] = -1;
    }
    for (std::int32_t r = lmsCount - 1; r >= 0; r--) {
	const std::int32_t j = SA[r];
	SA[r] = -1;
	SA[--buckets[text[j]]] = j;
    }
    sort.Induce();
    return SD_OK;
}

} /* namespace */

SdStatus
BuildSuffixArray(const std::int32_t *text, std::int32_t *SA, std::int32_t n,
	std::int32_t alphabet)
{
    return SortSuffixes(text, SA, n, alphabet);
}

/*
 *----------------------------------------------------------------------
 *
 * SubstringIndex::Build --
 *
 *	Sorts the suffixes of the text and fills the trees: the common
 *	prefix of each pair of neighbours, the starts of each string by
 *	rank, and for each position of string 1 the longest prefix of its
 *	suffix that occurs in string 2.
 *
 * Results:
 *	SD_OK, or SD_NO_MEMORY.
 *
 *----------------------------------------------------------------------
 */

SdStatus
SubstringIndex::Build(const std::int32_t *text, std::int32_t n1,
	std::int32_t n2, std::int32_t alphabet)
{
    if (n1 < 0 || n2 < 0 || n1 > (INT32_MAX - 4) / 2 - n2) {
	return SD_NO_MEMORY;
    }
    n1_ = n1;
    n2_ = n2;
    dropped1_ = dropped2_ = 0;
    const std::int32_t N = n1 + n2 + 2;

    Block<std::int32_t> SA;
    if (!SA.Allocate(std::size_t(N)) || !rank_.Allocate(std::size_t(N))
	    || BuildSuffixArray(text, SA.get(), N, alphabet) != SD_OK) {
	return SD_NO_MEMORY;
    }
    for (std::int32_t r = 0; r < N; r++) {
	rank_[std::size_t(SA[r])] = r;
    }

    /*
     * The common prefixes of neighbours, taken in the order of the text:
     * the length found for one suffix, less one, is a lower bound for the
     * next one's, so the comparisons add up to less than 2N. The
     * separator and the end mark occur once each, so no common prefix
     * runs past the end of a string.
     */

    if (!common_.Allocate(N + 1)) {
	return SD_NO_MEMORY;
    }
    common_.Set(0, 0);
    common_.Set(N, 0);
    for (std::int32_t p = 0, h = 0; p < N; p++) {
	const std::int32_t r = rank_[std::size_t(p)];
	if (r == 0) {
	    h = 0;
	    continue;
	}
	const std::int32_t q = SA[r - 1];
	while (text[p + h] == text[q + h]) {
	    h++;
	}
	common_.Set(r, h);
	if (h > 0) {
	    h--;
	}
    }
    common_.Finish();

    if (!starts1_.Allocate(N) || !starts2_.Allocate(N)
	    || !longest_.Allocate(n1 > 0 ? n1 : 1)) {
	return SD_NO_MEMORY;
    }
    for (std::int32_t r = 0; r < N; r++) {
	const std::int32_t p = SA[r];
	if (p < n1) {
	    starts1_.Set(r, p);
	} else if (p > n1 && p < N - 1) {
	    starts2_.Set(r, p - n1 - 1);
	}
    }
    starts1_.Finish();
    starts2_.Finish();

    /*
     * The longest prefix of a suffix of string 1 that occurs in string 2
     * is its common prefix with the nearest suffix of string 2 on either
     * side in rank: one pass up the ranks, one down.
     */

    std::int32_t run = -1;		/* -1: no suffix of string 2 yet. */
    for (std::int32_t r = 0; r < N; r++) {
	if (run >= 0 && r > 0) {
	    run = std::min(run, common_.Value(r));
	}
	const std::int32_t p = SA[r];
	if (p > n1 && p < N - 1) {
	    run = INT32_MAX;
	} else if (p < n1) {
	    longest_.Set(p, run < 0 ? 0 : -run);
	}
    }
    run = -1;
    for (std::int32_t r = N - 1; r >= 0; r--) {
	if (run >= 0 && r < N - 1) {
	    run = std::min(run, common_.Value(r + 1));
	}
	const std::int32_t p = SA[r];
	if (p > n1 && p < N - 1) {
	    run = INT32_MAX;
	} else if (p < n1 && run > 0 && -run < longest_.Value(p)) {
	    longest_.Set(p, -run);
	}
    }
    longest_.Finish();
    return SD_OK;
}

/*
 * The first and last rank of the suffixes that share the first length
 * symbols of the suffix at text position pos.
 */

void
SubstringIndex::Run(std::int32_t pos, std::int32_t length,
	std::int32_t *first, std::int32_t *last) const
{
    const std::int32_t r = rank_[std::size_t(pos)];
    *first = common_.LastBelow(r, length);
    *last = common_.FirstBelow(r + 1, length) - 1;
}

/*
 * Takes the starts below lo out of a tree of starts (offset: the text
 * position of the string's first symbol), or puts back those from lo on.
 */

void
SubstringIndex::DropBefore(MinTree *starts, std::int32_t *dropped,
	std::int32_t lo, std::int32_t offset)
{
    for (; *dropped < lo; ++*dropped) {
	starts->Update(rank_[std::size_t(offset + *dropped)], INT32_MAX);
    }
    for (; *dropped > lo; --*dropped) {
	starts->Update(rank_[std::size_t(offset + *dropped - 1)],
		*dropped - 1);
    }
}

/*
 * The suffixes that begin with the piece form one run of ranks; the
 * least start of the other string in that run, from lo on, is the first
 * occurrence from lo on, and if it does not end by hi, no later one does.
 */

bool
SubstringIndex::FirstInSecond(std::int32_t pos1, std::int32_t length,
	std::int32_t lo2, std::int32_t hi2, std::int32_t *start2)
{
    DropBefore(&starts2_, &dropped2_, lo2, n1_ + 1);
    std::int32_t first, last;
    Run(pos1, length, &first, &last);
    const std::int32_t start = starts2_.Min(first, last);
    if (start == INT32_MAX || start > hi2 - length) {
	return false;
    }
    *start2 = start;
    return true;
}

bool
SubstringIndex::FirstInFirst(std::int32_t pos2, std::int32_t length,
	std::int32_t lo1, std::int32_t hi1, std::int32_t *start1)
{
    DropBefore(&starts1_, &dropped1_, lo1, 0);
    std::int32_t first, last;
    Run(n1_ + 1 + pos2, length, &first, &last);
    const std::int32_t start = starts1_.Min(first, last);
    if (start == INT32_MAX || start > hi1 - length) {
	return false;
    }
    *start1 = start;
    return true;
}

std::int32_t
SubstringIndex::CommonLength(std::int32_t pos1, std::int32_t pos2) const
{
    const std::int32_t a = rank_[std::size_t(pos1)];
    const std::int32_t b = rank_[std::size_t(n1_ + 1 + pos2)];
    return a < b ? common_.Min(a + 1, b) : common_.Min(b + 1, a);
}

std::int32_t
SubstringIndex::NextOccurring(std::int32_t pos1, std::int32_t length) const
{
    if (pos1 >= n1_) {
	return n1_;
    }
    const std::int32_t p = longest_.FirstBelow(pos1, 1 - length);
    return p < 0 ? n1_ : p;
}
