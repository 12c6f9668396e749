/*
 * search.cpp --
 *
 *	The candidate search: one pass over the first sequence that builds
 *	chains of matched pairs and keeps the heads of the chains, with
 *	equally good alternatives behind each head, in the K vector.
 */

#include "engine.h"

#include <algorithm>
#include <cassert>


/*
 * A difference of at most 1 between two line numbers, taken unsigned as
 * the search does: the two lines are equal or the first follows the
 * second directly.
 */

static inline bool
AtMostOneAfter(Uint later, Uint earlier)
{
    return Uint(later - earlier) <= 1;
}

/*
 *----------------------------------------------------------------------
 *
 * NewCandidate --
 *
 *	Hands out the next candidate of the search's arena, which holds one
 *	for every class entry the search visits and two more, so it never
 *	runs out.
 *
 *----------------------------------------------------------------------
 */

static inline Candidate *
NewCandidate(LcsSearch *search, Uint line1, Uint line2, Uint realhash,
	Candidate *prev, Candidate *peer)
{
    assert(search->used < search->capacity);
    Candidate *c = &search->candidates[search->used++];
    c->line1 = line1;
    c->line2 = line2;
    c->realhash = realhash;
    c->prev = prev;
    c->peer = peer;
    c->score = 0;
    c->k = prev != nullptr ? prev->k + 1 : 0;
    c->run = false;
    return c;
}

/*
 * Whether a candidate continues a diagonal run of lines that are identical
 * in text, not only equal under the options: it follows its predecessor
 * directly in both sequences and both pairs are identical. lineRealhash is
 * the realhash of the candidate's own line of the first sequence.
 */

static bool
ContinuesIdenticalRun(const Candidate *c, Uint lineRealhash)
{
    const Candidate *v = c->prev;
    return v != nullptr && v->realhash != 0 && lineRealhash == c->realhash
	    && AtMostOneAfter(c->line1, v->line1)
	    && AtMostOneAfter(c->line2, v->line2);
}

/*
 * Every write of a K vector slot goes through here, so that the copies of
 * the slots' heads stay in step with it.
 */

static inline void
SetSlot(LcsSearch *search, Uint s, Candidate *c)
{
    if (s <= search->k + 1) {
	Uint *const former = &search->slotOfLine2[search->slotLine2[s]];
	if (*former == s) {
	    *former = NO_SLOT;
	}
    }
    search->slotOfLine2[c->line2] = s;
    search->K[s] = c;
    search->slotLine2[s] = c->line2;
    search->slotHead[s].line1 = c->line1;
    search->slotHead[s].line2 = c->line2;
    search->slotHead[s].run = c->run;
}

/*
 *----------------------------------------------------------------------
 *
 * SlotBelow --
 *
 *	Searches the slots lo..k of the K vector, where line2[lo] <= j, for
 *	the place of line j of the second sequence. from is a slot at or
 *	above lo where the search may start: the place found for an earlier
 *	entry of the same line.
 *
 * Results:
 *	The last slot from lo on whose line2 is at most j: j lies between
 *	its head and the next one, or is its head's line.
 *
 *----------------------------------------------------------------------
 */

static inline Uint
SlotBelow(const LcsSearch *search, Uint lo, Uint from, Uint j)
{
    /*
     * The slots' line2 values strictly increase from the origin (0) to
     * the fence (n + 1, above every j). Within one line the places only
     * move up (the slots written meanwhile hold lines below j), so the
     * search gallops up from the last place and then halves without
     * branches.
     */

    const Uint *line2 = search->slotLine2;
    const Uint k = search->k;
    if (line2[k] <= j) {
	/* Above the top head: the chain grows, the commonest case. */
	return k;
    }
    std::size_t low = (from > lo && line2[from] <= j) ? from : lo;
    const std::size_t top = std::size_t(k) + 1;
    std::size_t step = 1;
    while (low + step < top && line2[low + step] <= j) {
	low += step;
	step *= 2;
    }
    const Uint *base = line2 + low;
    std::size_t len = (low + step < top ? low + step : top) - low;
    while (len > 1) {
	const std::size_t half = len / 2;
	base = (base[half] <= j) ? base + half : base;
	len -= half;
    }
    return Uint(base - line2);
}

/*
 * The first entry of E[from..end) whose line is at least line, or end: the
 * entries of a class ascend by line, and the search gallops from from.
 */

