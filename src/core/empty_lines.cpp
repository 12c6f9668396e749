/*
 * empty_lines.cpp --
 *
 *	The last pass under -noempty: the search leaves empty lines out, and
 *	this pass gives them a local second chance inside the gaps between
 *	matched lines.
 */

#include "engine.h"

#include <algorithm>

enum { LINELIST_INLINE = 25 };	/* Line numbers kept without allocation. */

typedef SmallBuffer<Uint, LINELIST_INLINE> LineList;

/*
 * The serial numbers of the lines of hash 0 in the second sequence, in
 * ascending order. They are the first entries of the E vector, which is
 * sorted by hash; normally they make one class, in ascending serial
 * already, and are read there. Lines of hash 0 that differ (an empty line
 * and a line of NUL characters under -i) make several classes, whose
 * serials are then merged into a sorted copy.
 */

struct EmptyLines {
    const EEntry *E = nullptr;	/* Entries 1 to count, when one class. */
    Block<Uint> merged;		/* Otherwise their serials, sorted. */
    Uint count = 0;

    Uint Serial(Uint t) const {
	return merged ? merged[t] : E[t + 1].serial;
    }
};

static SdStatus
FindEmptyLines(const EEntry *E, Uint n, EmptyLines *empties)
{
    Uint count = 0, classes = 0;
    while (count < n && E[count + 1].hash == 0) {
	const Uint size = Uint(E[count + 1].count);
	count += size;
	classes++;
    }
    empties->count = count;
    empties->E = E;
    if (classes <= 1) {
	return SD_OK;
    }
    if (!empties->merged.Allocate(count)) {
	return SD_NO_MEMORY;
    }
    for (Uint t = 0; t < count; t++) {
	empties->merged[t] = E[t + 1].serial;
    }
    std::sort(empties->merged.get(), empties->merged.get() + count);
    return SD_OK;
}

/*
 * The first of the empty lines with a serial of at least low; their count
 * when there is none.
 */

static Uint
FirstSerialAtOrAbove(const EmptyLines &empties, std::uint64_t low)
{
    if (empties.merged) {
	return Uint(std::lower_bound(empties.merged.get(),
		empties.merged.get() + empties.count, low)
		- empties.merged.get());
    }
    const EEntry *const first = empties.E + 1;
    return Uint(std::partition_point(first, first + empties.count,
	    [low](const EEntry &entry) { return entry.serial < low; })
	    - first);
}

/*
 *----------------------------------------------------------------------
 *
 * RematchEmptyLines --
 *
 *	Inside each gap between consecutive matched lines, and after the
 *	last, pairs the empty lines of the two sequences in order when one
 *	side of the gap holds nothing but empty lines.
 *
 * Results:
 *	SD_OK, or SD_NO_MEMORY with the J vector partly rematched (still
 *	valid: its non-zero entries increase).
 *
 * Side effects:
 *	Sets J entries that were 0; the non-zero entries still increase.
 *
 *----------------------------------------------------------------------
 */

SdStatus
RematchEmptyLines(Uint *J, Uint m, Uint n, const PEntry *P, const EEntry *E)
{
    EmptyLines empties;
    if (FindEmptyLines(E, n, &empties) != SD_OK) {
	return SD_NO_MEMORY;
    }
    LineList L1, L2;
    Uint prevI = 0, prevJ = 0;

    for (std::uint64_t i64 = 1; i64 <= std::uint64_t(m) + 1; i64++) {
	const Uint i = Uint(i64);
	const bool atEnd = i64 > m;

	if (!atEnd && J[i] == 0) {
	    if (P[i].hash == 0 && !L1.Push(i)) {
		return SD_NO_MEMORY;
	    }
	    continue;
	}
	if (L1.size() > 0) {
	    const std::uint64_t low = std::uint64_t(prevJ) + 1;
	    const std::uint64_t high = atEnd ? std::uint64_t(n) + 1 : J[i];

	    /*
	     * The empty lines of the gap are found by a binary search, not
	     * by a walk over all of them for every gap.
	     */

	    for (Uint t = FirstSerialAtOrAbove(empties, low);
		    t < empties.count && empties.Serial(t) <= high; t++) {
		if (!L2.Push(empties.Serial(t))) {
		    return SD_NO_MEMORY;
		}
	    }
	    if (L2.size() > 0 && (i64 - prevI - 1 == L1.size()
		    || L2.size() == high - prevJ - 1)) {
		for (std::size_t t = 0; t < L1.size() && t < L2.size(); t++) {
		    J[L1[t]] = L2[t];
		}
	    }
	}
	if (!atEnd) {
	    prevJ = J[i];
	}
	L1.Clear();
	L2.Clear();
	prevI = i;
    }
    return SD_OK;
}
