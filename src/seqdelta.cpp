/*
 * seqdelta.cpp --
 *
 *	The package frame of SeqDelta: initialisation in an interpreter, the
 *	memory calls of the package, and the command SeqDelta::diffStrings,
 *	which compares two strings character by character by stripping their
 *	common prefix and suffix and matching the middles by long common
 *	substrings.
 */

#include "seqdeltaInt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

/*
 *----------------------------------------------------------------------
 * Memory.
 *----------------------------------------------------------------------
 */

#ifdef SEQDELTA_SYSTEM_ALLOC

void *
SdAlloc(std::size_t size)
{
    void *ptr = std::malloc(size != 0 ? size : 1);
    if (ptr == nullptr) {
	Tcl_Panic("SeqDelta: unable to alloc %lu bytes", (unsigned long) size);
    }
    return ptr;
}

void *
SdRealloc(void *ptr, std::size_t size)
{
    void *moved = std::realloc(ptr, size != 0 ? size : 1);
    if (moved == nullptr) {
	Tcl_Panic("SeqDelta: unable to realloc %lu bytes",
		(unsigned long) size);
    }
    return moved;
}

void
SdFree(void *ptr)
{
    std::free(ptr);
}

#else /* !SEQDELTA_SYSTEM_ALLOC */

/*
 * Tcl's allocator counts in unsigned int; larger requests would wrap into a
 * short block, so they panic here as an exhausted allocator would.
 */

static unsigned int
CheckedAllocSize(std::size_t size)
{
    if (size > UINT32_MAX) {
	Tcl_Panic("SeqDelta: unable to alloc %lu bytes", (unsigned long) size);
    }
    return static_cast<unsigned int>(size);
}

void *
SdAlloc(std::size_t size)
{
    return Tcl_Alloc(CheckedAllocSize(size));
}

void *
SdRealloc(void *ptr, std::size_t size)
{
    return Tcl_Realloc(static_cast<char *>(ptr), CheckedAllocSize(size));
}

void
SdFree(void *ptr)
{
    Tcl_Free(static_cast<char *>(ptr));
}

#endif /* SEQDELTA_SYSTEM_ALLOC */

/* ---- diffStrings -------------------------------------------------- */

/*
 * The two strings are compared as arrays of Tcl_UniChar; every position,
 * length and count below is in those 16-bit characters.
 */

typedef int (UniCharCompareProc)(const Tcl_UniChar *ucs,
	const Tcl_UniChar *uct, unsigned long numChars);

/*
 * Two characters are equal under nocase when their lower-case forms are.
 */

static inline int
UniCharsEqual(
    Tcl_UniChar a,
    Tcl_UniChar b,
    int nocase)
{
    return a == b || (nocase && (Tcl_UniChar) SdToLower(a)
	    == (Tcl_UniChar) SdToLower(b));
}

/*
 * The pieces of the result, gathered until the list is made. Pieces are
 * cut from the argument strings; one empty object, made at the first
 * empty piece, serves as every empty piece.
 */

struct Pieces {
    PieceList list;
    ObjRef empty;
};

static inline Tcl_Obj *
NewPiece(
    Pieces *pieces,
    const Tcl_UniChar *s,
    int start,
    int length)
{
    if (length > 0) {
	return Tcl_NewUnicodeObj(s + start, length);
    }
    if (pieces->empty.get() == nullptr) {
	pieces->empty.reset(Tcl_NewObj());
    }
    return pieces->empty.get();
}

static inline void
AppendPair(
    Pieces *pieces,
    Tcl_Obj *piece1,
    Tcl_Obj *piece2)
{
    pieces->list.append(piece1);
    pieces->list.append(piece2);
}

/*
 * An equal pair. Its pieces are most often the same text, which one object
 * then serves for both; under -nocase or with white space left out they
 * may differ.
 */

static void
AppendEqualPair(
    Pieces *pieces,
    const Tcl_UniChar *s1,
    int start1,
    int length1,
    const Tcl_UniChar *s2,
    int start2,
    int length2)
{
    if (length1 == length2 && std::memcmp(s1 + start1, s2 + start2,
	    std::size_t(length1) * sizeof(Tcl_UniChar)) == 0) {
	Tcl_Obj *const piece = NewPiece(pieces, s1, start1, length1);
	AppendPair(pieces, piece, piece);
	return;
    }
    AppendPair(pieces, NewPiece(pieces, s1, start1, length1),
	    NewPiece(pieces, s2, start2, length2));
}

