/*
 * lcs.cpp --
 *
 *	The entry of the longest-common-subsequence engine: a problem within
 *	the bounds is searched, scored and chosen from as one; one beyond
 *	them is split (split.cpp). Either way the empty-line pass then runs
 *	over the whole J vector under -noempty.
 */

#include "engine.h"

/*
 *----------------------------------------------------------------------
 *
 * CountMatchingPairs --
 *
 *	The number of class entries that the candidate search would visit:
 *	for every line of the first sequence that it does not skip, the size
 *	of the line's class in the second sequence. Every visit can make one
 *	candidate, so this bounds the candidates of a search, and with them
 *	its memory and most of its time.
 *
 *----------------------------------------------------------------------
 */

std::uint64_t
CountMatchingPairs(Uint m, const PEntry *P, const EEntry *E,
	const DiffOpts *opts)
{
    std::uint64_t pairs = 0;
    for (Uint i = 1; i <= m; i++) {
	if (P[i].eclass != 0 && !(opts->noempty && P[i].hash == 0)) {
	    pairs += Uint(E[P[i].eclass].count);
	}
    }
    return pairs;
}

/*
 *----------------------------------------------------------------------
 *
 * FindBestChain --
 *
 *	The search, the scoring and the J vector of the chosen chain, without
 *	the empty-line pass: the engine for a problem, or a piece of one,
 *	small enough to be searched whole.
 *
 * Results:
 *	SD_OK with the J vector in *J, or with *overBudgetPtr set when the
 *	scoring would take more than stepBound steps (the problem must then
 *	be split); SD_NO_MEMORY or SD_STOPPED with *J empty.
 *
 *----------------------------------------------------------------------
 */

SD_HOT SdStatus
FindBestChain(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts, std::uint64_t pairs, std::uint64_t stepBound,
	StopCheck *stop, Block<Uint> *J, bool *overBudgetPtr)
{
    *overBudgetPtr = false;
    LcsSearch search;
    const SdStatus status = SearchCandidates(m, n, P, E, opts, pairs, stop,
	    &search);
    if (status != SD_OK) {
	return status;
    }
    switch (ScoreCandidates(&search, P, stepBound, stop)) {
    case SCORING_DONE:
    case SCORING_STOPPED:
	break;
    case SCORING_OVER_BUDGET:
	*overBudgetPtr = true;
	return SD_OK;
    case SCORING_NO_MEMORY:
	return SD_NO_MEMORY;
    case SCORING_INTERRUPTED:
	return SD_STOPPED;
    }
    return BuildJVector(ChooseBestCandidate(&search, m, n, P), m, J);
}

/*
 *----------------------------------------------------------------------
 *
 * LcsCoreBounded --
 *
 *	LcsCore with the bounds on the class entries that one search may
 *	visit and on the steps of its scoring given by the caller; LcsCore
 *	passes MATCHING_PAIR_BOUND and SCORING_STEP_BOUND.
 *
 * Results:
 *	SD_OK with the J vector in *J: m + 1 entries, entry i the line of
 *	the second sequence matched with line i of the first, or 0; the
 *	non-zero entries strictly increase and pair lines of one class (or,
 *	from the empty-line pass, of hash 0). SD_NO_MEMORY or SD_STOPPED
 *	with *J empty.
 *
 *----------------------------------------------------------------------
 */

SD_HOT SdStatus
LcsCoreBounded(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts, const SdHost *host, std::uint64_t bound,
	std::uint64_t stepBound, Block<Uint> *J)
{
    StopCheck stop(host);
    const std::uint64_t pairs = CountMatchingPairs(m, P, E, opts);
    const bool searchWhole = pairs <= bound;
    bool overBudget = true;
    SdStatus status = SD_OK;

    if (searchWhole) {
	status = FindBestChain(m, n, P, E, opts, pairs, stepBound, &stop, J,
		&overBudget);
    }
    if (status == SD_OK && overBudget) {
	status = MatchBySplitting(m, n, P, E, opts, bound, stepBound,
		!searchWhole, &stop, J);
    }
    if (status == SD_OK && opts->noempty) {
	status = RematchEmptyLines(J->get(), m, n, P, E);
    }
    if (status != SD_OK) {
	J->reset();
    }
    return status;
}

/*
 *----------------------------------------------------------------------
 *
 * LcsCore --
 *
 *	Finds a longest common subsequence of the two classified sequences
 *	and, among the equally long ones, the one whose matches lie closest
 *	together and are most often identical in text. A problem whose
 *	search would visit more than MATCHING_PAIR_BOUND class entries is
 *	split instead, which keeps its memory bounded at the price of a
 *	common subsequence that may fall short of the longest.
 *
 * Results:
 *	As LcsCoreBounded.
 *
 *----------------------------------------------------------------------
 */

SD_HOT SdStatus
LcsCore(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts, const SdHost *host, Block<Uint> *J)
{
    return LcsCoreBounded(m, n, P, E, opts, host, MATCHING_PAIR_BOUND,
	    SCORING_STEP_BOUND, J);
}
