/*
 * options.cpp --
 *
 *	The engine's side of the options record: its defaults and release,
 *	the storage of the align pairs, and their normalisation against the
 *	ranges, and the test that the search and the splitting make of them.
 */

#include "engine.h"

#include <cstdlib>

/*
 *----------------------------------------------------------------------
 *
 * InitDiffOpts --
 *
 *	Sets every field of an options record to its default: nothing
 *	ignored, whole inputs, no align pairs.
 *
 *----------------------------------------------------------------------
 */

void
InitDiffOpts(
    DiffOpts *opts)
{
    opts->ignore = 0;
    opts->noempty = 0;
    opts->words = 0;
    opts->rangeFrom1 = 1;
    opts->rangeTo1 = 0;
    opts->rangeFrom2 = 1;
    opts->rangeTo2 = 0;
    opts->alignLength = 0;
    opts->align = opts->alignInline;
    std::memset(opts->alignInline, 0, sizeof(opts->alignInline));
}

/*
 *----------------------------------------------------------------------
 *
 * FreeDiffOpts --
 *
 *	Frees a heap block of align pairs. The record holds no pairs
 *	afterwards, so releasing it a second time does nothing.
 *
 *----------------------------------------------------------------------
 */

void
FreeDiffOpts(
    DiffOpts *opts)
{
    if (opts->align != opts->alignInline) {
	SdFree(opts->align);
    }
    opts->alignLength = 0;
    opts->align = opts->alignInline;
}

/*
 *----------------------------------------------------------------------
 *
 * ReserveAlignPairs --
 *
 *	Replaces the align pairs of the record with room for length
 *	integers, inside the record when they fit.
 *
 * Results:
 *	The storage, its values unset; null when there is no memory for it,
 *	the record then holding no pairs.
 *
 *----------------------------------------------------------------------
 */

int *
ReserveAlignPairs(
    DiffOpts *opts,
    int length)
{
    FreeDiffOpts(opts);
    if (length > ALIGN_INLINE) {
	int *block = SdAttemptArray<int>(std::size_t(length));
	if (block == nullptr) {
	    return nullptr;
	}
	opts->align = block;
    }
    opts->alignLength = length;
    return opts->align;
}

/*
 * Orders the align pairs by first-input line, then by second-input line.
 * Two pairs that compare equal are the same two numbers, so any sort gives
 * the same order; qsort keeps a list of many pairs (a caller may pass tens
 * of thousands, generated) from costing the square of its length, as
 * exchanging adjacent pairs until none is out of order would.
 */

extern "C" {
static int
CompareAlignPairs(
    const void *a,
    const void *b)
{
    const int *pair1 = static_cast<const int *>(a);
    const int *pair2 = static_cast<const int *>(b);

    if (pair1[0] != pair2[0]) {
	return pair1[0] < pair2[0] ? -1 : 1;
    }
    if (pair1[1] != pair2[1]) {
	return pair1[1] < pair2[1] ? -1 : 1;
    }
    return 0;
}
}

void
SortAlignPairs(
    DiffOpts *opts)
{
    if (opts->alignLength > 2) {
	std::qsort(opts->align, std::size_t(opts->alignLength) / 2,
		2 * sizeof(int), CompareAlignPairs);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * NormaliseOpts --
 *
 *	Makes the align pairs relative to the range starts and strictly
 *	increasing in both lines: a pair below a range start, or one that
 *	does not lie after the pair kept before it, becomes a copy of that
 *	pair ((0, 0) when there is none).
 *
 *----------------------------------------------------------------------
 */

void
NormaliseOpts(
    DiffOpts *opts)
{
    int *const align = opts->align;
    const int length = opts->alignLength;

    if (opts->rangeFrom1 > 1) {
	for (int i = 0; i < length; i += 2) {
	    align[i] = (align[i] < opts->rangeFrom1)
		    ? 0 : align[i] - opts->rangeFrom1 + 1;
	}
    }
    if (opts->rangeFrom2 > 1) {
	for (int i = 1; i < length; i += 2) {
	    align[i] = (align[i] < opts->rangeFrom2)
		    ? 0 : align[i] - opts->rangeFrom2 + 1;
	}
    }

    int prev1 = 0, prev2 = 0;

    for (int i = 0; i < length; i += 2) {
	if (align[i] <= prev1 || align[i + 1] <= prev2) {
	    align[i] = prev1;
	    align[i + 1] = prev2;
	}
	prev1 = align[i];
	prev2 = align[i + 1];
    }
}

/*
 *----------------------------------------------------------------------
 *
 * AlignAllows --
 *
 *	Whether the align pairs let line i of the first sequence match line
 *	j of the second: a pair (f, g) lets line f match line g and nothing
 *	else, and no match may cross it. The pairs are strictly increasing,
 *	so the first pair not wholly behind (i, j) decides.
 *
 *----------------------------------------------------------------------
 */

bool
AlignAllows(const DiffOpts *opts, Uint i, Uint j)
{
    for (int t = 0; t + 1 < opts->alignLength; t += 2) {
	const Uint f = Uint(opts->align[t]);
	const Uint g = Uint(opts->align[t + 1]);

	if (i < f) {
	    return j < g;
	}
	if (i == f) {
	    return j == g;
	}
	if (j <= g) {
	    return false;
	}
    }
    return true;
}