/*
 *----------------------------------------------------------------------
 *
 * UniCharFirst --
 *
 *	Finds the first occurrence of needle in haystack, case-insensitively
 *	under nocase. A negative length stands for the whole NUL-terminated
 *	array.
 *
 * Results:
 *	The position in haystack where the first occurrence begins, or -1
 *	if there is none. An empty needle is never found.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
UniCharFirst(
    const Tcl_UniChar *needle,
    int needleLen,
    const Tcl_UniChar *haystack,
    int haystackLen,
    int nocase)
{
    if (needleLen < 0) {
	needleLen = Tcl_UniCharLen(needle);
    }
    if (haystackLen < 0) {
	haystackLen = Tcl_UniCharLen(haystack);
    }
    UniCharCompareProc *const compare =
	    nocase ? Tcl_UniCharNcasecmp : Tcl_UniCharNcmp;
    if (needleLen <= 0) {
	return -1;
    }

    /*
     * Only positions whose first character matches get the full
     * comparison.
     */

    const Tcl_UniChar first = nocase
	    ? (Tcl_UniChar) SdToLower(needle[0]) : needle[0];
    for (int p = 0; p <= haystackLen - needleLen; p++) {
	const Tcl_UniChar c = nocase
		? (Tcl_UniChar) SdToLower(haystack[p]) : haystack[p];
	if (c == first && compare(haystack + p, needle,
		(unsigned long) needleLen) == 0) {
	    return p;
	}
    }
    return -1;
}

/*
 * A common substring of two middles: s1[start1, start1+length) equals
 * s2[start2, start2+length).
 */

struct SubstringMatch {
    int start1;
    int start2;
    int length;
};

/*
 *----------------------------------------------------------------------
 *
 * FitMatchToWords --
 *
 *	Cuts the match s1[i, a) = s2[k, b) back to word boundaries: a match
 *	that begins inside a word starts at its first character that is not
 *	a word character, and one that ends inside a word ends at its last
 *	such character. The non-word characters found stay in the match.
 *
 * Results:
 *	The fitted match; its length is 0 when nothing of it is left.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static SubstringMatch
FitMatchToWords(
    const Tcl_UniChar *s1,
    int len1,
    const Tcl_UniChar *s2,
    int len2,
    int i,
    int k,
    int a,
    int b)
{
    int st = i;
    if ((i > 0 && SdIsWordChar(s1[i - 1]))
	    || (k > 0 && SdIsWordChar(s2[k - 1]))) {
	while (st < a && SdIsWordChar(s1[st])) {
	    st++;
	}
    }

    int last = a - 1;
    if (((a < len1 && SdIsWordChar(s1[a]))
	    || (b < len2 && SdIsWordChar(s2[b]))) && st < last) {
	/*
	 * s1[st] is not looked at: when the scan reaches it, the match
	 * keeps that one character.
	 */

	while (last > st && SdIsWordChar(s1[last])) {
	    last--;
	}
    }

    SubstringMatch fitted;
    fitted.start1 = st;
    fitted.start2 = k + (st - i);
    fitted.length = last - st + 1;
    return fitted;
}

/*
 *----------------------------------------------------------------------
 *
 * FindCommonSubstring --
 *
 *	Looks for a long common substring of s1 and s2, at least three
 *	characters long. A window one character longer than the best match
 *	so far moves along s1; only the first occurrence of each window in
 *	s2 is tried, extended forward only, and under words fitted to word
 *	boundaries. A match is taken only when it is longer than the best
 *	one, so the first match met at each length wins; it need not be the
 *	longest common substring.
 *
 * Results:
 *	1 with the match in *bestPtr, or 0 if none was found.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
FindCommonSubstring(
    const Tcl_UniChar *s1,
    int len1,
    const Tcl_UniChar *s2,
    int len2,
    int words,
    int nocase,
    SubstringMatch *bestPtr)
{
    int bestLen = 2;
    int found = 0;

    for (int i = 0; i + bestLen < len1; i++) {
	const int k = UniCharFirst(s1 + i, bestLen + 1, s2, len2, nocase);
	if (k < 0) {
	    continue;
	}
	int a = i + bestLen + 1;
	int b = k + bestLen + 1;
	while (a < len1 && b < len2 && UniCharsEqual(s1[a], s2[b], nocase)) {
	    a++;
	    b++;
	}

	SubstringMatch match;
	if (words) {
	    match = FitMatchToWords(s1, len1, s2, len2, i, k, a, b);
	    if (match.length <= bestLen) {
		continue;
	    }
	} else {
	    match.start1 = i;
	    match.start2 = k;
	    match.length = a - i;
	}
	*bestPtr = match;
	bestLen = match.length;
	found = 1;
    }
    return found;
}

/*
 * A part of the two middles still to be matched: s1[start1, start1+len1)
 * against s2[start2, start2+len2). equalLen > 0 says that the equal pair
 * of that many characters just before both parts is still to be appended
 * before anything of the part: a split leaves its right part on the stack
 * carrying the equal pair, so the pair comes out between the left part's
 * pairs and the right part's.
 */

