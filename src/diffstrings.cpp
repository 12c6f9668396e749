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

#include <utility>

/*
 * The walk over the widened J vector that cuts the pieces of the result.
 * Positions count characters from 1.
 */

struct PieceWalk {
    Tcl_Obj *line1;		/* The two strings. */
    Tcl_Obj *line2;
    int n1;			/* Their lengths in characters. */
    int n2;
    const Uint *J;		/* n1 + 1 entries: the position of line2
				 * matched with each position of line1, or
				 * 0. */
    Tcl_Obj *empty;		/* Serves as every empty piece; the walk
				 * holds one reference. */
    Tcl_Obj *result;		/* The list of pieces being built. */
};

/*
 *----------------------------------------------------------------------
 *
 * SkipWhiteSpace, SkipCommonPrefix --
 *
 *	Move a position in the Unicode form of a string past its leading
 *	white space, or two positions past the characters the strings have
 *	in common from there, equal as 16-bit values or, under IGNORE_CASE,
 *	in lower case.
 *
 *	The walks read the Unicode forms, not the UTF-8 ones: Tcl decodes a
 *	four-byte UTF-8 sequence as two 16-bit characters, the second from
 *	what the first call left behind, so decoding again from a position
 *	between them, where two characters beyond the 16-bit range share
 *	their first half, would read the bytes of the sequence as characters
 *	of their own. The Unicode form is also what the character counts,
 *	Tcl_GetRange and Tcl_GetUniChar go by.
 *
 * Results:
 *	The number of characters skipped.
 *
 *----------------------------------------------------------------------
 */

static int
SkipWhiteSpace(
    const Tcl_UniChar *chars,
    int length,
    int *posPtr)
{
    int skipped = 0;

    while (*posPtr < length && Tcl_UniCharIsSpace(chars[*posPtr])) {
	++*posPtr;
	skipped++;
    }
    return skipped;
}

