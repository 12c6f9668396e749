/*
 * scoring.cpp --
 *
 *	The choice among the longest chains that the candidate search found:
 *	scores that favour matches lying close together and pairs identical
 *	in text, the chain chosen by them, and its J vector.
 */

#include "engine.h"

#include <cassert>
#include <cstdlib>

enum {
    SCORING_INLINE_STACK = 256,	/* Scoring stack entries kept in the frame. */
    SCORE_NONE = 1000000000,	/* Above every reachable score. */
    TEXT_PENALTY = 5,		/* Pair equal only under the options. */
    TEXT_DISTANCE = 100		/* The same, in the final choice. */
};

/*
 * The options of a candidate are its alternative predecessors: the peer
 * chain from its prev on, as long as their line2 lies below its own.
 */

template <typename Visit>
static void
ForEachOption(const Candidate *c, Visit visit)
{
    for (Candidate *q = c->prev; q != nullptr && q->line2 < c->line2;
	    q = q->peer) {
	visit(q);
    }
}

/*
 * The cost of the step from option q to c: nothing along the diagonal or
 * from the start, more for a gap in one sequence, most for gaps in both.
 */

static int
StepPenalty(const Candidate *c, const Candidate *q)
{
    if (c->k <= 1 || q->realhash == 0) {
	return 0;
    }
    const bool gap1 = Uint(c->line1 - q->line1) >= 2;
    const bool gap2 = Uint(c->line2 - q->line2) >= 2;
    if (gap1 && gap2) {
	return 3;
    }
    return (gap1 || gap2) ? 2 : 0;
}

/*
 * Scores c from its options, which are all scored, and points its prev at
 * the best of them.
 */

static void
ScoreCandidate(Candidate *c, const PEntry *P)
{
    Candidate *best = c->prev;
    int min = SCORE_NONE;

    ForEachOption(c, [&](Candidate *q) {
	const int s = q->score + StepPenalty(c, q);
	if (s < min) {
	    best = q;
	    min = s;
	} else if (s == min && q->line2 == best->line2) {
	    best = q;
	}
    });
    c->score = min + (P[c->line1].realhash != c->realhash ? TEXT_PENALTY : 0);
    c->prev = best;
}

/*
 *----------------------------------------------------------------------
 *
 * ScoreCandidates --
 *
 *	Scores, depth first from the candidates of the top slot, every
 *	candidate that can lie on a longest chain, and re-points each one's
 *	prev to its best option. The walk keeps its own stack; once that
 *	holds more than twice the chain length the walk stops, and the
 *	choice is then made among scores as they stand: an early stop is not
 *	an error and says nothing, since that choice still gives a valid
 *	chain.
 *
 *	The walk counts the options it looks at and gives up once they
 *	exceed stepBound: on long runs of equal lines every candidate has
 *	hundreds of options, and the walk's cost grows with the cube of the
 *	run.
 *
 * Results:
 *	SCORING_DONE, SCORING_STOPPED when the walk stopped early,
 *	SCORING_OVER_BUDGET when it gave up (the scores are then of no
 *	use), SCORING_NO_MEMORY when its stack could not grow, and
 *	SCORING_INTERRUPTED when stop said to stop.
 *
 * Side effects:
 *	Sets score and prev of the candidates.
 *
 *----------------------------------------------------------------------
 */