struct PendingPart {
    int start1;
    int len1;
    int start2;
    int len2;
    int equalLen;
};

/*
 * The parts waiting to be matched, last in first out. Each split takes one
 * part and leaves two, so the stack holds at most one part more than the
 * number of equal pairs found; most calls stay within the inline part.
 */

enum { PENDING_INLINE = 16 };

class PendingStack {
public:
    PendingStack() = default;
    PendingStack(const PendingStack &) = delete;
    PendingStack &operator=(const PendingStack &) = delete;

    void push(int start1, int len1, int start2, int len2, int equalLen) {
	if (count_ == capacity_) {
	    grow();
	}
	PendingPart &part = parts_[count_++];
	part.start1 = start1;
	part.len1 = len1;
	part.start2 = start2;
	part.len2 = len2;
	part.equalLen = equalLen;
    }
    /* Takes the top part; returns 0 when the stack is empty. */
    int pop(PendingPart *partPtr) {
	if (count_ == 0) {
	    return 0;
	}
	*partPtr = parts_[--count_];
	return 1;
    }

private:
    void grow() {
	const std::size_t capacity = 2 * capacity_;
	if (heap_) {
	    heap_.resize(capacity);
	} else {
	    heap_.reset(SdAllocArray<PendingPart>(capacity));
	    std::memcpy(heap_.get(), inline_, sizeof(inline_));
	}
	parts_ = heap_.get();
	capacity_ = capacity;
    }

    PendingPart inline_[PENDING_INLINE];
    SdBlock<PendingPart> heap_;
    PendingPart *parts_ = inline_;
    std::size_t count_ = 0;
    std::size_t capacity_ = PENDING_INLINE;
};

/*
 *----------------------------------------------------------------------
 *
 * CompareMidString --
 *
 *	Cuts the two middles left between the common prefix and suffix of
 *	two strings into pairs of pieces, alternately differing and equal,
 *	beginning and ending with a differing pair. A shorter middle found
 *	whole inside the longer one gives three pairs at once; otherwise a
 *	common substring of three or more characters becomes an equal pair
 *	and the parts on its left and its right are matched the same way.
 *	Parts wait on an explicit stack, so the depth of the splitting
 *	costs no C stack.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The pairs are appended to the pieces of the result.
 *
 *----------------------------------------------------------------------
 */

static void
CompareMidString(
    const Tcl_UniChar *base1,
    int total1,
    const Tcl_UniChar *base2,
    int total2,
    Pieces *pieces,
    int words,
    int nocase)
{
    PendingStack pending;
    PendingPart part;

    pending.push(0, total1, 0, total2, 0);
    while (pending.pop(&part)) {
	if (part.equalLen > 0) {
	    AppendEqualPair(pieces,
		    base1, part.start1 - part.equalLen, part.equalLen,
		    base2, part.start2 - part.equalLen, part.equalLen);
	}

	const Tcl_UniChar *const s1 = base1 + part.start1;
	const Tcl_UniChar *const s2 = base2 + part.start2;
	const int len1 = part.len1;
	const int len2 = part.len2;

	/*
	 * Containment, without regard to words: the occurrence may begin or
	 * end inside a word.
	 */

	if (len1 < len2) {
	    const int k = UniCharFirst(s1, len1, s2, len2, nocase);
	    if (k >= 0) {
		AppendPair(pieces, NewPiece(pieces, s1, 0, 0),
			NewPiece(pieces, s2, 0, k));
		AppendEqualPair(pieces, s1, 0, len1, s2, k, len1);
		AppendPair(pieces, NewPiece(pieces, s1, 0, 0),
			NewPiece(pieces, s2, k + len1, len2 - k - len1));
		continue;
	    }
	} else if (len2 < len1) {
	    const int k = UniCharFirst(s2, len2, s1, len1, nocase);
	    if (k >= 0) {
		AppendPair(pieces, NewPiece(pieces, s1, 0, k),
			NewPiece(pieces, s2, 0, 0));
		AppendEqualPair(pieces, s1, k, len2, s2, 0, len2);
		AppendPair(pieces,
			NewPiece(pieces, s1, k + len2, len1 - k - len2),
			NewPiece(pieces, s2, 0, 0));
		continue;
	    }
	}

	SubstringMatch best;
	if (len1 > 3 && len2 > 3 && FindCommonSubstring(s1, len1, s2, len2,
		words, nocase, &best)) {
	    const int end1 = best.start1 + best.length;
	    const int end2 = best.start2 + best.length;

	    pending.push(part.start1 + end1, len1 - end1,
		    part.start2 + end2, len2 - end2, best.length);
	    pending.push(part.start1, best.start1, part.start2, best.start2, 0);
	    continue;
	}

	AppendPair(pieces, NewPiece(pieces, s1, 0, len1),
		NewPiece(pieces, s2, 0, len2));
    }
}

