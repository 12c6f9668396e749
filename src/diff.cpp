/*
 * diff.cpp --
 *
 *	The sequence difference engine shared by diffFiles, diffLists and
 *	diffStrings2: the options record and its parsers, the rewriting,
 *	hashing and comparison of lines, the equivalence classes of the
 *	second sequence, the longest-common-subsequence core and the chunk
 *	list built from its result.
 */

#include "seqdeltaInt.h"

#include <cstdio>
#include <cstring>


/* ---- Options record ----------------------------------------------- */



/* ---- Rewriting lines ---------------------------------------------- */



/* ---- Hashing and comparing lines ---------------------------------- */



/* ---- Equivalence classes ------------------------------------------ */

/*
 *----------------------------------------------------------------------
 *
 * CompareV --
 *
 *	qsort order of the V vector: ascending hash, then ascending serial,
 *	both unsigned. Serials are distinct, so the order is total and the
 *	unstable qsort gives one defined result.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
CompareV(const void *a, const void *b)
{
    const VEntry *va = static_cast<const VEntry *>(a);
    const VEntry *vb = static_cast<const VEntry *>(b);

    if (va->hash != vb->hash) {
	return va->hash < vb->hash ? -1 : 1;
    }
    if (va->serial != vb->serial) {
	return va->serial < vb->serial ? -1 : 1;
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * BuildEVector --
 *
 *	Groups the sorted V vector into equivalence classes: runs of equal
 *	hash, each entry marked when it ends its class and the first entry
 *	of a class holding the class size.
 *
 * Results:
 *	A new E vector of n + 1 entries from SdAlloc; entry 0 is a sentinel
 *	that ends the "previous class" of the first class.
 *
 *----------------------------------------------------------------------
 */

EEntry *
BuildEVector(const VEntry *V, Uint n)
{
    EEntry *E = SdAllocArray<EEntry>(std::size_t(n) + 1);
    E[0].serial = 0;
    E[0].last = 1;
    E[0].count = 0;

    Uint start = 1;
    for (Uint k = 1; k <= n; k++) {
	E[k].serial = V[k].serial;
	E[k].hash = V[k].hash;
	E[k].realhash = V[k].realhash;
	E[k].count = 0;
	E[start].count++;
	if (k == n || V[k + 1].hash != V[k].hash) {
	    E[k].last = 1;
	    start = k + 1;
	} else {
	    E[k].last = 0;
	}
    }
    return E;
}

/*
 *----------------------------------------------------------------------
 *
 * BSearchVVector --
 *
 *	Binary search of hash in the sorted V vector.
 *
 * Results:
 *	The index of some entry with that hash when there is one, not
 *	necessarily the first of its class; otherwise the last index probed,
 *	so the caller checks the entry's hash before using it. 1 when n is 0.
 *
 *----------------------------------------------------------------------
 */

