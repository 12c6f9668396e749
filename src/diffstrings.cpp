/*
 * diffstrings.cpp --
 *
 *	The command SeqDelta::diffStrings2: two strings compared character by
 *	character with the longest-common-subsequence engine.
 *
 *	The common start of the two strings is skipped, the engine matches
 *	the characters that are left as if each were a line, and the match,
 *	widened back to the whole strings, is walked to cut both strings into
 *	aligned pieces, alternately equal and differing.
 */

#include "seqdeltaInt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

/*
 * The walk over the widened J vector that cuts the pieces of the result.
 * Positions count characters from 1.
 */

template <typename Ch>
struct PieceWalk {
    const Ch *s1;		/* The characters of the two strings, s1[0] */
    const Ch *s2;		/* the first. */
    int n1;			/* Their lengths in characters. */
    int n2;
    const Uint *J;		/* n1 + 1 entries: the position of line2
				 * matched with each position of line1, or
				 * 0. */
    ObjRef *empty;		/* Serves as every empty piece: made at the
				 * first one, the walk holding one
				 * reference. */
    PieceList *result;		/* The pieces being gathered. */
};

/*
 *----------------------------------------------------------------------
 *
 * SkipWhiteSpace, SkipCommonPrefix --
 *
 *	Count the white space characters at the start of a string, and the
 *	characters that two strings have in common from given positions on,
 *	equal as 16-bit values or, under IGNORE_CASE, in lower case.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
static int
SkipWhiteSpace(
    const Ch *s,
    int length)
{
    int skipped = 0;

    while (skipped < length && SdIsSpace(s[skipped])) {
	skipped++;
    }
    return skipped;
}

template <typename Ch>
static int
SkipCommonPrefix(
    const Ch *s1,
    int length1,
    const Ch *s2,
    int length2,
    unsigned ignore)
{
    int skipped = 0;

    if constexpr (sizeof(Ch) == 1) {
	/*
	 * Bytes compared exactly, eight at a time, up to the word that
	 * holds the first difference.
	 */

	const int length = (length1 < length2) ? length1 : length2;
	while (!(ignore & IGNORE_CASE) && skipped + 8 <= length) {
	    std::uint64_t word1, word2;
	    std::memcpy(&word1, s1 + skipped, sizeof(word1));
	    std::memcpy(&word2, s2 + skipped, sizeof(word2));
	    if (word1 != word2) {
		break;
	    }
	    skipped += 8;
	}
    }

    while (skipped < length1 && skipped < length2) {
	const Tcl_UniChar ch1 = s1[skipped], ch2 = s2[skipped];
	if (ch1 != ch2 && !((ignore & IGNORE_CASE)
		&& SdToLower(ch1) == SdToLower(ch2))) {
	    break;
	}
	skipped++;
    }
    return skipped;
}

/*
 *----------------------------------------------------------------------
 *
 * CharHashes --
 *
 *	The hashes of a character taken as a line: itself, or its lower
 *	case under IGNORE_CASE, and itself as the text hash.
 *
 *----------------------------------------------------------------------
 */

static void
CharHashes(
    Tcl_UniChar ch,
    unsigned ignore,
    Uint *hashPtr,
    Uint *realhashPtr)
{
    *hashPtr = (ignore & IGNORE_CASE) ? (Uint) SdToLower(ch) : ch;
    *realhashPtr = ch;
}

/*
 * Vectors of the engine for short strings live on the stack up to this
 * many entries, which covers lines of ordinary length; longer strings
 * take theirs from the heap.
 */

enum { INLINE_CHARS = 256 };

template <typename T>
class SmallVector {
public:
    explicit SmallVector(std::size_t count) {
	if (count > INLINE_CHARS) {
	    heap_.reset(SdAllocArray<T>(count));
	    items_ = heap_.get();
	}
    }
    SmallVector(const SmallVector &) = delete;
    SmallVector &operator=(const SmallVector &) = delete;