/*
 * The number of characters, at most limit, that two arrays have in common
 * from their starts (CommonPrefixLength) or up to their ends, which lie
 * just before a and b (CommonSuffixLength). Exact comparison takes four
 * characters at a time up to the word that holds the first difference.
 */

static int
CommonPrefixLength(
    const Tcl_UniChar *a,
    const Tcl_UniChar *b,
    int limit,
    int nocase)
{
    int n = 0;

    if (!nocase) {
	for (; n + 4 <= limit; n += 4) {
	    std::uint64_t wordA, wordB;
	    std::memcpy(&wordA, a + n, sizeof(wordA));
	    std::memcpy(&wordB, b + n, sizeof(wordB));
	    if (wordA != wordB) {
		break;
	    }
	}
    }
    while (n < limit && UniCharsEqual(a[n], b[n], nocase)) {
	n++;
    }
    return n;
}

static int
CommonSuffixLength(
    const Tcl_UniChar *a,
    const Tcl_UniChar *b,
    int limit,
    int nocase)
{
    int n = 0;

    if (!nocase) {
	for (; n + 4 <= limit; n += 4) {
	    std::uint64_t wordA, wordB;
	    std::memcpy(&wordA, a - n - 4, sizeof(wordA));
	    std::memcpy(&wordB, b - n - 4, sizeof(wordB));
	    if (wordA != wordB) {
		break;
	    }
	}
    }
    while (n < limit && UniCharsEqual(a[-n - 1], b[-n - 1], nocase)) {
	n++;
    }
    return n;
}

/*
 *----------------------------------------------------------------------
 *
 * DiffStringsObjCmd --
 *
 *	Implements "SeqDelta::diffStrings ?opts? line1 line2": cuts both
 *	strings into aligned pieces, the common prefix, the pairs of the
 *	middles and the common suffix. -nocase and -i compare without case,
 *	-b and -w leave the white space at both ends of each string out of
 *	the comparison, -words keeps the prefix, the suffix and the matches
 *	inside the middles on word boundaries.
 *
 * Results:
 *	TCL_OK with a flat list of pairs (piece of line1, piece of line2),
 *	alternately equal and differing, beginning and ending with an equal
 *	pair; TCL_ERROR on a wrong argument count or a bad option.
 *
 * Side effects:
 *	The argument objects keep their Unicode form.
 *
 *----------------------------------------------------------------------
 */