static inline Uint
FirstEntryFrom(const EEntry *E, Uint from, Uint end, Uint line)
{
    std::uint64_t low = from;	/* Every entry before low lies below line. */
    std::uint64_t high = end;
    for (std::uint64_t step = 1; low < high; step *= 2) {
	const std::uint64_t probe = low + step - 1;
	if (probe >= high) {
	    break;
	}
	if (E[probe].serial >= line) {
	    high = probe;
	    break;
	}
	low = probe + 1;
    }
    while (low < high) {
	const std::uint64_t middle = low + (high - low) / 2;
	if (E[middle].serial < line) {
	    low = middle + 1;
	} else {
	    high = middle;
	}
    }
    return Uint(low);
}

/*
 * What the walk of one line's class keeps: the pending candidate c, which
 * goes into K[r] once the class has been walked, and the floor lo of the
 * slot search for the line's next entry.
 */

struct PendingLine {
    Uint i;			/* The line of the first sequence. */
    Uint lineRealhash;		/* Its realhash. */
    Candidate *c;
    Uint r;
    Uint lo;
    Uint from;			/* Where the slot search starts: the place
				 * found for the line's last entry. */
    Candidate *tail;		/* The last candidate of line i in c's peer
				 * chain: c itself, or the latest alternative
				 * appended behind it. */
    bool grown;			/* c made the chains one longer. */
};

/*
 * Puts the line's pending candidate into its slot. A line that has made
 * no candidate yet holds the origin for slot 0, which is there already.
 */

static inline void
PlacePending(LcsSearch *search, const PendingLine *line)
{
    if (line->r != 0) {
	SetSlot(search, line->r, line->c);
    }
}

/*
 * Case A: j falls between the heads of slots s and s + 1, so (i, j) can
 * end a chain of length s + 1. Returns true when no later entry of the
 * line can matter (see below), false otherwise.
 */

static bool
AddBetween(LcsSearch *search, PendingLine *line, Uint s, Uint j,
	Uint realhash)
{
    Candidate **K = search->K;

    if (line->r == s + 1) {
	/*
	 * An earlier entry of this line already made the pending candidate
	 * for this slot: the new one is its alternative, with the same
	 * predecessor, behind the alternatives of this same line.
	 *
	 * When the pending candidate made the chains one longer, its
	 * alternatives end its peer chain, in ascending line2, and every
	 * later entry of the line becomes one more (no head lies between it
	 * and the fence). A chain through (i, j) can grow by no more than
	 * the lines left after it on either side; once that leaves it short
	 * of a length the longest chains are known to reach, it lies on no
	 * longest chain, and neither do the alternatives after it. Only the
	 * scoring would read them, and it never reaches a candidate on no
	 * longest chain; a walk through the peer chain stops at the first
	 * alternative that lies beyond its candidate, or at the end of the
	 * chain, which comes to the same when they are left out. The first
	 * alternative stays: the run test below asks whether the pending
	 * candidate has one.
	 */

	if (line->grown && line->tail != line->c) {
	    const Uint left = std::min(search->m - line->i, search->n - j);
	    if (std::uint64_t(s) + 1 + left < search->reached) {
		return true;
	    }
	}
	Candidate *c = line->c;
	Candidate *q = line->tail;
	q->peer = NewCandidate(search, line->i, j, realhash, c->prev, q->peer);
	line->tail = q->peer;
	return false;
    }

    /*
     * The candidate displaced from slot s + 1 stays reachable as the new
     * one's first peer; at the top there is nothing to displace and the
     * fence moves up.
     */

    Candidate *peer = K[s + 1];
    line->grown = (s == search->k);
    if (s == search->k) {
	SetSlot(search, search->k + 2, K[search->k + 1]);
	search->k++;
	peer = nullptr;
    }
    Candidate *made = NewCandidate(search, line->i, j, realhash, K[s], peer);
    made->run = ContinuesIdenticalRun(made, line->lineRealhash);
    PlacePending(search, line);
    line->r = s + 1;
    line->c = made;
    line->tail = made;

    /*
     * Along a run of lines identical in both sequences the floor moves up
     * to the new slot, so that the run does not multiply alternatives.
     */

    const Candidate *v = made->prev;
    const bool run = made->k > 1
	    && made->run
	    && (v->peer == nullptr || v->line1 > v->peer->line1);
    line->lo = run ? s + 1 : s;
    return false;
}

