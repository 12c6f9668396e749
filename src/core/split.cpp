/*
 * split.cpp --
 *
 *	The engine beyond its bound: a problem whose search would visit too
 *	many class entries is split at its common ends and at anchors, lines
 *	that occur once (or equally and rarely) on each side, into pieces
 *	small enough to search whole; pieces with no anchors are matched by a
 *	linear walk. The result is a common subsequence with every pair equal,
 *	though not always a longest one.
 */

#include "engine.h"

#include <algorithm>

/*
 * Above MATCHING_PAIR_BOUND class entries (see the header) a problem is
 * split, not searched whole. The constants below steer the split.
 *
 * ANCHOR_MAX_OCCURRENCES: where no line occurs once on each side, lines
 * that occur equally often on both sides, c times, are paired in order as
 * anchors, the smallest such c first. Beyond a few occurrences the pairing
 * in order says little about which copies belong together, so such a
 * piece is matched by the linear method instead.
 *
 * MAX_SPLIT_DEPTH: each level of splitting costs a pass over its pieces
 * (and a sort of the small ones), so the levels are bounded; a piece
 * still too large this deep is matched by the linear method. Two releases
 * of 300,000 lines of C headers need one level: every gap between their
 * anchors is within the bound.
 *
 * GREEDY_LOOKAHEAD, GREEDY_RUN: how far the linear method looks ahead on
 * either side where two lines differ, and how long a run of equal pairs
 * from a place must be to take the walk there at once. On periodic runs
 * of a few lines with edits, runs of 4 to 8 lost the fewest matches
 * against the whole search: shorter runs are found out of step by
 * chance, longer ones make the walk skip lines to reach them. The walk
 * costs at most 3 * GREEDY_LOOKAHEAD * GREEDY_RUN comparisons per place
 * where it skips lines.
 */

enum {
    ANCHOR_MAX_OCCURRENCES = 8,
    MAX_SPLIT_DEPTH = 32,
    GREEDY_LOOKAHEAD = 64,
    GREEDY_RUN = 6
};

/*
 * A piece of the problem: lines lo1 + 1 to hi1 - 1 of the first sequence
 * against lines lo2 + 1 to hi2 - 1 of the second. The bounds are matched
 * pairs, or the origin (0, 0) and the end (m + 1, n + 1).
 */

struct Piece {
    Uint lo1, hi1;
    Uint lo2, hi2;

    Uint Lines1() const { return hi1 - lo1 - 1; }
    Uint Lines2() const { return hi2 - lo2 - 1; }
};

/*
 * What every piece of one split reads and writes.
 */

struct SplitContext {
    const PEntry *P;		/* The whole problem's vectors. */
    const EEntry *E;
    Uint n;
    Block<PEntry> line2;	/* Of each line of the second sequence, by
				 * line number: its class (the E index of
				 * the class's first entry), hash and
				 * realhash. */
    const DiffOpts *opts;
    std::uint64_t bound;	/* Largest piece searched whole. */
    std::uint64_t stepBound;	/* Most scoring steps of such a search. */
    StopCheck *stop;
    Uint *J;			/* The J vector being filled. */
};

/*
 * Whether line i of the first sequence may be paired with line j of the
 * second outside the search: lines of one class, a line that the search
 * would not skip, and a pair that the align pairs allow.
 */

static bool
MayPair(const SplitContext *ctx, Uint i, Uint j)
{
    const PEntry &line = ctx->P[i];
    return line.eclass != 0 && line.eclass == ctx->line2[j].eclass
	    && !(ctx->opts->noempty && line.hash == 0)
	    && (ctx->opts->alignLength == 0 || AlignAllows(ctx->opts, i, j));
}

/*
 * Pairs the equal lines at the start and at the end of a piece and moves
 * its bounds past them.
 */