static int
SkipCommonPrefix(
    const Tcl_UniChar *chars1,
    int length1,
    int *pos1Ptr,
    const Tcl_UniChar *chars2,
    int length2,
    int *pos2Ptr,
    unsigned ignore)
{
    int skipped = 0;

    while (*pos1Ptr < length1 && *pos2Ptr < length2) {
	const Tcl_UniChar ch1 = chars1[*pos1Ptr];
	const Tcl_UniChar ch2 = chars2[*pos2Ptr];
	if (ch1 != ch2 && !((ignore & IGNORE_CASE)
		&& Tcl_UniCharToLower(ch1) == Tcl_UniCharToLower(ch2))) {
	    break;
	}
	++*pos1Ptr;
	++*pos2Ptr;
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
    *hashPtr = (ignore & IGNORE_CASE) ? (Uint) Tcl_UniCharToLower(ch) : ch;
    *realhashPtr = ch;
}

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

static Uint *
MatchRests(
    Tcl_Interp *interp,
    const DiffOpts *opts,
    const Tcl_UniChar *rest1,
    Uint r1,
    const Tcl_UniChar *rest2,
    Uint r2)
{
    if (r1 == 0 || r2 == 0) {
	Uint *J = SdAllocArray<Uint>((std::size_t) r1 + 1);
	for (Uint i = 0; i <= r1; i++) {
	    J[i] = 0;
	}
	return J;
    }

    SdBlock<VEntry> V((std::size_t) r2 + 1);
    for (Uint k = 1; k <= r2; k++) {
	V[k].serial = k;
	CharHashes(rest2[k - 1], opts->ignore, &V[k].hash, &V[k].realhash);
    }
    std::qsort(V.get() + 1, r2, sizeof(VEntry), CompareV);
    SdBlock<EEntry> E(BuildEVector(V.get(), r2));

    SdBlock<PEntry> P((std::size_t) r1 + 1);
    for (Uint k = 1; k <= r1; k++) {
	CharHashes(rest1[k - 1], opts->ignore, &P[k].hash, &P[k].realhash);
	P[k].eclass = FindEClass(V.get(), r2, E.get(), P[k].hash);
    }
    V.reset();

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
 * Results:
 *	The J vector over line1, skip1 + r1 + 1 entries, owned by the caller.
 *
 *----------------------------------------------------------------------
 */

static SdBlock<Uint>
WidenJVector(
    SdBlock<Uint> J,
    int skip1,
    int skip2,
    int r1)
{
    if (skip1 > 0) {
	SdBlock<Uint> wide((std::size_t) skip1 + r1 + 1);
	wide[0] = 0;
	for (int i = 1; i <= skip1; i++) {
	    wide[i] = (i <= skip1 - skip2) ? 0 : (Uint) (i + skip2 - skip1);
	}
	for (int k = 1; k <= r1; k++) {
	    wide[skip1 + k] = (J[k] != 0) ? J[k] + (Uint) skip2 : 0;
	}
	return wide;
    }
    if (skip2 > 0) {
	for (int k = 1; k <= r1; k++) {
	    if (J[k] != 0) {
		J[k] += (Uint) skip2;
	    }
	}
    }
    return J;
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

static int
IsSpaceAt(
    Tcl_Obj *line,
    int pos)
{
    return Tcl_UniCharIsSpace(Tcl_GetUniChar(line, pos - 1));
}

static void
AppendPiece(
    PieceWalk *walk,
    Tcl_Obj *line,
    int from,
    int to)
{
    Tcl_Obj *piece = (to < from) ? walk->empty
	    : Tcl_GetRange(line, from - 1, to - 1);
    Tcl_ListObjAppendElement(nullptr, walk->result, piece);
}

static void
AppendPair(
    PieceWalk *walk,
    int from1,
    int to1,
    int from2,
    int to2)
{
    AppendPiece(walk, walk->line1, from1, to1);
    AppendPiece(walk, walk->line2, from2, to2);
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

static void
FindNextMatch(
    const PieceWalk *walk,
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

static void
WidenToWords(
    const PieceWalk *walk,
    int a1,
    int a2,
    int *d1Ptr,
    int *d2Ptr,
    int *iPtr,
    int *jPtr)
{
    int d1 = *d1Ptr, d2 = *d2Ptr, i = *iPtr, j = *jPtr;
    Tcl_Obj *line1 = walk->line1;
    Tcl_Obj *line2 = walk->line2;

    for (;;) {
	if (d1 == i) {
	    /*
	     * Only line2 has characters in the difference.
	     */

	    while (d2 > a2) {
		const Tcl_UniChar c1 = Tcl_GetUniChar(line2, d2 - 2);
		const Tcl_UniChar c2 = Tcl_GetUniChar(line2, d2 - 1);
		const Tcl_UniChar c3 = Tcl_GetUniChar(line2, j - 2);
		if (Tcl_UniCharIsSpace(c1) || Tcl_UniCharIsSpace(c2)) {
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
		const Tcl_UniChar c1 = Tcl_GetUniChar(line1, d1 - 2);
		const Tcl_UniChar c2 = Tcl_GetUniChar(line1, d1 - 1);
		const Tcl_UniChar c3 = Tcl_GetUniChar(line1, i - 2);
		if (Tcl_UniCharIsSpace(c1) || Tcl_UniCharIsSpace(c2)) {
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
 *	equal pair for every difference.
 *
 *----------------------------------------------------------------------
 */

static void
CutPieces(
    PieceWalk *walk,
    int words)
{
    int i = 1, j = 1, a1 = 1, a2 = 1;

    while (i <= walk->n1 || j <= walk->n2) {
	if (i <= walk->n1 && walk->J[i] == (Uint) j) {
	    i++;
	    j++;
	    continue;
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
    static const DiffOptionSpec options[] = {
	{"-nocase", DIFFOPT_I},
	{"-i", DIFFOPT_I},
	{"-b", DIFFOPT_B},
	{"-w", DIFFOPT_W},
	{"-words", DIFFOPT_WORDS},
	{nullptr, DIFFOPT_B}
    };

    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "?opts? line1 line2");
	return TCL_ERROR;
    }
    DiffOptsScope opts;
    if (ParseDiffOpts(interp, objc, objv, options, opts.get()) != TCL_OK) {
	return TCL_ERROR;
    }

    Tcl_Obj *line1 = objv[objc - 2];
    Tcl_Obj *line2 = objv[objc - 1];
    int len1, len2;
    const Tcl_UniChar *chars1 = Tcl_GetUnicodeFromObj(line1, &len1);
    const Tcl_UniChar *chars2 = Tcl_GetUnicodeFromObj(line2, &len2);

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
     * Under -b or -w leading white space is skipped in each string on its
     * own, only so that the common prefix can start after it.
     */

    int pos1 = 0, pos2 = 0;
    int skip1 = 0, skip2 = 0;
    if (opts->ignore & (IGNORE_ALL_SPACE | IGNORE_SPACE_CHANGE)) {
	skip1 = SkipWhiteSpace(chars1, len1, &pos1);
	skip2 = SkipWhiteSpace(chars2, len2, &pos2);
    }
    const int common = SkipCommonPrefix(chars1, len1, &pos1, chars2, len2,
	    &pos2, opts->ignore);
    skip1 += common;
    skip2 += common;
    const int r1 = len1 - skip1;
    const int r2 = len2 - skip2;

    SdBlock<Uint> J(MatchRests(interp, opts.get(), chars1 + skip1,
	    (Uint) r1, chars2 + skip2, (Uint) r2));
    J = WidenJVector(std::move(J), skip1, skip2, r1);

    ObjRef empty(Tcl_NewObj());
    PieceWalk walk = {line1, line2, len1, len2, J.get(), empty,
	    Tcl_NewListObj(0, nullptr)};
    CutPieces(&walk, opts->words);
    Tcl_SetObjResult(interp, walk.result);
    return TCL_OK;
}