Uint
BSearchVVector(const VEntry *V, Uint n, Uint hash)
{
    if (n == 0) {
	return 1;
    }
    /* 64-bit bounds: lo + hi must not wrap for the largest vectors. */
    std::uint64_t lo = 1, hi = n;
    std::uint64_t mid = (std::uint64_t(n) + 1) / 2;
    for (;;) {
	if (V[mid].hash == hash) {
	    return Uint(mid);
	}
	if (V[mid].hash < hash) {
	    lo = mid + 1;
	} else {
	    hi = mid - 1;
	}
	if (lo > hi) {
	    return Uint(mid);
	}
	mid = (lo + hi) / 2;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FindEClass --
 *
 *	The class lookup for a line of the first sequence.
 *
 * Results:
 *	The E vector index of the first entry of the class whose hash is
 *	hash, or 0 when the second sequence has no such line.
 *
 *----------------------------------------------------------------------
 */

Uint
FindEClass(const VEntry *V, Uint n, const EEntry *E, Uint hash)
{
    if (n == 0) {
	return 0;
    }
    Uint c = BSearchVVector(V, n, hash);
    if (V[c].hash != hash) {
	return 0;
    }
    /* V and E share their indices; the sentinel stops the walk at 1. */
    while (E[c - 1].last == 0) {
	c--;
    }
    return c;
}



/* ---- Candidate search --------------------------------------------- */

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

void
LcsSearch::FreeCandidates()
{
    while (blocks != nullptr) {
	CandidateBlock *next = blocks->next;
	SdFree(blocks);
	blocks = next;
    }
    K.reset();
}

/*
 *----------------------------------------------------------------------
 *
 * NewCandidate --
 *
 *	Hands out the next candidate of the newest block, allocating a new
 *	block when that one is full. Candidates are never freed one by one.
 *
 *----------------------------------------------------------------------
 */

static Candidate *
NewCandidate(LcsSearch *search, Uint line1, Uint line2, Uint realhash,
	Candidate *prev, Candidate *peer)
{
    CandidateBlock *block = search->blocks;
    if (block == nullptr || block->used >= CANDIDATE_BLOCK_SIZE) {
	block = SdAllocArray<CandidateBlock>(1);
	block->used = 0;
	block->next = search->blocks;
	search->blocks = block;
    }
    Candidate *c = &block->candidates[block->used++];
    c->line1 = line1;
    c->line2 = line2;
    c->realhash = realhash;
    c->prev = prev;
    c->peer = peer;
    c->score = 0;
    c->k = prev != nullptr ? prev->k + 1 : 0;
    return c;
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

static bool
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
 * Outcome of the slot search for line j of the second sequence.
 */

enum SlotMatch {
    SLOT_NONE,			/* j lies below the floor: no candidate. */
    SLOT_BETWEEN,		/* K[s].line2 < j < K[s+1].line2. */
    SLOT_ON			/* K[s].line2 == j. */
};

/*
 *----------------------------------------------------------------------
 *
 * FindSlot --
 *
 *	Binary search over the slots lo..k of the K vector for the place of
 *	line j of the second sequence.
 *
 * Results:
 *	How j relates to the slots, with the slot in *slotPtr.
 *
 *----------------------------------------------------------------------
 */

static SlotMatch
FindSlot(const LcsSearch *search, Uint lo, Uint j, Uint *slotPtr)
{
    Candidate *const *K = search->K.get();
    Uint low = lo, high = search->k;

    for (;;) {
	Uint s = Uint((std::uint64_t(low) + high) / 2);
	const Uint x = K[s]->line2;
	const Uint y = K[s + 1]->line2;

	if (x < j && j < y) {
	    *slotPtr = s;
	    return SLOT_BETWEEN;
	}
	if (j == x) {
	    *slotPtr = s;
	    return SLOT_ON;
	}
	if (j == y) {
	    *slotPtr = s + 1;
	    return SLOT_ON;
	}
	if (j > y) {
	    low = s + 1;
	} else {
	    if (s == 0) {
		return SLOT_NONE;
	    }
	    high = s - 1;
	}
	if (low > high) {
	    return SLOT_NONE;
	}
    }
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
};

/*
 * Case A: j falls between the heads of slots s and s + 1, so (i, j) can
 * end a chain of length s + 1.
 */

static void
AddBetween(LcsSearch *search, PendingLine *line, Uint s, Uint j,
	Uint realhash)
{
    Candidate **K = search->K.get();

    if (line->r == s + 1) {
	/*
	 * An earlier entry of this line already made the pending candidate
	 * for this slot: the new one is its alternative, with the same
	 * predecessor, behind the alternatives of this same line.
	 */

	Candidate *c = line->c;
	Candidate *q = c;
	while (q->peer != nullptr && q->peer->line1 == q->line1) {
	    q = q->peer;
	}
	q->peer = NewCandidate(search, line->i, j, realhash, c->prev, q->peer);
	return;
    }

    /*
     * The candidate displaced from slot s + 1 stays reachable as the new
     * one's first peer; at the top there is nothing to displace and the
     * fence moves up.
     */

    Candidate *peer = K[s + 1];
    if (s == search->k) {
	K[search->k + 2] = K[search->k + 1];
	search->k++;
	peer = nullptr;
    }
    Candidate *made = NewCandidate(search, line->i, j, realhash, K[s], peer);
    K[line->r] = line->c;
    line->r = s + 1;
    line->c = made;

    /*
     * Along a run of lines identical in both sequences the floor moves up
     * to the new slot, so that the run does not multiply alternatives.
     */

    const Candidate *v = made->prev;
    const bool run = made->k > 1
	    && ContinuesIdenticalRun(made, line->lineRealhash)
	    && (v->peer == nullptr || v->line1 > v->peer->line1);
    line->lo = run ? s + 1 : s;
}

/*
 * Case B: j is the line of the head of slot s, so (i, j) is an alternative
 * end for the chains of length s.
 */

static void
AddOnSlot(LcsSearch *search, const PEntry *P, Uint m, PendingLine *line,
	Uint s, Uint j, Uint realhash)
{
    Candidate **K = search->K.get();
    const Uint i = line->i;

    if (line->r == s) {
	Candidate *c = line->c;
	c->peer = NewCandidate(search, i, j, realhash, c->prev, c->peer);
	return;
    }

    /*
     * A head that continues an identical run keeps its slot against any
     * alternative that does not itself lie next to the run's previous
     * pair.
     */

    const Candidate *head = K[s];
    if (s > 1 && ContinuesIdenticalRun(head, P[head->line1].realhash)) {
	const Candidate *below = K[s - 1];
	if (!AtMostOneAfter(i, below->line1)
		|| !AtMostOneAfter(j, below->line2)) {
	    return;
	}
    }

    /* Even if every later line matched, the chain would stay too short. */
    if (m - i + s < search->k) {
	return;
    }

    Candidate *q = K[s - 1];
    while (q != nullptr && !(q->line1 < i && q->line2 < j)) {
	q = q->peer;
    }
    Candidate *made = NewCandidate(search, i, j, realhash, q, K[s]);
    K[line->r] = line->c;
    line->r = s;
    line->c = made;
    line->lo = s;
}

/*
 *----------------------------------------------------------------------
 *
 * StartCandidateSearch --
 *
 *	Readies search, which must be empty, for a pass over a first
 *	sequence of m lines against a second of n: the K vector holds the
 *	origin (0, 0) in slot 0 and the fence (m + 1, n + 1) above it.
 *
 *----------------------------------------------------------------------
 */

void
StartCandidateSearch(Uint m, Uint n, LcsSearch *search)
{
    search->K.reset(SdAllocArray<Candidate *>(std::size_t(m < n ? m : n) + 2));
    search->k = 0;
    search->K[0] = NewCandidate(search, 0, 0, 0, nullptr, nullptr);
    search->K[1] = NewCandidate(search, m + 1, n + 1, 0, nullptr, nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * SearchLine --
 *
 *	Walks the class of line i of the first sequence (of m lines) and
 *	makes its candidates: new chain heads, alternatives behind them in
 *	their peer chains, or nothing. Lines are searched in ascending order.
 *
 * Side effects:
 *	Updates the K vector and k of search.
 *
 *----------------------------------------------------------------------
 */

void
SearchLine(LcsSearch *search, Uint m, Uint i, const PEntry *P,
	const EEntry *E, const DiffOpts *opts)
{
    const Uint p = P[i].eclass;
    if (p == 0 || (opts->noempty && P[i].hash == 0)) {
	return;
    }

    PendingLine line = {i, P[i].realhash, search->K[0], 0, 0};
    for (Uint e = p; ; e++) {
	const Uint j = E[e].serial;
	Uint s;

	if (opts->alignLength == 0 || AlignAllows(opts, i, j)) {
	    switch (FindSlot(search, line.lo, j, &s)) {
	    case SLOT_BETWEEN:
		AddBetween(search, &line, s, j, E[e].realhash);
		break;
	    case SLOT_ON:
		AddOnSlot(search, P, m, &line, s, j, E[e].realhash);
		break;
	    case SLOT_NONE:
		break;
	    }
	}
	if (E[e].last) {
	    break;
	}
    }
    search->K[line.r] = line.c;
}

/*
 *----------------------------------------------------------------------
 *
 * SearchCandidates --
 *
 *	One pass over the first sequence that links matched pairs into
 *	chains and keeps, for every length, the head of the chains of that
 *	length in the K vector, with equally good alternatives behind it in
 *	its peer chain.
 *
 * Side effects:
 *	Fills search, which must be empty: the K vector, k and the blocks
 *	holding every candidate made. The origin counts as scored.
 *
 *----------------------------------------------------------------------
 */

void
SearchCandidates(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts, LcsSearch *search)
{
    StartCandidateSearch(m, n, search);
    for (Uint i = 1; i <= m; i++) {
	SearchLine(search, m, i, P, E, opts);
    }
    search->K[0]->score = 1;
}

/* ---- Candidate scoring and the J vector --------------------------- */

enum {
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
 *	choice is then made among scores as they stand.
 *
 * Results:
 *	false when the walk stopped early, true otherwise.
 *
 * Side effects:
 *	Sets score and prev of the candidates; an early stop writes
 *	"Debug: Out of stack in ScoreCandidates" to standard output.
 *
 *----------------------------------------------------------------------
 */

bool
ScoreCandidates(const LcsSearch *search, const PEntry *P)
{
    const Uint k = search->k;
    if (k == 0) {
	return true;
    }
    const std::size_t limit = 2 * std::size_t(k);
    std::size_t capacity = 3 * std::size_t(k);
    std::size_t depth = 0;
    SdBlock<Candidate *> stack(capacity);

    auto push = [&](Candidate *c) {
	if (depth == capacity) {
	    capacity *= 2;
	    stack.resize(capacity);
	}
	stack[depth++] = c;
    };

    for (Candidate *c = search->K[k]; c != nullptr; c = c->peer) {
	push(c);
    }
    while (depth > 0) {
	Candidate *c = stack[depth - 1];
	if (c->score != 0) {
	    depth--;
	    continue;
	}

	bool pushed = false;
	ForEachOption(c, [&](Candidate *q) {
	    if (q->score == 0) {
		push(q);
		pushed = true;
	    }
	});
	if (!pushed) {
	    ScoreCandidate(c, P);
	    depth--;
	}
	if (depth > limit) {
	    std::puts("Debug: Out of stack in ScoreCandidates");
	    return false;
	}
    }
    return true;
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
 *	entries: entry i is the line matched with line i, or 0.
 *
 *----------------------------------------------------------------------
 */

Uint *
BuildJVector(const Candidate *best, Uint m)
{
    Uint *J = SdAllocArray<Uint>(std::size_t(m) + 1);
    std::memset(J, 0, (std::size_t(m) + 1) * sizeof(Uint));

    for (const Candidate *q = best; q != nullptr; q = q->prev) {
	if (q->line1 > m) {
	    Tcl_Panic("Bad line number when constructing J vector");
	}
	J[q->line1] = q->line2;
    }
    return J;
}



/* ---- Empty-line re-matching --------------------------------------- */

enum { LINELIST_INLINE = 25 };	/* Line numbers kept without allocation. */

/*
 * A growable list of line numbers that lives on its user's stack and
 * allocates only beyond its inline part.
 */

struct LineList {
    Uint inlineItems[LINELIST_INLINE];
    Uint *items;		/* inlineItems, or a block from SdAlloc. */
    Uint capacity;
    Uint count;
};

static void
InitLineList(LineList *list)
{
    list->items = list->inlineItems;
    list->capacity = LINELIST_INLINE;
    list->count = 0;
}

static void
AddToLineList(LineList *list, Uint value)
{
    if (list->count == list->capacity) {
	const std::size_t grown = 2 * std::size_t(list->capacity);
	if (list->items == list->inlineItems) {
	    Uint *block = SdAllocArray<Uint>(grown);
	    std::memcpy(block, list->inlineItems, sizeof(list->inlineItems));
	    list->items = block;
	} else {
	    list->items = SdReallocArray<Uint>(list->items, grown);
	}
	list->capacity = Uint(grown);
    }
    list->items[list->count++] = value;
}

/*
 * Frees the heap block, if any, and leaves the list empty and usable.
 */

static void
FreeLineList(LineList *list)
{
    if (list->items != list->inlineItems) {
	SdFree(list->items);
    }
    InitLineList(list);
}

/*
 * Owner of one LineList, freed on the way out.
 */

class LineListScope {
public:
    LineListScope() { InitLineList(&list_); }
    ~LineListScope() { FreeLineList(&list_); }
    LineListScope(const LineListScope &) = delete;
    LineListScope &operator=(const LineListScope &) = delete;
    LineList *get() { return &list_; }

private:
    LineList list_;
};

/*
 *----------------------------------------------------------------------
 *
 * RematchEmptyLines --
 *
 *	Under -noempty the search leaves empty lines out. This pass gives
 *	them a local second chance: inside each gap between consecutive
 *	matched lines, and after the last, it pairs the empty lines of the
 *	two sequences in order when one side of the gap holds nothing but
 *	empty lines.
 *
 * Side effects:
 *	Sets J entries that were 0; the non-zero entries still increase.
 *
 *----------------------------------------------------------------------
 */

void
RematchEmptyLines(Uint *J, Uint m, Uint n, const PEntry *P, const EEntry *E)
{
    LineListScope scope1, scope2;
    LineList *L1 = scope1.get(), *L2 = scope2.get();
    Uint prevI = 0, prevJ = 0;

    for (std::uint64_t i64 = 1; i64 <= std::uint64_t(m) + 1; i64++) {
	const Uint i = Uint(i64);
	const bool atEnd = i64 > m;

	if (!atEnd && J[i] == 0) {
	    if (P[i].hash == 0) {
		AddToLineList(L1, i);
	    }
	    continue;
	}
	if (L1->count > 0) {
	    const std::uint64_t low = std::uint64_t(prevJ) + 1;
	    const std::uint64_t high = atEnd ? std::uint64_t(n) + 1 : J[i];

	    /*
	     * The E vector is sorted by hash, so the lines of hash 0 are
	     * its first class, in ascending order.
	     */

	    for (Uint e = 1; e <= n && E[e].hash == 0; e++) {
		if (E[e].serial >= low && E[e].serial <= high) {
		    AddToLineList(L2, E[e].serial);
		}
	    }
	    if (L2->count > 0 && (i64 - prevI - 1 == L1->count
		    || L2->count == high - prevJ - 1)) {
		for (Uint t = 0; t < L1->count && t < L2->count; t++) {
		    J[L1->items[t]] = L2->items[t];
		}
	    }
	}
	if (!atEnd) {
	    prevJ = J[i];
	}
	FreeLineList(L1);
	FreeLineList(L2);
	prevI = i;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * LcsCore --
 *
 *	Finds a longest common subsequence of the two hashed sequences and,
 *	among the equally long ones, the one whose matches lie closest
 *	together and are most often identical in text.
 *
 * Results:
 *	The J vector, m + 1 entries from SdAlloc that the caller frees:
 *	entry i is the line of the second sequence matched with line i of
 *	the first, or 0; the non-zero entries strictly increase.
 *
 *----------------------------------------------------------------------
 */

Uint *
LcsCore(Tcl_Interp *, Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts)
{
    Uint *J;
    {
	LcsSearch search;
	SearchCandidates(m, n, P, E, opts, &search);
	ScoreCandidates(&search, P);
	J = BuildJVector(ChooseBestCandidate(&search, m, n, P), m);
    }
    if (opts->noempty) {
	RematchEmptyLines(J, m, n, P, E);
    }
    return J;
}



/* ---- Chunk list --------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * NewChunk --
 *
 *	Makes the chunk {start1 count1 start2 count2}, the start lines moved
 *	from the engine's numbering (from 1 at the range starts) to the
 *	inputs' own.
 *
 * Results:
 *	A new list object with no reference.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
NewChunk(Tcl_Interp *interp, const DiffOpts *opts, int start1, int count1,
	int start2, int count2)
{
    const long values[4] = {
	long(start1) + opts->rangeFrom1 - 1, long(count1),
	long(start2) + opts->rangeFrom2 - 1, long(count2)
    };
    Tcl_Obj *chunk = Tcl_NewListObj(0, nullptr);
    for (long value : values) {
	Tcl_ListObjAppendElement(interp, chunk, Tcl_NewLongObj(value));
    }
    return chunk;
}

void
AppendChunk(Tcl_Interp *interp, Tcl_Obj *list, const DiffOpts *opts,
	int start1, int count1, int start2, int count2)
{
    Tcl_ListObjAppendElement(interp, list,
	    NewChunk(interp, opts, start1, count1, start2, count2));
}

/*
 *----------------------------------------------------------------------
 *
 * BuildResultFromJ --
 *
 *	Turns the J vector into the chunk list: one chunk for every stretch
 *	between two matched pairs that is not empty on both sides, and one
 *	for what follows the last match.
 *
 * Results:
 *	A new list object with no reference; m and n are 1 or more.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
BuildResultFromJ(Tcl_Interp *interp, const DiffOpts *opts, Uint m, Uint n,
	const Uint *J)
{
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    Uint a = 0, b = 0;

    for (Uint i = 1; i <= m; i++) {
	const Uint j = J[i];
	if (j == 0) {
	    continue;
	}
	if (i - a > 1 || j - b > 1) {
	    AppendChunk(interp, result, opts, int(a + 1), int(i - a - 1),
		    int(b + 1), int(j - b - 1));
	}
	a = i;
	b = j;
    }
    if (m > a || n > b) {
	AppendChunk(interp, result, opts, int(a + 1), int(m - a), int(b + 1),
		int(n - b));
    }
    return result;
}