/*
 * Case B: j is the line of the head of slot s, so (i, j) is an alternative
 * end for the chains of length s. Unless the line's pending candidate is
 * in that slot already, the head may keep it: HeadKeepsSlot says so, and
 * AddOnSlot is called only when it does not. On long runs of equal lines
 * most entries end here, so the test is made in the search's loop.
 */

static inline bool
HeadKeepsSlot(const LcsSearch *search, Uint m, Uint i, Uint s, Uint j)
{
    /*
     * A head that continues an identical run keeps its slot against any
     * alternative that does not itself lie next to the run's previous
     * pair.
     */

    if (s > 1 && search->slotHead[s].run
	    && (!AtMostOneAfter(i, search->slotHead[s - 1].line1)
		|| !AtMostOneAfter(j, search->slotHead[s - 1].line2))) {
	return true;
    }

    /* Even if every later line matched, the chain would stay too short. */
    return m - i + s < search->k;
}

static void
AddOnSlot(LcsSearch *search, PendingLine *line, Uint s, Uint j,
	Uint realhash)
{
    Candidate **K = search->K;
    const Uint i = line->i;

    if (line->r == s) {
	Candidate *c = line->c;
	c->peer = NewCandidate(search, i, j, realhash, c->prev, c->peer);
	if (line->tail == c) {
	    line->tail = c->peer;
	}
	return;
    }

    Candidate *q = K[s - 1];
    while (q != nullptr && !(q->line1 < i && q->line2 < j)) {
	q = q->peer;
    }
    Candidate *made = NewCandidate(search, i, j, realhash, q, K[s]);
    made->run = ContinuesIdenticalRun(made, line->lineRealhash);
    PlacePending(search, line);
    line->r = s;
    line->c = made;
    line->tail = made;
    line->lo = s;
    line->grown = false;
}

/*
 *----------------------------------------------------------------------
 *
 * StartCandidateSearch --
 *
 *	Readies search, which must be empty, for a pass over a first
 *	sequence of m lines against a second of n whose search visits pairs
 *	class entries (CountMatchingPairs): the K vector holds the origin
 *	(0, 0) in slot 0 and the fence (m + 1, n + 1) above it. The arrays
 *	and the candidates take one arena: the search's own inline bytes
 *	when they fit, else one allocation.
 *
 * Results:
 *	SD_OK, or SD_NO_MEMORY with nothing allocated.
 *
 *----------------------------------------------------------------------
 */

static inline std::uint64_t
RoundUp(std::uint64_t bytes, std::uint64_t alignment)
{
    return (bytes + alignment - 1) / alignment * alignment;
}