    T *get() { return items_; }
    T &operator[](std::size_t i) { return items_[i]; }

private:
    T inline_[INLINE_CHARS];
    SdBlock<T> heap_;
    T *items_ = inline_;
};

/*
 *----------------------------------------------------------------------
 *
 * SortedChars --
 *
 *	The V vector of the rest of line2 in the order of CompareV, the E
 *	vector built from it, and the class lookup FindEClass over them.
 *	For the bytes of an ASCII string the hashes are below 0x80: the E
 *	vector is filled by a counting sort over those values, stable like
 *	the serials, without the V vector, and the first entry of each
 *	class, which that sort finds anyway, answers the lookup from a
 *	table. Other strings are sorted and searched as lines are.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
class SortedChars;

template <>
class SortedChars<unsigned char> {
public:
    SortedChars(const unsigned char *s, Uint n, unsigned ignore, VEntry *,
	    EEntry *E) {
	if (ignore & IGNORE_CASE) {
	    Sort<true>(s, n, E);
	} else {
	    Sort<false>(s, n, E);
	}
    }

private:
    /*
     * first_ counts each hash first; a bit set of the hashes present lets
     * the running sum visit only those, in ascending order. The sort
     * writes the E vector straight away: its entries are those of the
     * sorted V vector, with each class's count on its first entry and
     * last on its last one.
     */

    template <bool nocase>
    void Sort(const unsigned char *s, Uint n, EEntry *E) {
	const unsigned ignore = nocase ? IGNORE_CASE : 0;
	Uint next[0x80];
	std::uint64_t present[2] = {0, 0};

	std::memset(first_, 0, sizeof(first_));
	for (Uint k = 0; k < n; k++) {
	    Uint hash, realhash;
	    CharHashes(s[k], ignore, &hash, &realhash);
	    first_[hash]++;
	    present[hash >> 6] |= std::uint64_t(1) << (hash & 63);
	}
	Uint at = 1;
	for (int word = 0; word < 2; word++) {
	    for (std::uint64_t bits = present[word]; bits != 0;
		    bits &= bits - 1) {
		const int h = 64 * word + __builtin_ctzll(bits);
		const Uint count = first_[h];
		first_[h] = at;
		next[h] = at;
		at += count;
	    }
	}
	E[0].serial = 0;
	E[0].last = 1;
	E[0].count = 0;
	for (Uint k = 1; k <= n; k++) {
	    Uint hash, realhash;
	    CharHashes(s[k - 1], ignore, &hash, &realhash);
	    EEntry &entry = E[next[hash]++];
	    entry.serial = k;
	    entry.last = 0;
	    entry.count = 0;
	    entry.hash = hash;
	    entry.realhash = realhash;
	}
	for (int word = 0; word < 2; word++) {
	    for (std::uint64_t bits = present[word]; bits != 0;
		    bits &= bits - 1) {
		const int h = 64 * word + __builtin_ctzll(bits);
		E[first_[h]].count = (int) (next[h] - first_[h]);
		E[next[h] - 1].last = 1;
	    }
	}
    }

public:
    Uint FindEClass(const EEntry *, Uint hash) const {
	return first_[hash];
    }

private:
    Uint first_[0x80];		/* First V index of each class, or 0. */
};

template <>
class SortedChars<Tcl_UniChar> {
public:
    SortedChars(const Tcl_UniChar *s, Uint n, unsigned ignore, VEntry *V,
	    EEntry *E)
	: V_(V), n_(n) {
	for (Uint k = 1; k <= n; k++) {
	    V[k].serial = k;
	    CharHashes(s[k - 1], ignore, &V[k].hash, &V[k].realhash);
	}
	SortVVector(V, n);
	FillEVector(V, n, E);
    }

    Uint FindEClass(const EEntry *E, Uint hash) const {
	return ::FindEClass(V_, n_, E, hash);
    }

private:
    const VEntry *V_;
    Uint n_;
};