static SdStatus
PairCommonEnds(SplitContext *ctx, Piece *piece)
{
    while (piece->Lines1() > 0 && piece->Lines2() > 0
	    && MayPair(ctx, piece->lo1 + 1, piece->lo2 + 1)) {
	piece->lo1++;
	piece->lo2++;
	ctx->J[piece->lo1] = piece->lo2;
	if (ctx->stop->Due()) {
	    return SD_STOPPED;
	}
    }
    while (piece->Lines1() > 0 && piece->Lines2() > 0
	    && MayPair(ctx, piece->hi1 - 1, piece->hi2 - 1)) {
	piece->hi1--;
	piece->hi2--;
	ctx->J[piece->hi1] = piece->hi2;
	if (ctx->stop->Due()) {
	    return SD_STOPPED;
	}
    }
    return SD_OK;
}

/*
 * The vectors of a piece as a command would build them for the two
 * stretches alone, lines counted from 1 in each, and the options with
 * the align pairs made relative to the piece.
 */

struct PieceProblem {
    Uint m = 0, n = 0;
    Block<PEntry> P;
    Block<EEntry> E;
    DiffOpts opts;
    Block<int> align;
};

/*
 * Builds the classes of a piece with the routines that the commands use:
 * the V vector of its second stretch, sorted, the E vector, and the class
 * lookup for each line of its first stretch. Suits a piece that is small
 * beside the whole problem.
 *
 * The lines are sorted and grouped by their class in the whole problem,
 * which the V vector's hash field carries here: lines of one hash may be
 * of different classes, and a class number is never 0, so a line of the
 * first stretch without a class finds none. The E vector's hash fields
 * then hold class numbers, which nothing reads but the grouping.
 */

static SdStatus
ClassifyPieceBySorting(const SplitContext *ctx, const Piece &piece,
	PieceProblem *problem)
{
    const Uint m = problem->m, n = problem->n;
    Block<VEntry> V;
    if (!V.Allocate(std::size_t(n) + 1)) {
	return SD_NO_MEMORY;
    }
    for (Uint k = 1; k <= n; k++) {
	const PEntry &line = ctx->line2[piece.lo2 + k];
	V[k] = VEntry{k, line.eclass, line.realhash};
    }
    /* The order of CompareV is total, so any sort gives its result. */
    std::sort(V.get() + 1, V.get() + 1 + n,
	    [](const VEntry &a, const VEntry &b) {
		return CompareV(&a, &b) < 0;
	    });
    if (BuildEVector(V.get(), n, &problem->E) != SD_OK
	    || !problem->P.Allocate(std::size_t(m) + 1)) {
	return SD_NO_MEMORY;
    }
    for (Uint i = 1; i <= m; i++) {
	if (ctx->stop->Due()) {
	    return SD_STOPPED;
	}
	const PEntry &line = ctx->P[piece.lo1 + i];
	problem->P[i] = PEntry{line.eclass == 0 ? 0 : FindEClass(V.get(), n,
		problem->E.get(), line.eclass), line.hash, line.realhash};
    }
    return SD_OK;
}

/*
 * Builds the same vectors for a piece that holds a large part of the
 * problem: the entries of the whole E vector that fall in the piece's
 * second stretch are already in the order of the piece's sorted V vector,
 * and a class of the whole problem maps to the piece's class of the same
 * hash, so neither a sort nor a search is needed.
 */

