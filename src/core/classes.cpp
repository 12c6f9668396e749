/*
 * classes.cpp --
 *
 *	The equivalence classes of the second sequence: the V vector sorted
 *	by hash, the E vector of its classes, and the lookup of a line of the
 *	first sequence among them. A class holds only lines that are equal
 *	under the options: lines of one hash are split by their keys, and by
 *	their text where the host still has it.
 */

#include "engine.h"

#include <algorithm>
#include <cstdlib>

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
 * Entry a is ordered before entry b by CompareV.
 */

static inline bool
VBefore(
    const VEntry &a,
    const VEntry &b)
{
    return a.hash < b.hash || (a.hash == b.hash && a.serial < b.serial);
}

/*
 * Below this many entries an insertion sort is quicker than the radix
 * sort's four counting passes.
 */

enum { RADIX_SORT_MIN = 64 };

/*
 * Sorts V[0..n-1] by hash with a least-significant-digit radix sort over
 * the four bytes of the hash. Each pass is stable, so entries of equal
 * hash keep the order they came in.
 */

static SdStatus
RadixSortByHash(
    VEntry *V,
    Uint n,
    StopCheck *stop)
{
    Block<VEntry> spare;
    if (!spare.Allocate(n)) {
	return SD_NO_MEMORY;
    }
    Uint counts[4][256] = {};

    for (Uint k = 0; k < n; k++) {
	const Uint h = V[k].hash;
	counts[0][h & 0xFF]++;
	counts[1][(h >> 8) & 0xFF]++;
	counts[2][(h >> 16) & 0xFF]++;
	counts[3][h >> 24]++;
    }

    VEntry *from = V, *to = spare.get();
    for (int pass = 0; pass < 4; pass++) {
	const int shift = 8 * pass;
	Uint *count = counts[pass];

	/*
	 * A byte that is the same in every hash leaves the order as it is.
	 */

	if (count[(from[0].hash >> shift) & 0xFF] == n) {
	    continue;
	}
	if (stop != nullptr && stop->Due(n)) {
	    return SD_STOPPED;
	}
	Uint offset = 0;
	for (int b = 0; b < 256; b++) {
	    const Uint c = count[b];
	    count[b] = offset;
	    offset += c;
	}
	for (Uint k = 0; k < n; k++) {
	    to[count[(from[k].hash >> shift) & 0xFF]++] = from[k];
	}
	std::swap(from, to);
    }
    if (from != V) {
	std::memcpy(V, from, sizeof(VEntry) * n);
    }
    return SD_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SortVVector --
 *
 *	Sorts entries 1 to n of a V vector into the order of CompareV, as
 *	qsort with CompareV does, only faster: ascending hash, and ascending
 *	serial within equal hash.
 *
 *	The commands fill the vector in serial order, so a stable sort by
 *	hash alone gives that order; a vector filled otherwise is handed to
 *	qsort. The order is total, so every way of sorting gives the same
 *	vector.
 *
 * Results:
 *	SD_OK; SD_NO_MEMORY, or SD_STOPPED when stop (which may be null)
 *	said to stop, with the vector unsorted.
 *
 *----------------------------------------------------------------------
 */

SdStatus
SortVVector(VEntry *V, Uint n, StopCheck *stop)
{
    VEntry *const first = V + 1;

    for (Uint k = 1; k < n; k++) {
	if (first[k].serial <= first[k - 1].serial) {
	    std::qsort(first, n, sizeof(VEntry), CompareV);
	    return SD_OK;
	}
    }
    if (n < RADIX_SORT_MIN) {
	for (Uint k = 1; k < n; k++) {
	    const VEntry entry = first[k];
	    Uint j = k;
	    while (j > 0 && VBefore(entry, first[j - 1])) {
		first[j] = first[j - 1];
		j--;
	    }
	    first[j] = entry;
	}
	return SD_OK;
    }
    return RadixSortByHash(first, n, stop);
}

/*
 *----------------------------------------------------------------------
 *
 * BuildEVector, FillEVector --
 *
 *	Group the sorted V vector into equivalence classes by hash alone:
 *	runs of equal hash, each entry marked when it ends its class and
 *	the first entry of a class holding the class size. Entry 0 is a
 *	sentinel that ends the "previous class" of the first class.
 *	FillEVector writes into n + 1 entries that the caller provides.
 *
 *----------------------------------------------------------------------
 */

SdStatus
BuildEVector(const VEntry *V, Uint n, Block<EEntry> *E)
{
    if (!E->Allocate(std::size_t(n) + 1)) {
	return SD_NO_MEMORY;
    }
    FillEVector(V, n, E->get());
    return SD_OK;
}

void
FillEVector(const VEntry *V, Uint n, EEntry *E)
{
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
 *	The class lookup by hash alone, for a line of the first sequence.
 *
 * Results:
 *	The E vector index of the first entry of the class whose hash is
 *	hash, or 0 when the second sequence has no such line.
 *
 *----------------------------------------------------------------------
 */

Uint
FindEClass(const VEntry *V, Uint n, const EEntry *, Uint hash)
{
    if (n == 0) {
	return 0;
    }

    /*
     * V and E share their indices. The first entry of the class is the
     * first entry whose hash is not below hash; searching for it directly
     * spares the walk back over a large class (the empty lines of a long
     * file) for every line.
     */

    const VEntry *const end = V + std::size_t(n) + 1;
    const VEntry *first = std::partition_point(V + 1, end,
	    [hash](const VEntry &entry) { return entry.hash < hash; });
    return (first != end && first->hash == hash) ? Uint(first - V) : 0;
}

/*
 *----------------------------------------------------------------------
 *
 * Exact classes.
 *
 *	A run of equal hash in the sorted V vector normally holds lines
 *	that are all equal, and keeps its order. Where its keys differ, the
 *	run is ordered by key and then serial, so that each key's lines lie
 *	together in ascending serial; where the host can compare text, each
 *	group of one key is checked against its first line and, should that
 *	fail (two different lines whose hash and key both agree), split
 *	further. The order of the classes within the E vector does not
 *	matter to the engine: a line's class is walked from its first entry,
 *	and nothing compares one class with another.
 *
 *----------------------------------------------------------------------
 */

/*
 * How many entries or lines ahead the loops over the classes fetch what
 * they will read at places of their own.
 */

enum {
    FETCH_SLOT_AHEAD = 16,
    FETCH_KEY_AHEAD = 8,
    FETCH_SORTED_KEY_AHEAD = 16
};

/*
 * Splits the group V[from..to) of one hash and one key by text, moving
 * the lines equal to each remaining first line to the front, in order.
 * Marks the end of every class in ends.
 */

static void
SplitGroupByText(VEntry *V, Uint from, Uint to, const SameLines *same,
	unsigned char *ends)
{
    while (from < to) {
	Uint kept = from + 1;
	for (Uint k = from + 1; k < to; k++) {
	    if (same->second(same->clientData, V[from].serial, V[k].serial)) {
		std::swap(V[kept], V[k]);
		kept++;
	    }
	}
	/* The lines left behind must keep ascending serials. */
	std::sort(V + kept, V + to, [](const VEntry &a, const VEntry &b) {
	    return a.serial < b.serial;
	});
	ends[kept - 1] = 1;
	from = kept;
    }
}

/*
 * Orders the run V[from..to) of one hash into its exact classes and marks
 * their ends.
 */

static void
SplitRun(VEntry *V, Uint from, Uint to, const std::uint64_t *keys,
	const SameLines *same, unsigned char *ends)
{
    bool mixed = false;
    for (Uint k = from + 1; k < to && !mixed; k++) {
	mixed = keys[V[k].serial] != keys[V[from].serial];
    }
    if (mixed) {
	std::sort(V + from, V + to, [keys](const VEntry &a, const VEntry &b) {
	    const std::uint64_t ka = keys[a.serial], kb = keys[b.serial];
	    return ka < kb || (ka == kb && a.serial < b.serial);
	});
    }
    Uint group = from;
    for (Uint k = from + 1; k <= to; k++) {
	if (k < to && keys[V[k].serial] == keys[V[group].serial]) {
	    continue;
	}
	ends[k - 1] = 1;
	if (same != nullptr && k - group > 1) {
	    bool all = true;
	    for (Uint t = group + 1; t < k && all; t++) {
		all = same->second(same->clientData, V[group].serial,
			V[t].serial);
	    }
	    if (!all) {
		SplitGroupByText(V, group, k, same, ends);
	    }
	}
	group = k;
    }
}

static inline Uint
SlotOf(
    const SecondClasses *classes,
    Uint hash)
{
    /* Knuth's multiplicative hash: the top bits of the product. */
    return (Uint) ((hash * 2654435761u) >> classes->shift);
}

/*
 * The lookup table over the classes of the E vector: at least twice as
 * many slots as there are classes, so a probe sequence always ends at an
 * empty slot.
 */

static SdStatus
BuildSlots(SecondClasses *classes, Uint n)
{
    const EEntry *E = classes->E.get();
    Uint count = 0;
    for (Uint k = 1; k <= n; k++) {
	count += (Uint) (E[k - 1].last != 0);
    }

    int bits = 1;
    while (bits < 31 && (std::uint64_t(1) << bits) < 2 * std::uint64_t(count)) {
	bits++;
    }
    const std::size_t size = std::size_t(1) << bits;
    if (!classes->slots.AllocateZeroed(size)) {
	return SD_NO_MEMORY;
    }
    classes->mask = (Uint) (size - 1);
    classes->shift = 32 - bits;

    /*
     * The entries ascend by hash, and the slots scatter them: the slot of
     * an entry some entries ahead is fetched while the ones before it are
     * placed.
     */

    for (Uint k = 1; k <= n; k++) {
	if (n - k >= FETCH_SLOT_AHEAD) {
	    FetchAhead(&classes->slots[SlotOf(classes,
		    E[k + FETCH_SLOT_AHEAD].hash)]);
	}
	if (E[k - 1].last == 0) {
	    continue;
	}
	Uint slot = SlotOf(classes, E[k].hash);
	while (classes->slots[slot].first != 0) {
	    slot = (slot + 1) & classes->mask;
	}
	classes->slots[slot] = ClassSlot{E[k].hash, k};
    }
    return SD_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ClassifySecond --
 *
 *	Builds the classes of a second sequence of n lines: sorts entries 1
 *	to n of the V vector (filled in serial order), splits each run of
 *	equal hash into classes of equal lines (keys[serial] the key of each
 *	line, same, when not null, comparing the text of two lines), builds
 *	the E vector and the lookup table over its classes. stop, when not
 *	null, is asked on the way.
 *
 * Results:
 *	SD_OK; SD_NO_MEMORY or SD_STOPPED with nothing kept in classes.
 *
 *----------------------------------------------------------------------
 */

SdStatus
ClassifySecond(VEntry *V, const std::uint64_t *keys, Uint n,
	const SameLines *same, StopCheck *stop, SecondClasses *classes)
{
    const SdStatus sorted = SortVVector(V, n, stop);
    if (sorted != SD_OK) {
	return sorted;
    }
    Block<unsigned char> ends;
    if (!ends.AllocateZeroed(std::size_t(n) + 1)
	    || !classes->E.Allocate(std::size_t(n) + 1)
	    || !classes->key.Allocate(std::size_t(n) + 1)) {
	classes->E.reset();
	return SD_NO_MEMORY;
    }

    for (Uint from = 1; from <= n; ) {
	Uint to = from + 1;
	while (to <= n && V[to].hash == V[from].hash) {
	    to++;
	}
	SplitRun(V, from, to, keys, same, ends.get());
	if (stop != nullptr && stop->Due(to - from)) {
	    classes->E.reset();
	    classes->key.reset();
	    return SD_STOPPED;
	}
	from = to;
    }

    /*
     * The keys are read in the order of the sorted lines, at places of
     * their own in a vector of a key per line: a key some entries ahead
     * is fetched while the entries before it are filled in.
     */

    EEntry *E = classes->E.get();
    E[0].serial = 0;
    E[0].last = 1;
    E[0].count = 0;
    Uint start = 1;
    for (Uint k = 1; k <= n; k++) {
	if (n - k >= FETCH_SORTED_KEY_AHEAD) {
	    FetchAhead(&keys[V[k + FETCH_SORTED_KEY_AHEAD].serial]);
	}
	E[k].serial = V[k].serial;
	E[k].hash = V[k].hash;
	E[k].realhash = V[k].realhash;
	E[k].count = 0;
	E[k].last = ends[k];
	E[start].count++;
	classes->key[k] = keys[V[k].serial];
	if (ends[k]) {
	    start = k + 1;
	}
	if (stop != nullptr && stop->Due()) {
	    classes->E.reset();
	    classes->key.reset();
	    return SD_STOPPED;
	}
    }
    if (BuildSlots(classes, n) != SD_OK) {
	classes->E.reset();
	classes->key.reset();
	return SD_NO_MEMORY;
    }
    return SD_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * LookupClass --
 *
 *	The class of line line1 of the first sequence, whose hash and key
 *	are given; same, when not null, confirms it by text.
 *
 * Results:
 *	The E vector index of the class's first entry, or 0 when no line of
 *	the second sequence equals the line.
 *
 *----------------------------------------------------------------------
 */

Uint
LookupClass(const SecondClasses *classes, Uint hash, std::uint64_t key,
	Uint line1, const SameLines *same)
{
    Uint slot = SlotOf(classes, hash);
    for (;;) {
	const ClassSlot &entry = classes->slots[slot];
	if (entry.first == 0) {
	    return 0;
	}
	if (entry.hash == hash && classes->key[entry.first] == key
		&& (same == nullptr || same->across(same->clientData, line1,
			classes->E[entry.first].serial))) {
	    return entry.first;
	}
	slot = (slot + 1) & classes->mask;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * LookupClasses --
 *
 *	LookupClass for every line 1 to m of a first sequence, once all of
 *	them are hashed: P[i] holds the hashes of line i and keys[i] its
 *	key; P[i].eclass receives its class. On a long file the table and
 *	the keys are far larger than the caches and every lookup reads both
 *	at a place of its own, so the slot of a line some lines ahead, and
 *	the key of the class it names for a line nearer, are fetched while
 *	the lines before them are looked up.
 *
 * Results:
 *	SD_OK, or SD_STOPPED when stop (which may be null) said to stop.
 *
 *----------------------------------------------------------------------
 */

SdStatus
LookupClasses(const SecondClasses *classes, PEntry *P,
	const std::uint64_t *keys, Uint m, const SameLines *same,
	StopCheck *stop)
{
    for (Uint i = 1; i <= m; i++) {
	if (m - i >= FETCH_SLOT_AHEAD) {
	    FetchAhead(&classes->slots[SlotOf(classes,
		    P[i + FETCH_SLOT_AHEAD].hash)]);
	}
	if (m - i >= FETCH_KEY_AHEAD) {
	    const ClassSlot &ahead = classes->slots[SlotOf(classes,
		    P[i + FETCH_KEY_AHEAD].hash)];
	    FetchAhead(&classes->key[ahead.first]);
	}
	P[i].eclass = LookupClass(classes, P[i].hash, keys[i], i, same);
	if (stop != nullptr && stop->Due()) {
	    return SD_STOPPED;
	}
    }
    return SD_OK;
}