/*
 *----------------------------------------------------------------------
 *
 * MatchRests --
 *
 *	Runs the engine over the characters left after the skipped start of
 *	both strings: r1 characters from rest1 and r2 from rest2.
 *
 * Results:
 *	The J vector over the rests, r1 + 1 entries, owned by the caller;
 *	all 0 when either rest is empty.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
static Uint *
MatchRests(
    Tcl_Interp *interp,
    const DiffOpts *opts,
    const Ch *rest1,
    Uint r1,
    const Ch *rest2,
    Uint r2)
{
    if (r1 == 0 || r2 == 0) {
	Uint *J = SdAllocArray<Uint>((std::size_t) r1 + 1);
	for (Uint i = 0; i <= r1; i++) {
	    J[i] = 0;
	}
	return J;
    }

    SmallVector<VEntry> V((std::size_t) r2 + 1);
    SmallVector<EEntry> E((std::size_t) r2 + 1);
    const SortedChars<Ch> sorted(rest2, r2, opts->ignore, V.get(), E.get());

    SmallVector<PEntry> P((std::size_t) r1 + 1);
    for (Uint k = 1; k <= r1; k++) {
	CharHashes(rest1[k - 1], opts->ignore, &P[k].hash, &P[k].realhash);
	P[k].eclass = sorted.FindEClass(E.get(), P[k].hash);
    }

    return LcsCore(interp, r1, r2, P.get(), E.get(), opts);
}

/*
 *----------------------------------------------------------------------
 *
 * WidenJVector --
 *
 *	Turns the J vector over the rests into one over the whole strings.
 *	The skipped characters are paired from the end of the two skipped
 *	stretches, so that the last skipped character of line1 goes with the
 *	last skipped character of line2; when line1 skipped more, its first
 *	extra characters have no partner. skip2 may exceed skip1, so the
 *	counting is signed.
 *
 * Side effects:
 *	Fills wide, the J vector over line1, of skip1 + r1 + 1 entries,
 *	leaving out entries 1 to first - 1, which the walk does not read.
 *
 *----------------------------------------------------------------------
 */