static SdStatus
ClassifyPieceByFiltering(const SplitContext *ctx, const Piece &piece,
	PieceProblem *problem)
{
    const Uint m = problem->m, n = problem->n;
    const EEntry *E = ctx->E;
    Block<VEntry> V;
    Block<Uint> pieceClass;	/* By the first entry of a class of the
				 * whole problem: the first entry of the
				 * piece's class. */
    if (!V.Allocate(std::size_t(n) + 1)
	    || !pieceClass.Allocate(std::size_t(ctx->n) + 1)) {
	return SD_NO_MEMORY;
    }
    Uint kept = 0, classStart = 1;

    for (Uint e = 1; e <= ctx->n; e++) {
	if (ctx->stop->Due()) {
	    return SD_STOPPED;
	}
	if (E[e - 1].last) {
	    classStart = e;
	    pieceClass[e] = 0;
	}
	if (E[e].serial > piece.lo2 && E[e].serial < piece.hi2) {
	    V[++kept] = VEntry{E[e].serial - piece.lo2, classStart,
		    E[e].realhash};
	    if (pieceClass[classStart] == 0) {
		pieceClass[classStart] = kept;
	    }
	}
    }

    /*
     * As in ClassifyPieceBySorting, the grouping goes by the whole
     * problem's class, carried in the hash field.
     */

    if (BuildEVector(V.get(), n, &problem->E) != SD_OK
	    || !problem->P.Allocate(std::size_t(m) + 1)) {
	return SD_NO_MEMORY;
    }
    for (Uint i = 1; i <= m; i++) {
	if (ctx->stop->Due()) {
	    return SD_STOPPED;
	}
	const PEntry &line = ctx->P[piece.lo1 + i];
	problem->P[i] = PEntry{line.eclass != 0 ? pieceClass[line.eclass] : 0,
		line.hash, line.realhash};
    }
    return SD_OK;
}

enum { FILTER_SHARE = 16 };	/* A piece with more than 1/16 of the second
				 * sequence is classified by filtering. */

static SdStatus
ClassifyPiece(const SplitContext *ctx, const Piece &piece,
	PieceProblem *problem)
{
    problem->m = piece.Lines1();
    problem->n = piece.Lines2();
    if (std::uint64_t(problem->n) * FILTER_SHARE > ctx->n) {
	return ClassifyPieceByFiltering(ctx, piece, problem);
    }
    return ClassifyPieceBySorting(ctx, piece, problem);
}

/*
 * Makes the align pairs relative to a piece. A pair (f, g) becomes
 * (f - lo1, g - lo2), a coordinate at or below the piece's bound becoming
 * 0: the pair then tests every line of the piece as it tested it before.
 * Pairs that lie wholly before the piece let every line pass and are left
 * out, and so is everything from the first pair that lies wholly after
 * it, which allows every line of the piece.
 */

static SdStatus
RebaseAlignPairs(const DiffOpts *opts, const Piece &piece,
	PieceProblem *problem)
{
    problem->opts = *opts;
    problem->opts.alignLength = 0;
    problem->opts.align = problem->opts.alignInline;
    if (opts->alignLength == 0) {
	return SD_OK;
    }

    if (!problem->align.Allocate(std::size_t(opts->alignLength))) {
	return SD_NO_MEMORY;
    }
    int kept = 0;
    for (int t = 0; t + 1 < opts->alignLength; t += 2) {
	const Uint f = Uint(opts->align[t]), g = Uint(opts->align[t + 1]);
	if (f <= piece.lo1 && g <= piece.lo2) {
	    continue;
	}
	if (f >= piece.hi1 && g >= piece.hi2) {
	    /* Allows every line of the piece; the later pairs are not
	     * looked at. */
	    break;
	}
	problem->align[kept++] = int(f > piece.lo1 ? f - piece.lo1 : 0);
	problem->align[kept++] = int(g > piece.lo2 ? g - piece.lo2 : 0);
    }
    problem->opts.alignLength = kept;
    problem->opts.align = problem->align.get();
    return SD_OK;
}

/*
 * Runs the engine on a piece and copies its matches into the J vector;
 * *overBudgetPtr says that the scoring gave up and nothing was copied.
 */