SD_HOT ScoringOutcome
ScoreCandidates(const LcsSearch *search, const PEntry *P,
	std::uint64_t stepBound, StopCheck *stop)
{
    const Uint k = search->k;
    if (k == 0) {
	return SCORING_DONE;
    }
    std::uint64_t steps = 0;
    std::uint64_t nextPoll = StopCheck::POLL_WORK;
    const std::size_t limit = 2 * std::size_t(k);

    /*
     * The stack of a short chain lives in the frame; a longer one, or one
     * that outgrows the frame's, is allocated. The walk keeps the stack's
     * top and room in locals, as the loop reads them on every step.
     */

    SmallBuffer<Candidate *, SCORING_INLINE_STACK> buffer;
    if (!buffer.Reserve(3 * std::size_t(k))) {
	return SCORING_NO_MEMORY;
    }
    Candidate **stack = buffer.data();
    std::size_t depth = 0;
    std::size_t room = buffer.Capacity();
    auto push = [&](Candidate *c) {
	if (depth == room) {
	    if (!buffer.Resize(depth) || !buffer.Reserve(2 * room)) {
		return false;
	    }
	    stack = buffer.data();
	    room = buffer.Capacity();
	}
	stack[depth++] = c;
	return true;
    };

    for (Candidate *c = search->K[k]; c != nullptr; c = c->peer) {
	if (!push(c)) {
	    return SCORING_NO_MEMORY;
	}
    }
    while (depth > 0) {
	Candidate *c = stack[depth - 1];
	if (c->score != 0) {
	    depth--;
	    continue;
	}

	bool pushed = false, failed = false;
	ForEachOption(c, [&](Candidate *q) {
	    steps++;
	    if (q->score == 0) {
		failed |= !push(q);
		pushed = true;
	    }
	});
	if (failed) {
	    return SCORING_NO_MEMORY;
	}
	if (steps > stepBound) {
	    return SCORING_OVER_BUDGET;
	}
	if (steps >= nextPoll) {
	    nextPoll = steps + StopCheck::POLL_WORK;
	    if (stop != nullptr && stop->Now()) {
		return SCORING_INTERRUPTED;
	    }
	}
	if (!pushed) {
	    ScoreCandidate(c, P);
	    depth--;
	}
	if (depth > limit) {
	    return SCORING_STOPPED;
	}
    }
    return SCORING_DONE;
}

/*
 *----------------------------------------------------------------------
 *
 * ChooseBestCandidate --
 *
 *	Picks the end of the chain to report among the candidates of the top
 *	slot: the lowest score, then the pair nearest the diagonal through
 *	the start or the end of the two sequences, then the earliest in the
 *	peer chain.
 *
 *----------------------------------------------------------------------
 */

const Candidate *
ChooseBestCandidate(const LcsSearch *search, Uint m, Uint n, const PEntry *P)
{
    const Candidate *head = search->K[search->k];
    if (head->peer == nullptr) {
	return head;
    }

    const Candidate *best = head;
    std::int64_t minS = SCORE_NONE, minD = SCORE_NONE;
    for (const Candidate *q = head; q != nullptr; q = q->peer) {
	const std::int64_t a = q->line1, b = q->line2;
	const std::int64_t fromStart = a > b ? a - b : b - a;
	const std::int64_t toEnd = (std::int64_t(m) - a) - (std::int64_t(n) - b);
	std::int64_t d = fromStart < std::llabs(toEnd) ? fromStart
		: std::llabs(toEnd);
	if (P[q->line1].realhash != q->realhash) {
	    d += TEXT_DISTANCE;
	}
	if (q->score < minS || (q->score == minS && d < minD)) {
	    best = q;
	    minS = q->score;
	    minD = d;
	}
    }
    return best;
}

/*
 *----------------------------------------------------------------------
 *
 * BuildJVector --
 *
 *	Writes the chain ending at best into a new J vector of m + 1
 *	entries: entry i is the line matched with line i, or 0. A chain
 *	never holds the fence or a line beyond m: the search makes no such
 *	candidate.
 *
 * Results:
 *	SD_OK, or SD_NO_MEMORY with *J empty.
 *
 *----------------------------------------------------------------------
 */

SD_HOT SdStatus
BuildJVector(const Candidate *best, Uint m, Block<Uint> *J)
{
    if (!J->AllocateZeroed(std::size_t(m) + 1)) {
	return SD_NO_MEMORY;
    }
    for (const Candidate *q = best; q != nullptr; q = q->prev) {
	assert(q->line1 <= m);
	if (q->line1 <= m) {
	    (*J)[q->line1] = q->line2;
	}
    }
    return SD_OK;
}