static void
WidenJVector(
    const Uint *J,
    int skip1,
    int skip2,
    int r1,
    int first,
    Uint *wide)
{
    wide[0] = 0;
    const int unpaired = skip1 > skip2 ? skip1 - skip2 : 0;
    for (int i = first; i <= unpaired; i++) {
	wide[i] = 0;
    }
    const Uint shift = (Uint) (skip2 - skip1);
    for (int i = std::max(first, unpaired + 1); i <= skip1; i++) {
	wide[i] = (Uint) i + shift;
    }
    for (int k = 1; k <= r1; k++) {
	wide[skip1 + k] = (J[k] != 0) ? J[k] + (Uint) skip2 : 0;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * IsSpaceAt, AppendPiece, AppendPair --
 *
 *	Small steps of the walk: whether the character at a position is
 *	white space; appending the piece line[from..to] of a string (the
 *	shared empty object when to < from); appending an equal or a
 *	differing pair.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
static inline int
IsSpaceAt(
    const Ch *s,
    int pos)
{
    return SdIsSpace(s[pos - 1]);
}

/*
 * A piece cut from the characters of a string: the value Tcl_GetRange
 * gives, made directly from the array, which spares Tcl_GetRange's
 * look at the object and the character count it stores in each piece.
 */

static inline Tcl_Obj *
NewPiece(
    const unsigned char *s,
    int from,
    int to)
{
    return Tcl_NewStringObj(reinterpret_cast<const char *>(s) + from - 1,
	    to - from + 1);
}

static inline Tcl_Obj *
NewPiece(
    const Tcl_UniChar *s,
    int from,
    int to)
{
    return Tcl_NewUnicodeObj(s + from - 1, to - from + 1);
}

template <typename Ch>
static void
AppendPiece(
    PieceWalk<Ch> *walk,
    const Ch *s,
    int from,
    int to)
{
    if (to < from) {
	if (walk->empty->get() == nullptr) {
	    walk->empty->reset(Tcl_NewObj());
	}
	walk->result->append(walk->empty->get());
	return;
    }
    walk->result->append(NewPiece(s, from, to));
}

template <typename Ch>
static void
AppendPair(
    PieceWalk<Ch> *walk,
    int from1,
    int to1,
    int from2,
    int to2)
{
    /*
     * The two pieces of an equal pair are most often the same text; one
     * object then serves as both.
     */

    if (to1 >= from1 && to1 - from1 == to2 - from2
	    && std::memcmp(walk->s1 + from1 - 1, walk->s2 + from2 - 1,
		    (std::size_t) (to1 - from1 + 1) * sizeof(Ch)) == 0) {
	Tcl_Obj *piece = NewPiece(walk->s1, from1, to1);
	walk->result->append(piece);
	walk->result->append(piece);
	return;
    }
    AppendPiece(walk, walk->s1, from1, to1);
    AppendPiece(walk, walk->s2, from2, to2);
}

/*
 *----------------------------------------------------------------------
 *
 * FindNextMatch --
 *
 *	Moves *iPtr forward to the next matched position of line1 and sets
 *	*jPtr to its partner; past the end of both strings when no match is
 *	left.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
static void
FindNextMatch(
    const PieceWalk<Ch> *walk,
    int *iPtr,
    int *jPtr)
{
    int i = *iPtr;

    while (i <= walk->n1 && walk->J[i] == 0) {
	i++;
    }
    if (i <= walk->n1) {
	*jPtr = (int) walk->J[i];
    } else {
	i = walk->n1 + 1;
	*jPtr = walk->n2 + 1;
    }
    *iPtr = i;
}

/*
 *----------------------------------------------------------------------
 *
 * WidenToWords --
 *
 *	Under -words, widens the difference that starts at d1, d2 and ends
 *	before i, j so that it begins and ends on white space: its start
 *	moves back towards the last white space of the equal stretch before
 *	it (never before a1, a2), a pure insertion or deletion sliding back
 *	while its last character equals the one before it; its end moves on
 *	to the next white space of line1, taking in equal characters and
 *	running on through the next difference when the equal stretch ends
 *	first.
 *
 * Side effects:
 *	Changes *d1Ptr, *d2Ptr, *iPtr and *jPtr.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
static void
WidenToWords(
    const PieceWalk<Ch> *walk,
    int a1,
    int a2,
    int *d1Ptr,
    int *d2Ptr,
    int *iPtr,
    int *jPtr)
{
    int d1 = *d1Ptr, d2 = *d2Ptr, i = *iPtr, j = *jPtr;
    const Ch *const line1 = walk->s1;
    const Ch *const line2 = walk->s2;

    for (;;) {
	if (d1 == i) {
	    /*
	     * Only line2 has characters in the difference.
	     */

	    while (d2 > a2) {
		const Tcl_UniChar c1 = line2[d2 - 2];
		const Tcl_UniChar c2 = line2[d2 - 1];
		const Tcl_UniChar c3 = line2[j - 2];
		if (SdIsSpace(c1) || SdIsSpace(c2)) {
		    break;
		}
		d1--;
		if (c1 == c3) {
		    i--;
		    j--;
		}
		d2--;
	    }
	} else if (d2 == j) {
	    /*
	     * Only line1 has characters in the difference.
	     */

	    while (d1 > a1) {
		const Tcl_UniChar c1 = line1[d1 - 2];
		const Tcl_UniChar c2 = line1[d1 - 1];
		const Tcl_UniChar c3 = line1[i - 2];
		if (SdIsSpace(c1) || SdIsSpace(c2)) {
		    break;
		}
		d2--;
		if (c1 == c3) {
		    i--;
		    j--;
		}
		d1--;
	    }
	} else {
	    while (d1 > a1 && !IsSpaceAt(line1, d1 - 1)) {
		d1--;
		d2--;
	    }
	}

	/*
	 * Forward, until white space of line1 or the end of either string;
	 * when the equal stretch after the difference ends first, the next
	 * difference joins this one and the start is looked at again.
	 */

	int restart = 0;
	while (i <= walk->n1 && j <= walk->n2) {
	    if (walk->J[i] != (Uint) j) {
		FindNextMatch(walk, &i, &j);
		restart = 1;
		break;
	    }
	    if (IsSpaceAt(line1, i)) {
		break;
	    }
	    i++;
	    j++;
	}
	if (!restart) {
	    break;
	}
    }

    *d1Ptr = d1;
    *d2Ptr = d2;
    *iPtr = i;
    *jPtr = j;
}