static SdStatus
SearchPieceWhole(SplitContext *ctx, const Piece &piece,
	const PieceProblem &problem, std::uint64_t pairs, bool *overBudgetPtr)
{
    Block<Uint> pieceJ;
    const SdStatus status = FindBestChain(problem.m, problem.n,
	    problem.P.get(), problem.E.get(), &problem.opts, pairs,
	    ctx->stepBound, ctx->stop, &pieceJ, overBudgetPtr);
    if (status != SD_OK || *overBudgetPtr) {
	return status;
    }
    for (Uint i = 1; i <= problem.m; i++) {
	if (pieceJ[i] != 0) {
	    ctx->J[piece.lo1 + i] = piece.lo2 + pieceJ[i];
	}
    }
    return SD_OK;
}

struct Anchor {
    Uint line1, line2;
};

/*
 *----------------------------------------------------------------------
 *
 * CollectAnchors --
 *
 *	The pairs that a piece too large to search is split at: the lines
 *	that occur once on each side of it, or, where there are none, the
 *	lines that occur equally often on both sides and least often, their
 *	copies paired in order. Pairs that the align pairs refuse are left
 *	out.
 *
 * Results:
 *	SD_OK with the number of anchors in *foundPtr, the anchors in
 *	*anchors in ascending line1, in the numbering of the whole
 *	sequences (0 when the piece has none); or SD_NO_MEMORY.
 *
 *----------------------------------------------------------------------
 */

