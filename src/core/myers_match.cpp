/*
 * myers_match.cpp --
 *
 *	Myers' O(ND) longest common subsequence in linear space, for the
 *	pieces beyond the bound that have no anchors: each piece is searched
 *	from both ends at once, one step of cost at a time, until a path from
 *	the start and a path from the end meet; the run of equal pairs (the
 *	snake) where they meet lies on a longest common subsequence, and the
 *	parts before and after it are pieces of their own. A piece whose
 *	paths have not met within the cost limit is split where one of them
 *	has come furthest, so the work stays near (n + m) times the limit.
 *	Allocates nothing: the caller hands in the workspace.
 */

#include "engine.h"

namespace {

typedef std::int64_t Word;

const Word NONE = -1;		/* No path of this cost on the diagonal. */

/*
 * Pieces waiting to be matched: the smaller part of a split is matched
 * first and the larger waits, so the piece matched next is at most half
 * the piece whose split left the newest waiting one, and the stack holds
 * at most one piece per bit of n + m, and one more.
 */

enum { STACK_PIECES = 66 };

struct Piece {
    Uint x0, x1;		/* a[x0..x1) */
    Uint y0, y1;		/* against b[y0..y1) */

    std::uint64_t Size() const {
	return std::uint64_t(x1 - x0) + (y1 - y0);
    }
};

/*
 * Where a piece is split: the pairs (xs + t, ys + t) for xs + t < xe are
 * matched, the parts before (xs, ys) and from (xe, ye) on are pieces.
 */

struct Cut {
    Uint xs, ys, xe, ye;
};

struct Matcher {
    const Uint *a;
    const Uint *b;
    Uint *match;
    Uint limit;
    Word *forward;		/* Furthest x of a path from the start, by */
    Word *reverse;		/* diagonal x - y, and of one from the end
				 * (in the coordinates of the reversed
				 * piece); centred at index center. */
    Word center;
    Uint pairs;
    bool overLimit;		/* A piece was split without its snake. */

    bool Same(Uint x, Uint y) const {
	return a[x] != 0 && a[x] == b[y];
    }
    void Pair(Uint x, Uint y) {
	match[x] = y + 1;
	pairs++;
    }
};

/*
 * The furthest point on diagonal k of a path of cost d, from the points of
 * cost d - 1 on the diagonals beside it (a step down from k + 1, a step
 * right from k - 1, within the piece of n by m), followed by its snake.
 * same(x, y) compares the elements at x and y of the direction's
 * coordinates. Returns NONE when no such path stays in the piece; *startPtr
 * receives the x where the snake began.
 */

template <typename Same>
inline Word
Advance(const Word *v, Word k, Word d, Word n, Word m, Same same,
	Word *startPtr)
{
    Word x = NONE;
    if (d == 0) {
	x = 0;
    } else {
	const Word down = v[k + 1];
	const Word right = v[k - 1];
	if (down != NONE && down - k <= m) {
	    x = down;
	}
	if (right != NONE && right + 1 <= n && right + 1 > x) {
	    x = right + 1;
	}
	if (x == NONE) {
	    return NONE;
	}
    }
    *startPtr = x;
    Word y = x - k;
    while (x < n && y < m && same(x, y)) {
	x++;
	y++;
    }
    return x;
}

/*
 * Finds where to split a piece whose first elements differ and whose last
 * elements differ, both sides non-empty.
 */

Cut
FindCut(Matcher *mt, const Piece &piece)
{
    const Word n = piece.x1 - piece.x0;
    const Word m = piece.y1 - piece.y0;
    const Word delta = n - m;
    const bool odd = (delta & 1) != 0;
    const Word half = (n + m + 1) / 2;
    const Word bound = (Word(mt->limit) < half) ? Word(mt->limit) : half;
    const Word c = mt->center;
    Word *fwd = mt->forward + c;
    Word *rev = mt->reverse + c;
    const Uint x0 = piece.x0, y0 = piece.y0, x1 = piece.x1, y1 = piece.y1;
    auto sameForward = [&](Word x, Word y) {
	return mt->Same(Uint(x0 + x), Uint(y0 + y));
    };
    auto sameReverse = [&](Word x, Word y) {
	return mt->Same(Uint(x1 - 1 - x), Uint(y1 - 1 - y));
    };

    for (Word k = -bound - 1; k <= bound + 1; k++) {
	fwd[k] = NONE;
	rev[k] = NONE;
    }

    for (Word d = 0; d <= bound; d++) {
	for (Word k = -d; k <= d; k += 2) {
	    Word start;
	    const Word x = Advance(fwd, k, d, n, m, sameForward, &start);
	    fwd[k] = x;
	    const Word kr = delta - k;	/* The diagonal in the reverse. */
	    if (x != NONE && odd && kr >= -(d - 1) && kr <= d - 1
		    && rev[kr] != NONE && x + rev[kr] >= n) {
		return Cut{Uint(x0 + start), Uint(y0 + start - k),
		    Uint(x0 + x), Uint(y0 + x - k)};
	    }
	}
	for (Word k = -d; k <= d; k += 2) {
	    Word start;
	    const Word x = Advance(rev, k, d, n, m, sameReverse, &start);
	    rev[k] = x;
	    const Word kf = delta - k;
	    if (x != NONE && !odd && kf >= -d && kf <= d
		    && fwd[kf] != NONE && x + fwd[kf] >= n) {
		/* The reverse snake from (start, start - k) to (x, x - k). */
		return Cut{Uint(x1 - x), Uint(y1 - (x - k)),
		    Uint(x1 - start), Uint(y1 - (start - k))};
	    }
	}
    }

    /*
     * Over the limit: split where a path has come furthest, x + y the
     * greatest, without a snake. Every path of cost d has come at least
     * d steps, and one that reached the far corner would have met the
     * other search, so both parts are smaller than the piece.
     */

    mt->overLimit = true;

    Word bestForward = NONE, bestK = 0;
    Word bestReverse = NONE, bestKr = 0;
    for (Word k = -bound; k <= bound; k++) {
	if (fwd[k] != NONE && 2 * fwd[k] - k > bestForward) {
	    bestForward = 2 * fwd[k] - k;
	    bestK = k;
	}
	if (rev[k] != NONE && 2 * rev[k] - k > bestReverse) {
	    bestReverse = 2 * rev[k] - k;
	    bestKr = k;
	}
    }
    if (bestForward >= bestReverse) {
	const Word x = fwd[bestK];
	return Cut{Uint(x0 + x), Uint(y0 + x - bestK), Uint(x0 + x),
	    Uint(y0 + x - bestK)};
    }
    const Word x = rev[bestKr];
    return Cut{Uint(x1 - x), Uint(y1 - (x - bestKr)), Uint(x1 - x),
	Uint(y1 - (x - bestKr))};
}

}  // namespace