/*
 *----------------------------------------------------------------------
 *
 * CutPieces --
 *
 *	Walks the widened J vector and appends to the walk's result the
 *	pieces of both strings: an equal pair, then a differing pair and an
 *	equal pair for every difference. The first equal characters of
 *	both strings are paired position by position (J[i] = i for i up to
 *	equal), so the walk may start behind them.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
static void
CutPieces(
    PieceWalk<Ch> *walk,
    int words,
    int equal)
{
    int i = equal + 1, j = equal + 1, a1 = 1, a2 = 1;
    const int n1 = walk->n1, n2 = walk->n2;
    const Uint *const J = walk->J;

    while (i <= n1 || j <= n2) {
	/* The equal stretch goes on. */
	while (i <= n1 && J[i] == (Uint) j) {
	    i++;
	    j++;
	}
	if (i > n1 && j > n2) {
	    break;
	}

	int d1 = i, d2 = j;
	FindNextMatch(walk, &i, &j);
	if (words) {
	    WidenToWords(walk, a1, a2, &d1, &d2, &i, &j);
	}
	if (d1 == a1) {
	    AppendPair(walk, 1, 0, 1, 0);
	} else {
	    AppendPair(walk, a1, d1 - 1, a2, d2 - 1);
	}
	AppendPair(walk, d1, i - 1, d2, j - 1);
	a1 = i;
	a2 = j;
    }
    if (a1 == i) {
	AppendPair(walk, 1, 0, 1, 0);
    } else {
	AppendPair(walk, a1, i - 1, a2, j - 1);
    }
}

/*
 * Whether every byte of a string is ASCII, so that each byte is one
 * character of the same value.
 */