SD_HOT SdStatus
StartCandidateSearch(Uint m, Uint n, std::uint64_t pairs, LcsSearch *search)
{
    const std::uint64_t slots = std::uint64_t(m < n ? m : n) + 2;
    const std::uint64_t lines2 = std::uint64_t(n) + 2;

    /*
     * Every class entry visited makes at most one candidate; the origin
     * and the fence are two more.
     */

    const std::uint64_t capacity = pairs + 2;
    const std::uint64_t atHead = slots * sizeof(Candidate *);
    const std::uint64_t atLine2 = atHead + slots * sizeof(SlotHead);
    const std::uint64_t atOfLine2 = atLine2 + slots * sizeof(Uint);
    const std::uint64_t atCandidates = RoundUp(
	    atOfLine2 + lines2 * sizeof(Uint), alignof(Candidate));
    const std::uint64_t total = atCandidates + capacity * sizeof(Candidate);

    unsigned char *base = search->inlineArena;
    if (total > sizeof(search->inlineArena)) {
	if (total > SIZE_MAX || !search->arena.Allocate(std::size_t(total))) {
	    return SD_NO_MEMORY;
	}
	base = search->arena.get();
    }
    search->K = reinterpret_cast<Candidate **>(base);
    search->slotHead = reinterpret_cast<SlotHead *>(base + atHead);
    search->slotLine2 = reinterpret_cast<Uint *>(base + atLine2);
    search->slotOfLine2 = reinterpret_cast<Uint *>(base + atOfLine2);
    search->candidates = reinterpret_cast<Candidate *>(base + atCandidates);
    search->used = 0;
    search->capacity = capacity;
    std::memset(search->slotOfLine2, 0xff, std::size_t(lines2) * sizeof(Uint));
    static_assert(NO_SLOT == UINT32_MAX, "NO_SLOT is all bits set");

    search->k = 0;
    search->m = m;
    search->n = n;
    search->slotLine2[0] = 0;
    search->slotLine2[1] = n + 1;
    SetSlot(search, 0, NewCandidate(search, 0, 0, 0, nullptr, nullptr));
    SetSlot(search, 1, NewCandidate(search, m + 1, n + 1, 0, nullptr,
	    nullptr));
    return SD_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SearchLines, SearchLine --
 *
 *	Walk the class of each line first..last (or of line i) of the first
 *	sequence (of m lines) and make its candidates: new chain heads,
 *	alternatives behind them in their peer chains, or nothing. Lines are
 *	searched in ascending order.
 *
 * Results:
 *	SearchLines: false when stop said to stop before the last line.
 *
 * Side effects:
 *	Updates the K vector and k of search.
 *
 *----------------------------------------------------------------------
 */

/*
 * The rest of a class after a candidate that moved the fence without
 * continuing an identical run: the new top slot still shows the fence
 * (its head is pending, so slotLine2 there is the fence's line), the
 * floor stays on the slot below it, so every later entry lies between the
 * two and is an alternative to the pending candidate, in the order of the
 * entries, as AddBetween would make it, up to the first that AddBetween
 * would leave out as short of the chains' known length, and all after
 * it. They are made here without the slot search for each.
 */

static void
AddAlternativesAtTop(LcsSearch *search, PendingLine *line, const EEntry *E,
	Uint from, Uint end)
{
    Candidate *prev = line->c->prev;
    Candidate *q = line->tail;
    const Uint left1 = search->m - line->i;
    for (Uint e = from; e < end; e++) {
	const Uint j = E[e].serial;
	if (q != line->c && std::uint64_t(line->r)
		+ std::min(left1, search->n - j) < search->reached) {
	    break;
	}
	Candidate *made = NewCandidate(search, line->i, j, E[e].realhash,
		prev, q->peer);
	q->peer = made;
	q = made;
    }
    line->tail = q;
}

/*
 * How far ahead the search fetches, and the size below which it does not:
 * a short sequence's vectors stay in the caches, and the fetches would
 * only cost (the string commands search a line's characters).
 */

enum { FETCH_AHEAD = 16, FETCH_MIN_LINES = 1 << 12 };

SD_HOT static bool
SearchLines(LcsSearch *search, Uint m, Uint first, Uint last,
	const PEntry *P, const EEntry *E, const DiffOpts *opts,
	StopCheck *stop)
{
    const bool aligned = opts->alignLength != 0;
    const bool fetch = m >= FETCH_MIN_LINES;
    const Uint *const line2 = search->slotLine2;

    for (Uint i = first; i <= last; i++) {
	/*
	 * On a long file of mostly distinct lines the search is bound by
	 * the reads of each line's first class entry and of the slot of its
	 * line, far apart in vectors larger than the caches: both are
	 * fetched some lines ahead.
	 */

	if (fetch && last - i >= FETCH_AHEAD) {
	    const Uint ahead = P[i + FETCH_AHEAD].eclass;
	    FetchAhead(&E[ahead]);
	    if (i + FETCH_AHEAD / 2 <= last) {
		const Uint near = P[i + FETCH_AHEAD / 2].eclass;
		FetchAhead(&search->slotOfLine2[E[near].serial]);
	    }
	}
	const Uint p = P[i].eclass;
	if (p == 0 || (opts->noempty && P[i].hash == 0)) {
	    continue;
	}

	/*
	 * The class is the run of entries from p on that its first entry
	 * counts, in ascending order of line2. An entry below the line of
	 * the floor slot makes nothing, and the floor stays where it is
	 * until a candidate is made, so the entries below it are passed in
	 * one search.
	 */

	const Uint end = p + Uint(E[p].count);
	if (stop != nullptr && stop->Due(E[p].count)) {
	    return false;
	}
	PendingLine line = {i, P[i].realhash, search->K[0], 0, 0, 0,
	    search->K[0], false};

	/*
	 * A candidate of chain length s at line i lies on a chain of at most
	 * s + m - i pairs, so below t = L - (m - i), L a length that the
	 * longest chains are known to reach, the line's entries make only
	 * candidates on no longest chain: an entry below the head of slot
	 * t - 1 makes one of length t - 1 at most, or none, and one on that
	 * head leaves it there (HeadKeepsSlot's reach test) when L is the
	 * current top k. Nothing that can lie on a longest chain reads them:
	 * its predecessors, its peers and the heads it is placed by all come
	 * from longer chains or earlier lines, which leaves them longer still
	 * to go, and t rises with every line. So the line starts at that
	 * floor. L is the top k, which only grows, or the pairs of the common
	 * start and end (reached), whichever is more.
	 */

	const Uint known = std::max(search->reached, search->k);
	if (known > m - i + 1) {
	    line.lo = std::min(known - (m - i) - 1, search->k);
	}

	for (Uint e = p; e < end; e++) {
	    const Uint j = E[e].serial;
	    const Uint floor = line2[line.lo];

	    if (j < floor) {
		e = FirstEntryFrom(E, e + 1, end, floor) - 1;
		continue;
	    }
	    if (aligned && !AlignAllows(opts, i, j)) {
		continue;
	    }

	    /*
	     * slotOfLine2 knows every head's line, so a line it does not
	     * know lies between two heads.
	     */

	    Uint s = search->slotOfLine2[j];
	    if (s != NO_SLOT) {
		line.from = s;
		if (line.r == s || !HeadKeepsSlot(search, m, i, s, j)) {
		    AddOnSlot(search, &line, s, j, E[e].realhash);
		}
	    } else {
		s = SlotBelow(search, line.lo, line.from, j);
		line.from = s;
		if (AddBetween(search, &line, s, j, E[e].realhash)) {
		    break;
		}
		if (!aligned && line.r == search->k && line.lo + 1 == line.r
			&& line2[line.r] == line2[line.r + 1]) {
		    AddAlternativesAtTop(search, &line, E, e + 1, end);
		    break;
		}
	    }
	}
	PlacePending(search, &line);
    }
    return true;
}

void
SearchLine(LcsSearch *search, Uint m, Uint i, const PEntry *P,
	const EEntry *E, const DiffOpts *opts)
{
    SearchLines(search, m, i, i, P, E, opts, nullptr);
}

enum : std::uint64_t { PRUNING_MIN_PAIRS = 1 << 16 };

/*
 * Whether line i of the first sequence is searched and line j of the
 * second is in its class.
 */

static bool
InClassOf(const PEntry *P, const EEntry *E, const DiffOpts *opts, Uint i,
	Uint j)
{
    const Uint p = P[i].eclass;
    if (p == 0 || (opts->noempty && P[i].hash == 0)) {
	return false;
    }
    const Uint end = p + Uint(E[p].count);
    const Uint e = FirstEntryFrom(E, p, end, j);
    return e < end && E[e].serial == j;
}

/*
 * The number of pairs of the common start and the common end of the two
 * sequences, which every longest chain reaches at least.
 */

static Uint
CommonEndPairs(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts)
{
    Uint start = 0;
    while (start < m && start < n
	    && InClassOf(P, E, opts, start + 1, start + 1)) {
	start++;
    }
    Uint end = 0;
    while (start + end < m && start + end < n
	    && InClassOf(P, E, opts, m - end, n - end)) {
	end++;
    }
    return start + end;
}

/*
 *----------------------------------------------------------------------
 *
 * SearchCandidates --
 *
 *	One pass over the first sequence that links matched pairs into
 *	chains and keeps, for every length, the head of the chains of that
 *	length in the K vector, with equally good alternatives behind it in
 *	its peer chain. pairs is CountMatchingPairs of the search.
 *
 * Results:
 *	SD_OK; SD_NO_MEMORY when the search's memory is not there;
 *	SD_STOPPED when stop said to stop.
 *
 * Side effects:
 *	Fills search, which must be empty: the K vector, k and every
 *	candidate made. The origin counts as scored.
 *
 *----------------------------------------------------------------------
 */

SD_HOT SdStatus
SearchCandidates(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts, std::uint64_t pairs, StopCheck *stop,
	LcsSearch *search)
{
    const SdStatus status = StartCandidateSearch(m, n, pairs, search);
    if (status != SD_OK) {
	return status;
    }

    /*
     * Without align pairs the common start and end pair up in a chain,
     * and the search's thresholds give the length of a longest one, so
     * the longest chains reach at least their length; the search then
     * leaves out the candidates that can lie on no longest chain (see
     * AddBetween and SearchLines). On two strings that differ only near
     * their starts that is nearly every candidate. A small search costs
     * less than finding the common end, so it goes without.
     */

    if (opts->alignLength == 0 && pairs >= PRUNING_MIN_PAIRS) {
	search->reached = CommonEndPairs(m, n, P, E, opts);
    }
    if (!SearchLines(search, m, 1, m, P, E, opts, stop)) {
	return SD_STOPPED;
    }
    search->K[0]->score = 1;
    return SD_OK;
}