int
DiffStringsObjCmd(
    ClientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    static const char *const options[] = {
	"-nocase", "-i", "-b", "-w", "-words", nullptr
    };
    enum { OPT_NOCASE, OPT_I, OPT_B, OPT_W, OPT_WORDS };

    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "?opts? line1 line2");
	return TCL_ERROR;
    }

    int nocase = 0, ignoreLevel = 0, words = 0;
    for (int t = 1; t < objc - 2; t++) {
	int index;
	if (Tcl_GetIndexFromObj(interp, objv[t], options, "option", 0,
		&index) != TCL_OK) {
	    return TCL_ERROR;
	}
	switch (index) {
	case OPT_NOCASE:
	case OPT_I:
	    nocase = 1;
	    break;
	case OPT_B:
	    ignoreLevel = 1;
	    break;
	case OPT_W:
	    ignoreLevel = 2;
	    break;
	case OPT_WORDS:
	    words = 1;
	    break;
	}
    }

    int len1, len2;
    const Tcl_UniChar *const s1 = Tcl_GetUnicodeFromObj(objv[objc - 2], &len1);
    const Tcl_UniChar *const s2 = Tcl_GetUnicodeFromObj(objv[objc - 1], &len2);
    int start1 = 0, end1 = len1;
    int start2 = 0, end2 = len2;

    if (ignoreLevel > 0) {
	while (start1 < end1 && SdIsSpace(s1[start1])) {
	    start1++;
	}
	while (start2 < end2 && SdIsSpace(s2[start2])) {
	    start2++;
	}
	while (end1 > start1 && SdIsSpace(s1[end1 - 1])) {
	    end1--;
	}
	while (end2 > start2 && SdIsSpace(s2[end2 - 1])) {
	    end2--;
	}
    }

    /*
     * Common prefix. Under words a walk stopped by two unequal characters
     * goes back to just after the last non-word character it passed; one
     * stopped by the end of a range keeps all it took.
     */

    int p1 = start1, p2 = start2;
    {
	const int limit = std::min(end1 - start1, end2 - start2);
	const int taken = CommonPrefixLength(s1 + start1, s2 + start2, limit,
		nocase);
	int keep = taken;
	if (words && taken < limit) {
	    while (keep > 0 && SdIsWordChar(s1[start1 + keep - 1])) {
		keep--;
	    }
	}
	p1 += keep;
	p2 += keep;
    }

    /*
     * Common suffix, never taking more than a middle holds. Under words
     * the suffix may only begin at a non-word character it took, or just
     * after it when that character used a middle up; with none taken
     * there is no suffix at all.
     */

    if (p1 < end1 && p2 < end2) {
	const int limit = std::min(end1 - p1, end2 - p2);
	const int taken = CommonSuffixLength(s1 + end1, s2 + end2, limit,
		nocase);
	int drop = taken;
	if (words) {
	    /* The earliest non-word character of the suffix taken. */
	    int first = end1 - taken;
	    while (first < end1 && SdIsWordChar(s1[first])) {
		first++;
	    }
	    if (first == end1) {
		drop = 0;
	    } else {
		drop = end1 - first - (first == end1 - taken && taken == limit);
	    }
	}
	end1 -= drop;
	end2 -= drop;
    }

    Pieces pieces;

    if (p1 == end1 && p2 == end2) {
	/*
	 * Nothing differs: one equal pair of the whole strings, which keeps
	 * any trailing white space left out under -b or -w.
	 */

	AppendEqualPair(&pieces, s1, 0, len1, s2, 0, len2);
    } else {
	AppendEqualPair(&pieces, s1, 0, p1, s2, 0, p2);
	CompareMidString(s1 + p1, end1 - p1, s2 + p2, end2 - p2, &pieces,
		words, nocase);
	AppendEqualPair(&pieces, s1, end1, len1 - end1, s2, end2,
		len2 - end2);
    }

    Tcl_SetObjResult(interp, pieces.list.NewList());
    return TCL_OK;
}

/* ---- Package initialisation --------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * Seqdelta_Init --
 *
 *	Binds the stubs table, provides the package SeqDelta and creates its
 *	commands and its version variable.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with Tcl's message when the interpreter is too
 *	old or another version of the package is already provided.
 *
 * Side effects:
 *	The commands of the package exist in the namespace SeqDelta.
 *
 *----------------------------------------------------------------------
 */

SEQDELTA_EXPORT int
Seqdelta_Init(Tcl_Interp *interp)
{
    /*
     * The names are absolute: load runs this in the namespace of its
     * caller, and a relative name would put the commands, and not the
     * version variable, below that namespace.
     */
    static const struct {
	const char *name;
	Tcl_ObjCmdProc *proc;
    } commands[] = {
	{"::SeqDelta::diffFiles", DiffFilesObjCmd},
	{"::SeqDelta::diffLists", DiffListsObjCmd},
	{"::SeqDelta::diffStrings", DiffStringsObjCmd},
	{"::SeqDelta::diffStrings2", DiffStrings2ObjCmd},
    };

    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgRequire(interp, "Tcl", "8.4", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgProvide(interp, "SeqDelta", SEQDELTA_VERSION) != TCL_OK) {
	return TCL_ERROR;
    }
    for (const auto &command : commands) {
	Tcl_CreateObjCommand(interp, command.name, command.proc, nullptr,
		nullptr);
    }
    Tcl_SetVar(interp, "SeqDelta::version", SEQDELTA_VERSION,
	    TCL_GLOBAL_ONLY);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Seqdelta_SafeInit --
 *
 *	A safe interpreter may load the library but gets nothing from it.
 *
 *----------------------------------------------------------------------
 */

SEQDELTA_EXPORT int
Seqdelta_SafeInit(Tcl_Interp *)
{
    return TCL_OK;
}