static SdStatus
CollectAnchors(const SplitContext *ctx, const Piece &piece,
	const PieceProblem &problem, Block<Anchor> *anchors, Uint *foundPtr)
{
    const Uint m = problem.m, n = problem.n;
    const PEntry *P = problem.P.get();
    const EEntry *E = problem.E.get();
    auto searched = [&](Uint i) {
	return P[i].eclass != 0 && !(problem.opts.noempty && P[i].hash == 0);
    };

    *foundPtr = 0;

    /* Occurrences on the first side, by class. */
    Block<Uint> count1;
    if (!count1.AllocateZeroed(std::size_t(n) + 1)) {
	return SD_NO_MEMORY;
    }
    for (Uint i = 1; i <= m; i++) {
	if (ctx->stop->Due()) {
	    return SD_STOPPED;
	}
	if (searched(i)) {
	    count1[P[i].eclass]++;
	}
    }

    Uint rarest = 0;
    for (Uint i = 1; i <= m; i++) {
	if (ctx->stop->Due()) {
	    return SD_STOPPED;
	}
	const Uint c = searched(i) ? count1[P[i].eclass] : 0;
	if (c != 0 && c == Uint(E[P[i].eclass].count)
		&& c <= ANCHOR_MAX_OCCURRENCES && (rarest == 0 || c < rarest)) {
	    rarest = c;
	}
    }
    if (rarest == 0) {
	return SD_OK;
    }

    /* The t-th copy on the first side goes with the t-th on the second. */
    Block<Uint> taken;
    if (!taken.AllocateZeroed(std::size_t(n) + 1)
	    || !anchors->Allocate(std::size_t(m) + 1)) {
	return SD_NO_MEMORY;
    }
    Uint found = 0;
    for (Uint i = 1; i <= m; i++) {
	if (ctx->stop->Due()) {
	    return SD_STOPPED;
	}
	const Uint e = P[i].eclass;
	if (!searched(i) || count1[e] != rarest
		|| Uint(E[e].count) != rarest) {
	    continue;
	}
	const Anchor a = {piece.lo1 + i, piece.lo2 + E[e + taken[e]].serial};
	taken[e]++;
	if (ctx->opts->alignLength == 0
		|| AlignAllows(ctx->opts, a.line1, a.line2)) {
	    (*anchors)[found++] = a;
	}
    }
    *foundPtr = found;
    return SD_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * KeepLongestChain --
 *
 *	Among anchors in ascending line1, finds a longest run of them whose
 *	line2 also ascends (patience sorting: each anchor goes on the
 *	shortest chain it cannot extend, and remembers the chain below it).
 *
 * Results:
 *	SD_OK with the length of the chain in *lengthPtr and the chain in
 *	*chain; or SD_NO_MEMORY.
 *
 *----------------------------------------------------------------------
 */

static SdStatus
KeepLongestChain(const Anchor *anchors, Uint count, Block<Anchor> *chain,
	Uint *lengthPtr)
{
    *lengthPtr = 0;
    if (count == 0) {
	return SD_OK;
    }
    Block<Uint> tails;		/* tails[l]: the anchor ending the chain
				 * of length l + 1 with the lowest line2. */
    Block<Uint> below;		/* The anchor before each in its chain. */
    if (!tails.Allocate(count) || !below.Allocate(count)) {
	return SD_NO_MEMORY;
    }
    Uint length = 0;

    for (Uint t = 0; t < count; t++) {
	const Uint line2 = anchors[t].line2;
	const Uint low = Uint(std::partition_point(tails.get(),
		tails.get() + length, [&](Uint tail) {
		    return anchors[tail].line2 < line2;
		}) - tails.get());
	below[t] = low > 0 ? tails[low - 1] : t;	/* Not read. */
	tails[low] = t;
	if (low == length) {
	    length++;
	}
    }

    if (!chain->Allocate(length)) {
	return SD_NO_MEMORY;
    }
    Uint t = tails[length - 1];
    for (Uint l = length; l-- > 0; t = below[t]) {
	(*chain)[l] = anchors[t];
    }
    *lengthPtr = length;
    return SD_OK;
}

/*
 * The number of equal pairs, at most cap, that follow each other along
 * the diagonal from (i, j) inside a piece.
 */

static Uint
RunOfPairs(const SplitContext *ctx, const Piece &piece, Uint i, Uint j,
	Uint cap)
{
    Uint length = 0;
    while (length < cap && i + length < piece.hi1 && j + length < piece.hi2
	    && MayPair(ctx, i + length, j + length)) {
	length++;
    }
    return length;
}

/*
 *----------------------------------------------------------------------
 *
 * MatchGreedily --
 *
 *	The linear method for a piece that is too large to search and
 *	offers no anchors, such as long runs of the same few lines on both
 *	sides. It walks both sides together and pairs equal lines. Where the
 *	lines differ it skips to the place within GREEDY_LOOKAHEAD lines,
 *	on the first side, on the second or on both, from which the longest
 *	run of equal pairs follows (up to GREEDY_RUN; the nearest place among
 *	equally long runs), or past both lines when no place has an equal
 *	pair. Judging a place by the run that follows keeps the walk from
 *	falling out of step in periodic text, where nearly every line has an
 *	equal line close by. The result is a common subsequence, not always
 *	a longest one.
 *
 * Results:
 *	SD_OK, or SD_STOPPED when the host asked to stop.
 *
 * Side effects:
 *	Sets the J entries of the piece's first-sequence lines.
 *
 *----------------------------------------------------------------------
 */

static SdStatus
MatchGreedily(SplitContext *ctx, const Piece &piece)
{
    Uint i = piece.lo1 + 1, j = piece.lo2 + 1;
    while (i < piece.hi1 && j < piece.hi2) {
	if (MayPair(ctx, i, j)) {
	    ctx->J[i++] = j++;
	    if (ctx->stop->Due()) {
		return SD_STOPPED;
	    }
	    continue;
	}
	if (ctx->stop->Due(3 * GREEDY_LOOKAHEAD)) {
	    return SD_STOPPED;
	}
	Uint skip1 = 1, skip2 = 1, best = 0;
	for (Uint d = 1; d <= GREEDY_LOOKAHEAD && best < GREEDY_RUN; d++) {
	    const Uint skips[3][2] = {{0, d}, {d, 0}, {d, d}};
	    for (const Uint *skip : skips) {
		if (skip[0] >= piece.hi1 - i || skip[1] >= piece.hi2 - j) {
		    continue;
		}
		const Uint run = RunOfPairs(ctx, piece, i + skip[0],
			j + skip[1], GREEDY_RUN);
		if (run > best) {
		    best = run;
		    skip1 = skip[0];
		    skip2 = skip[1];
		}
	    }
	}
	i += skip1;
	j += skip2;
    }
    return SD_OK;
}

static Uint
Clamp(Uint value, Uint low, Uint high)
{
    return value < low ? low : (value > high ? high : value);
}

/*
 * Whether an align pair lies inside a piece, or beside it so that it
 * takes lines off the piece's second side. No match crosses a pair (f, g)
 * and line f may match line g only, so such a pair cuts the piece into
 * parts that can be matched on their own.
 */

static bool
AlignPairsCut(const DiffOpts *opts, const Piece &piece)
{
    for (int t = 0; t + 1 < opts->alignLength; t += 2) {
	const Uint f = Uint(opts->align[t]), g = Uint(opts->align[t + 1]);
	if (f <= piece.lo1) {
	    if (g > piece.lo2) {
		return true;
	    }
	    continue;
	}
	if (f >= piece.hi1) {
	    return g < piece.hi2;
	}
	return true;
    }
    return false;
}

static SdStatus	MatchPiece(SplitContext *ctx, Piece piece,
		    unsigned depth, bool searchWhole = true);

/*
 * Cuts a piece at the align pairs and matches each part on its own: the
 * lines before f against the lines before g, line f against line g, the
 * lines after f against the lines after g. A pair before the piece keeps
 * the lines up to g out of its second side, and the first pair after it
 * the lines from g on. The parts are cut by no pair.
 */

static SdStatus
MatchAlignedParts(SplitContext *ctx, Piece piece, unsigned depth)
{
    const DiffOpts *opts = ctx->opts;
    for (int t = 0; t + 1 < opts->alignLength; t += 2) {
	const Uint f = Uint(opts->align[t]), g = Uint(opts->align[t + 1]);

	if (f <= piece.lo1) {
	    piece.lo2 = Clamp(g, piece.lo2, piece.hi2 - 1);
	    continue;
	}
	if (f >= piece.hi1) {
	    piece.hi2 = Clamp(g, piece.lo2 + 1, piece.hi2);
	    break;
	}
	const SdStatus status = MatchPiece(ctx, Piece{piece.lo1, f,
		piece.lo2, Clamp(g, piece.lo2 + 1, piece.hi2)}, depth + 1);
	if (status != SD_OK) {
	    return status;
	}
	if (g > piece.lo2 && g < piece.hi2 && MayPair(ctx, f, g)) {
	    ctx->J[f] = g;
	}
	piece.lo1 = f;
	piece.lo2 = Clamp(g, piece.lo2, piece.hi2 - 1);
    }
    return MatchPiece(ctx, piece, depth + 1);
}

/*
 *----------------------------------------------------------------------
 *
 * MatchPiece --
 *
 *	Matches a piece of a problem too large to search whole: pairs its
 *	common start and end, then searches what is left whole, with its
 *	align pairs, when that is within the bound (and searchWhole says
 *	that no such search of it gave up already) and its scoring within
 *	the step bound. Otherwise it splits the
 *	piece at the longest chain of anchors and matches each gap the same
 *	way. A piece without anchors is cut at the align pairs that reach
 *	into it, if any, and each part matched the same way: the linear
 *	method, which cannot steer round an align pair, only gets pieces
 *	that no pair cuts.
 *
 * Side effects:
 *	Sets the J entries of the piece's first-sequence lines.
 *
 *----------------------------------------------------------------------
 */

static SdStatus
MatchPiece(SplitContext *ctx, Piece piece, unsigned depth, bool searchWhole)
{
    if (PairCommonEnds(ctx, &piece) != SD_OK) {
	return SD_STOPPED;
    }
    if (piece.Lines1() == 0 || piece.Lines2() == 0) {
	return SD_OK;
    }
    if (ctx->stop->Due(std::uint64_t(piece.Lines1()) + piece.Lines2())) {
	return SD_STOPPED;
    }

    /* The piece's vectors are freed before its parts are matched. */
    Block<Anchor> chain;
    Uint length = 0;
    bool cut = false;
    {
	PieceProblem problem;
	SdStatus status = ClassifyPiece(ctx, piece, &problem);
	if (status == SD_OK) {
	    status = RebaseAlignPairs(ctx->opts, piece, &problem);
	}
	if (status != SD_OK) {
	    return status;
	}
	const std::uint64_t pairs = CountMatchingPairs(problem.m,
		problem.P.get(), problem.E.get(), &problem.opts);
	if (pairs == 0) {
	    return SD_OK;
	}
	if (searchWhole && pairs <= ctx->bound) {
	    bool overBudget = false;
	    status = SearchPieceWhole(ctx, piece, problem, pairs, &overBudget);
	    if (status != SD_OK || !overBudget) {
		return status;
	    }
	}
	if (depth < MAX_SPLIT_DEPTH) {
	    Block<Anchor> anchors;
	    Uint found = 0;
	    status = CollectAnchors(ctx, piece, problem, &anchors, &found);
	    if (status == SD_OK) {
		status = KeepLongestChain(anchors.get(), found, &chain,
			&length);
	    }
	    if (status != SD_OK) {
		return status;
	    }
	}
	cut = length == 0 && AlignPairsCut(ctx->opts, piece);
    }
    if (cut) {
	return MatchAlignedParts(ctx, piece, depth);
    }
    if (length == 0) {
	return MatchGreedily(ctx, piece);
    }

    Piece gap = {piece.lo1, 0, piece.lo2, 0};
    for (Uint t = 0; t <= length; t++) {
	const bool end = (t == length);
	gap.hi1 = end ? piece.hi1 : chain[t].line1;
	gap.hi2 = end ? piece.hi2 : chain[t].line2;
	if (!end) {
	    ctx->J[gap.hi1] = gap.hi2;
	}
	const SdStatus status = MatchPiece(ctx, gap, depth + 1);
	if (status != SD_OK) {
	    return status;
	}
	gap.lo1 = gap.hi1;
	gap.lo2 = gap.hi2;
    }
    return SD_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * MatchBySplitting --
 *
 *	The J vector of a problem too large to search whole, without the
 *	empty-line pass: the whole problem is one piece, matched as
 *	MatchPiece does; searchWhole false says that a search of it gave up
 *	already.
 *
 * Results:
 *	SD_OK with the J vector in *J; SD_NO_MEMORY or SD_STOPPED with *J
 *	empty.
 *
 *----------------------------------------------------------------------
 */

SdStatus
MatchBySplitting(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts, std::uint64_t bound, std::uint64_t stepBound,
	bool searchWhole, StopCheck *stop, Block<Uint> *J)
{
    SplitContext ctx;
    ctx.P = P;
    ctx.E = E;
    ctx.n = n;
    ctx.opts = opts;
    ctx.bound = bound;
    ctx.stepBound = stepBound;
    ctx.stop = stop;
    if (!ctx.line2.Allocate(std::size_t(n) + 1)
	    || !J->AllocateZeroed(std::size_t(m) + 1)) {
	J->reset();
	return SD_NO_MEMORY;
    }
    Uint first = 1;
    for (Uint e = 1; e <= n; e++) {
	if (stop->Due()) {
	    J->reset();
	    return SD_STOPPED;
	}
	if (E[e - 1].last) {
	    first = e;
	}
	ctx.line2[E[e].serial] = PEntry{first, E[e].hash, E[e].realhash};
    }
    ctx.J = J->get();
    const SdStatus status = MatchPiece(&ctx, Piece{0, m + 1, 0, n + 1}, 0,
	    searchWhole);
    if (status != SD_OK) {
	J->reset();
    }
    return status;
}