std::size_t
MiddleSnakeWorkspace(Uint n, Uint m, Uint costLimit)
{
    const std::uint64_t half = (std::uint64_t(n) + m + 1) / 2;
    const std::uint64_t limit = costLimit < 1 ? 1 : costLimit;
    const std::uint64_t bound = (limit < half ? limit : half) + 1;
    return std::size_t(2 * (2 * bound + 3));
}

SdStatus
MatchByMiddleSnake(const Uint *a, Uint n, const Uint *b, Uint m,
	Uint costLimit, std::int64_t *work, Uint *match, StopCheck *stop,
	Uint *pairsPtr, bool *longestPtr)
{
    const std::uint64_t half = (std::uint64_t(n) + m + 1) / 2;
    const Uint limit = costLimit < 1 ? 1 : costLimit;
    const std::uint64_t bound = (limit < half ? limit : half) + 1;
    const std::size_t span = std::size_t(2 * bound + 3);

    Matcher mt;
    mt.a = a;
    mt.b = b;
    mt.match = match;
    mt.limit = limit;
    mt.forward = work;
    mt.reverse = work + span;
    mt.center = Word(bound + 1);
    mt.pairs = 0;
    mt.overLimit = false;
    Piece stack[STACK_PIECES];
    int waiting = 0;

    *pairsPtr = 0;
    *longestPtr = false;
    for (Uint x = 0; x < n; x++) {
	match[x] = 0;
    }

    Piece piece = {0, n, 0, m};
    for (;;) {
	/* The common start and end. */
	while (piece.x0 < piece.x1 && piece.y0 < piece.y1
		&& mt.Same(piece.x0, piece.y0)) {
	    mt.Pair(piece.x0++, piece.y0++);
	}
	while (piece.x0 < piece.x1 && piece.y0 < piece.y1
		&& mt.Same(piece.x1 - 1, piece.y1 - 1)) {
	    mt.Pair(--piece.x1, --piece.y1);
	}

	if (piece.x0 < piece.x1 && piece.y0 < piece.y1) {
	    /* A cut costs up to the square of the limit, and its snakes. */
	    if (stop != nullptr && stop->Due(std::uint64_t(bound) * bound
		    + piece.Size())) {
		return SD_STOPPED;
	    }
	    const Cut cut = FindCut(&mt, piece);
	    for (Uint x = cut.xs, y = cut.ys; x < cut.xe; x++, y++) {
		mt.Pair(x, y);
	    }
	    const Piece before = {piece.x0, cut.xs, piece.y0, cut.ys};
	    const Piece after = {cut.xe, piece.x1, cut.ye, piece.y1};
	    const bool beforeFirst = before.Size() <= after.Size();
	    stack[waiting++] = beforeFirst ? after : before;
	    piece = beforeFirst ? before : after;
	    continue;
	}
	if (waiting == 0) {
	    break;
	}
	piece = stack[--waiting];
    }
    *pairsPtr = mt.pairs;
    *longestPtr = !mt.overLimit;
    return SD_OK;
}