static bool
IsAscii(
    const char *bytes,
    int length)
{
    std::uint64_t any = 0;
    int i = 0;
    for (; i + 8 <= length; i += 8) {
	std::uint64_t word;
	std::memcpy(&word, bytes + i, sizeof(word));
	any |= word;
    }
    for (; i < length; i++) {
	any |= (unsigned char) bytes[i];
    }
    return (any & UINT64_C(0x8080808080808080)) == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * CompareStrings --
 *
 *	The comparison of two non-empty strings given as arrays of their
 *	characters, s1[0] to s1[len1 - 1] and s2[0] to s2[len2 - 1].
 *
 * Side effects:
 *	Sets the list of pieces as the interpreter result.
 *
 *----------------------------------------------------------------------
 */

template <typename Ch>
static void
CompareStrings(
    Tcl_Interp *interp,
    const DiffOpts *opts,
    const Ch *s1,
    int len1,
    const Ch *s2,
    int len2)
{
    /*
     * Under -b or -w leading white space is skipped in each string on its
     * own, only so that the common prefix can start after it.
     */

    int skip1 = 0, skip2 = 0;
    if (opts->ignore & (IGNORE_ALL_SPACE | IGNORE_SPACE_CHANGE)) {
	skip1 = SkipWhiteSpace(s1, len1);
	skip2 = SkipWhiteSpace(s2, len2);
    }
    const int common = SkipCommonPrefix(s1 + skip1, len1 - skip1,
	    s2 + skip2, len2 - skip2, opts->ignore);
    skip1 += common;
    skip2 += common;
    const int r1 = len1 - skip1;
    const int r2 = len2 - skip2;

    /*
     * Equal skipped stretches pair their characters position by position,
     * so the walk starts behind them; only the -words adjustment may step
     * back into them.
     */

    const int equal = (skip1 == skip2) ? skip1 : 0;
    SmallVector<Uint> J((std::size_t) len1 + 1);
    {
	SdBlock<Uint> rests(MatchRests(interp, opts, s1 + skip1, (Uint) r1,
		s2 + skip2, (Uint) r2));
	WidenJVector(rests.get(), skip1, skip2, r1,
		opts->words ? 1 : equal + 1, J.get());
    }

    ObjRef empty;
    PieceList pieces;
    PieceWalk<Ch> walk = {s1, s2, len1, len2, J.get(), &empty, &pieces};
    CutPieces(&walk, opts->words, equal);
    Tcl_SetObjResult(interp, pieces.NewList());
}

const DiffOptionSpec diffStrings2Options[] = {
    {"-nocase", DIFFOPT_I},
    {"-i", DIFFOPT_I},
    {"-b", DIFFOPT_B},
    {"-w", DIFFOPT_W},
    {"-words", DIFFOPT_WORDS},
    {nullptr, DIFFOPT_B}
};

/*
 *----------------------------------------------------------------------
 *
 * DiffStrings2ObjCmd --
 *
 *	SeqDelta::diffStrings2 ?opts? line1 line2
 *
 *	Compares two strings character by character. The last two words are
 *	always the strings, even when they begin with a hyphen.
 *
 * Results:
 *	TCL_OK with a flat list of pairs (piece of line1, piece of line2),
 *	alternately equal and differing, beginning and ending with an equal
 *	pair, whose pieces joined give back each string; TCL_ERROR with a
 *	message for a wrong number of arguments or a bad option.
 *
 *----------------------------------------------------------------------
 */

int
DiffStrings2ObjCmd(
    ClientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "?opts? line1 line2");
	return TCL_ERROR;
    }
    DiffOptsScope opts;
    if (ParseDiffOpts(interp, objc, objv, diffStrings2Options, opts.get())
	    != TCL_OK) {
	return TCL_ERROR;
    }

    Tcl_Obj *line1 = objv[objc - 2];
    Tcl_Obj *line2 = objv[objc - 1];
    const int len1 = Tcl_GetCharLength(line1);
    const int len2 = Tcl_GetCharLength(line2);

    if (len1 == 0 || len2 == 0) {
	Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
	Tcl_Obj *empty = Tcl_NewObj();
	Tcl_ListObjAppendElement(nullptr, result, empty);
	Tcl_ListObjAppendElement(nullptr, result, empty);
	if (len1 != 0 || len2 != 0) {
	    Tcl_ListObjAppendElement(nullptr, result, line1);
	    Tcl_ListObjAppendElement(nullptr, result, line2);
	    Tcl_ListObjAppendElement(nullptr, result, empty);
	    Tcl_ListObjAppendElement(nullptr, result, empty);
	}
	Tcl_SetObjResult(interp, result);
	return TCL_OK;
    }

    /*
     * A string whose bytes are all ASCII is its own array of characters;
     * any other is read as Tcl's array of 16-bit characters, which Tcl
     * keeps in the object, so that every character is decoded once. The
     * walks never decode UTF-8 themselves: Tcl decodes a four-byte
     * sequence as two 16-bit characters, the second from what the first
     * call left behind, so decoding from a position between them would
     * read the bytes of the sequence as characters of their own; and the
     * 16-bit form is what the character counts and the pieces go by.
     */

    int bytes1, bytes2;
    const char *utf1 = Tcl_GetStringFromObj(line1, &bytes1);
    const char *utf2 = Tcl_GetStringFromObj(line2, &bytes2);
    if (IsAscii(utf1, bytes1) && IsAscii(utf2, bytes2)) {
	CompareStrings(interp, opts.get(),
		reinterpret_cast<const unsigned char *>(utf1), bytes1,
		reinterpret_cast<const unsigned char *>(utf2), bytes2);
    } else {
	int chars1, chars2;
	const Tcl_UniChar *s1 = Tcl_GetUnicodeFromObj(line1, &chars1);
	const Tcl_UniChar *s2 = Tcl_GetUnicodeFromObj(line2, &chars2);
	CompareStrings(interp, opts.get(), s1, chars1, s2, chars2);
    }
    return TCL_OK;
}
