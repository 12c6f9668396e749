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

#include <algorithm>
#include <cstdio>
#include <cstring>


/* ---- Options record ----------------------------------------------- */

#include <climits>


/*
 *----------------------------------------------------------------------
 *
 * InitDiffOpts --
 *
 *	Sets every field of an options record to its default: nothing
 *	ignored, whole inputs, no rewrite lists, no align pairs.
 *
 * Side effects:
 *	*opts is overwritten; align points at the record's own storage.
 *
 *----------------------------------------------------------------------
 */

void
InitDiffOpts(
    DiffOpts *opts)
{
    opts->ignore = 0;
    opts->noempty = 0;
    opts->words = 0;
    opts->rangeFrom1 = 1;
    opts->rangeTo1 = 0;
    opts->rangeFrom2 = 1;
    opts->rangeTo2 = 0;
    opts->regsubLeft = nullptr;
    opts->regsubRight = nullptr;
    opts->alignLength = 0;
    opts->align = opts->alignInline;
    std::memset(opts->alignInline, 0, sizeof(opts->alignInline));
}

/*
 *----------------------------------------------------------------------
 *
 * FreeDiffOpts --
 *
 *	Releases what an options record owns: its references to the rewrite
 *	lists and a heap block of align pairs.
 *
 * Side effects:
 *	The record holds no lists and no pairs afterwards, so releasing it
 *	a second time does nothing.
 *
 *----------------------------------------------------------------------
 */

void
FreeDiffOpts(
    DiffOpts *opts)
{
    if (opts->regsubLeft != nullptr) {
	Tcl_DecrRefCount(opts->regsubLeft);
	opts->regsubLeft = nullptr;
    }
    if (opts->regsubRight != nullptr) {
	Tcl_DecrRefCount(opts->regsubRight);
	opts->regsubRight = nullptr;
    }
    if (opts->alignLength > ALIGN_INLINE) {
	SdFree(opts->align);
    }
    opts->alignLength = 0;
    opts->align = opts->alignInline;
}

/*
 * Turns a line number of the caller's counting, whose first line is
 * "first", into one counted from 1. Returns 0 when the result would be
 * below 1 or beyond the int fields of the record, 1 with *linePtr set
 * otherwise. The shift is checked before it is applied so that no
 * value of a long can overflow on the way.
 */

static int
RebaseLine(
    long value,
    int first,
    int *linePtr)
{
    const long shift = (long) first - 1;

    if ((shift > 0 && value < LONG_MIN + shift)
	    || (shift < 0 && value > LONG_MAX + shift)) {
	return 0;
    }
    const long line = value - shift;
    if (line < 1 || line > INT_MAX) {
	return 0;
    }
    *linePtr = (int) line;
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * SetOptsRange --
 *
 *	Parses the value of -range: an empty list, or the four line numbers
 *	from1 to1 from2 to2 in the caller's counting from "first".
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with Tcl's message or "bad range".
 *
 * Side effects:
 *	On success the four range fields are replaced (an empty list
 *	restores the whole inputs); on failure the record is unchanged.
 *
 *----------------------------------------------------------------------
 */

int
SetOptsRange(
    Tcl_Interp *interp,
    Tcl_Obj *value,
    int first,
    DiffOpts *opts)
{
    Tcl_Size objc;
    Tcl_Obj **objv;

    if (Tcl_ListObjGetElements(interp, value, &objc, &objv) != TCL_OK) {
	return TCL_ERROR;
    }
    if (objc == 0) {
	opts->rangeFrom1 = 1;
	opts->rangeTo1 = 0;
	opts->rangeFrom2 = 1;
	opts->rangeTo2 = 0;
	return TCL_OK;
    }
    if (objc != 4) {
	Tcl_SetResult(interp, const_cast<char *>("bad range"), TCL_STATIC);
	return TCL_ERROR;
    }

    int lines[4];

    for (int i = 0; i < 4; i++) {
	long number;

	if (Tcl_GetLongFromObj(interp, objv[i], &number) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (!RebaseLine(number, first, &lines[i])) {
	    Tcl_SetResult(interp, const_cast<char *>("bad range"),
		    TCL_STATIC);
	    return TCL_ERROR;
	}
    }
    opts->rangeFrom1 = lines[0];
    opts->rangeTo1 = lines[1];
    opts->rangeFrom2 = lines[2];
    opts->rangeTo2 = lines[3];
    return TCL_OK;
}

/*
 * Orders the align pairs by first-input line, then by second-input line.
 * Two pairs that compare equal are the same two numbers, so any sort gives
 * the same order; qsort keeps a list of many pairs (a caller may pass tens
 * of thousands, generated) from costing the square of its length, as
 * exchanging adjacent pairs until none is out of order would.
 */

extern "C" {
static int
CompareAlignPairs(
    const void *a,
    const void *b)
{
    const int *pair1 = static_cast<const int *>(a);
    const int *pair2 = static_cast<const int *>(b);

    if (pair1[0] != pair2[0]) {
	return pair1[0] < pair2[0] ? -1 : 1;
    }
    if (pair1[1] != pair2[1]) {
	return pair1[1] < pair2[1] ? -1 : 1;
    }
    return 0;
}
}

static void
SortAlignPairs(
    int *align,
    int length)
{
    std::qsort(align, (std::size_t) length / 2, 2 * sizeof(int),
	    CompareAlignPairs);
}

/*
 *----------------------------------------------------------------------
 *
 * SetOptsAlign --
 *
 *	Parses the value of -align: a flat list of line pairs, a line of the
 *	first input then a line of the second, in the caller's counting
 *	from "first".
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with Tcl's message or "bad align".
 *
 * Side effects:
 *	On success the pairs replace earlier ones, sorted. A list of odd
 *	length leaves the record unchanged; once the length is accepted the
 *	earlier pairs are gone, and a bad number leaves the new storage in
 *	the record for FreeDiffOpts to release.
 *
 *----------------------------------------------------------------------
 */

int
SetOptsAlign(
    Tcl_Interp *interp,
    Tcl_Obj *value,
    int first,
    DiffOpts *opts)
{
    Tcl_Size objc;
    Tcl_Obj **objv;

    if (Tcl_ListObjGetElements(interp, value, &objc, &objv) != TCL_OK) {
	return TCL_ERROR;
    }
    if (objc % 2 != 0) {
	Tcl_SetResult(interp, const_cast<char *>("bad align"), TCL_STATIC);
	return TCL_ERROR;
    }
    if (opts->alignLength > ALIGN_INLINE) {
	SdFree(opts->align);
    }
    if (objc > ALIGN_INLINE) {
	opts->align = SdAllocArray<int>((std::size_t) objc);
    } else {
	opts->align = opts->alignInline;
    }
    opts->alignLength = (int) objc;

    for (Tcl_Size i = 0; i < objc; i++) {
	long number;

	if (Tcl_GetLongFromObj(interp, objv[i], &number) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (!RebaseLine(number, first, &opts->align[i])) {
	    Tcl_SetResult(interp, const_cast<char *>("bad align"),
		    TCL_STATIC);
	    return TCL_ERROR;
	}
    }
    if (objc > 2) {
	SortAlignPairs(opts->align, opts->alignLength);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * NormaliseOpts --
 *
 *	Makes the align pairs relative to the range starts and strictly
 *	increasing in both lines: a pair below a range start, or one that
 *	does not lie after the pair kept before it, becomes a copy of that
 *	pair ((0, 0) when there is none).
 *
 * Side effects:
 *	The align pairs are rewritten in place.
 *
 *----------------------------------------------------------------------
 */

void
NormaliseOpts(
    DiffOpts *opts)
{
    int *const align = opts->align;
    const int length = opts->alignLength;

    if (opts->rangeFrom1 > 1) {
	for (int i = 0; i < length; i += 2) {
	    align[i] = (align[i] < opts->rangeFrom1)
		    ? 0 : align[i] - opts->rangeFrom1 + 1;
	}
    }
    if (opts->rangeFrom2 > 1) {
	for (int i = 1; i < length; i += 2) {
	    align[i] = (align[i] < opts->rangeFrom2)
		    ? 0 : align[i] - opts->rangeFrom2 + 1;
	}
    }

    int prev1 = 0, prev2 = 0;

    for (int i = 0; i < length; i += 2) {
	if (align[i] <= prev1 || align[i + 1] <= prev2) {
	    align[i] = prev1;
	    align[i + 1] = prev2;
	}
	prev1 = align[i];
	prev2 = align[i + 1];
    }
}

/*
 * Appends the elements of a -regsub, -regsubleft or -regsubright value to
 * one rewrite list of the record, creating the list the first time.
 */

static int
AppendRewrites(
    Tcl_Interp *interp,
    Tcl_Obj **listPtr,
    Tcl_Obj *value)
{
    if (*listPtr == nullptr) {
	*listPtr = Tcl_NewListObj(0, nullptr);
	Tcl_IncrRefCount(*listPtr);
    }
    return Tcl_ListObjAppendList(interp, *listPtr, value);
}

/*
 * Checks a rewrite value before any of it is taken: it must be a list of
 * pattern/substitution pairs. A lone pattern at the end has nothing to
 * replace its matches with, so it is refused here rather than left for
 * the rewriting to stumble on.
 */

static int
CheckRewriteValue(
    Tcl_Interp *interp,
    Tcl_Obj *value)
{
    Tcl_Size length;

    if (Tcl_ListObjLength(interp, value, &length) != TCL_OK) {
	return TCL_ERROR;
    }
    if (length % 2 != 0) {
	Tcl_SetResult(interp,
		const_cast<char *>("bad regsub: pattern without substitution"),
		TCL_STATIC);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseDiffOpts --
 *
 *	The option loop of the sequence commands. The words between the
 *	command name and the last two words (the operands) are looked up in
 *	the command's table and applied to the record; value options take
 *	the next word. The caller has checked that the operands are there
 *	and normalises the record afterwards when it needs to.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with Tcl's message for a bad option or value,
 *	"missing value", "bad range", "bad align" or
 *	"bad regsub: pattern without substitution".
 *
 * Side effects:
 *	Fills *opts; whatever it took is released by FreeDiffOpts, on
 *	failure as well.
 *
 *----------------------------------------------------------------------
 */

int
ParseDiffOpts(
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    const DiffOptionSpec *table,
    DiffOpts *opts)
{
    const int lastOption = objc - 3;

    for (int i = 1; i <= lastOption; i++) {
	int index;

	if (Tcl_GetIndexFromObjStruct(interp, objv[i], table,
		sizeof(DiffOptionSpec), "option", 0, &index) != TCL_OK) {
	    return TCL_ERROR;
	}

	const DiffOptionId id = table[index].id;
	Tcl_Obj *value = nullptr;

	switch (id) {
	case DIFFOPT_ALIGN:
	case DIFFOPT_RANGE:
	case DIFFOPT_REGSUB:
	case DIFFOPT_REGSUBLEFT:
	case DIFFOPT_REGSUBRIGHT:
	    if (i == lastOption) {
		Tcl_SetResult(interp, const_cast<char *>("missing value"),
			TCL_STATIC);
		return TCL_ERROR;
	    }
	    value = objv[++i];
	    break;
	default:
	    break;
	}

	int code = TCL_OK;

	switch (id) {
	case DIFFOPT_B:
	    opts->ignore |= IGNORE_SPACE_CHANGE;
	    break;
	case DIFFOPT_W:
	    opts->ignore |= IGNORE_ALL_SPACE;
	    break;
	case DIFFOPT_I:
	    opts->ignore |= IGNORE_CASE;
	    break;
	case DIFFOPT_NOEMPTY:
	    opts->noempty = 1;
	    break;
	case DIFFOPT_NODIGIT:
	    opts->ignore |= IGNORE_DIGIT;
	    break;
	case DIFFOPT_WORDS:
	    opts->words = 1;
	    break;
	case DIFFOPT_ALIGN:
	    code = SetOptsAlign(interp, value, 1, opts);
	    break;
	case DIFFOPT_RANGE:
	    code = SetOptsRange(interp, value, 1, opts);
	    break;
	case DIFFOPT_REGSUB:
	    code = CheckRewriteValue(interp, value);
	    if (code == TCL_OK) {
		code = AppendRewrites(interp, &opts->regsubLeft, value);
	    }
	    if (code == TCL_OK) {
		code = AppendRewrites(interp, &opts->regsubRight, value);
	    }
	    break;
	case DIFFOPT_REGSUBLEFT:
	    code = CheckRewriteValue(interp, value);
	    if (code == TCL_OK) {
		code = AppendRewrites(interp, &opts->regsubLeft, value);
	    }
	    break;
	case DIFFOPT_REGSUBRIGHT:
	    code = CheckRewriteValue(interp, value);
	    if (code == TCL_OK) {
		code = AppendRewrites(interp, &opts->regsubRight, value);
	    }
	    break;
	}
	if (code != TCL_OK) {
	    return code;
	}
    }
    return TCL_OK;
}



/* ---- Rewriting lines ---------------------------------------------- */

/*
 * Compile flags of the rewrite patterns: advanced expressions, without
 * regard to case under -i.
 */

static int
RewriteFlags(
    const DiffOpts *opts)
{
    return TCL_REG_ADVANCED
	    | ((opts->ignore & IGNORE_CASE) ? TCL_REG_NOCASE : 0);
}

/*
 * A pattern without any regular-expression syntax, replaced by a
 * substitution without "&" or backslash, is searched for as a plain
 * string; the expression engine is not needed for it.
 */

static int
IsLiteralRewrite(
    Tcl_Obj *pattern,
    Tcl_Obj *subst)
{
    return std::strpbrk(Tcl_GetString(subst), "&\\") == nullptr
	    && std::strpbrk(Tcl_GetString(pattern), "*+?{}()[].\\|^$")
		== nullptr;
}

/*
 * Does the pattern of P characters match the line at "at"? The first
 * character is tested on its own before the whole run is.
 */

static int
LiteralMatchAt(
    const Tcl_UniChar *at,
    const Tcl_UniChar *pattern,
    Tcl_Size P,
    int nocase)
{
    if (nocase) {
	if (Tcl_UniCharToLower(*at) != Tcl_UniCharToLower(*pattern)) {
	    return 0;
	}
	return P == 1 || Tcl_UniCharNcasecmp(at, pattern, P) == 0;
    }
    if (*at != *pattern) {
	return 0;
    }
    return P == 1 || Tcl_UniCharNcmp(at, pattern, P) == 0;
}

/*
 * Replaces every occurrence of the plain string pattern in the line,
 * left to right without overlaps. An empty pattern puts the substitution
 * before every character. Returns the new line with one reference, or
 * null when nothing matched.
 */

static Tcl_Obj *
RewriteLiteral(
    Tcl_Obj *line,
    Tcl_Obj *pattern,
    Tcl_Obj *subst,
    int nocase)
{
    Tcl_Size P, L, S;
    const Tcl_UniChar *const pat = Tcl_GetUnicodeFromObj(pattern, &P);
    const Tcl_UniChar *const text = Tcl_GetUnicodeFromObj(line, &L);
    const Tcl_UniChar *const sub = Tcl_GetUnicodeFromObj(subst, &S);

    if (P == 0) {
	if (L == 0) {
	    return nullptr;
	}
	Tcl_Obj *result = Tcl_NewUnicodeObj(text, 0);

	Tcl_IncrRefCount(result);
	for (Tcl_Size s = 0; s < L; s++) {
	    Tcl_AppendUnicodeToObj(result, sub, S);
	    Tcl_AppendUnicodeToObj(result, text + s, 1);
	}
	return result;
    }

    Tcl_Obj *result = nullptr;
    Tcl_Size copied = 0;		/* End of the last match. */

    for (Tcl_Size s = 0; s + P <= L; ) {
	if (!LiteralMatchAt(text + s, pat, P, nocase)) {
	    s++;
	    continue;
	}
	if (result == nullptr) {
	    result = Tcl_NewUnicodeObj(text, 0);
	    Tcl_IncrRefCount(result);
	}
	Tcl_AppendUnicodeToObj(result, text + copied, s - copied);
	Tcl_AppendUnicodeToObj(result, sub, S);
	s += P;
	copied = s;
    }
    if (result != nullptr) {
	Tcl_AppendUnicodeToObj(result, text + copied, L - copied);
    }
    return result;
}

/*
 * Appends the expansion of the substitution for one match: "&" and "\0"
 * give the whole match, "\1" to "\9" the groups that took part, "\\" and
 * "\&" the character itself; any other backslash stays as written. Runs
 * of plain characters go in one piece.
 */

static void
AppendExpansion(
    Tcl_Obj *result,
    const Tcl_UniChar *text,
    Tcl_Size offset,
    const Tcl_RegExpInfo *info,
    const Tcl_UniChar *sub,
    Tcl_Size S)
{
    Tcl_Size run = 0;			/* Start of the plain run. */

    for (Tcl_Size k = 0; k < S; k++) {
	int group;

	if (sub[k] == '&') {
	    group = 0;
	} else if (sub[k] == '\\' && k + 1 < S) {
	    const Tcl_UniChar next = sub[k + 1];

	    if (next >= '0' && next <= '9') {
		group = next - '0';
	    } else if (next == '\\' || next == '&') {
		Tcl_AppendUnicodeToObj(result, sub + run, k - run);
		run = k + 1;		/* The escaped character is plain. */
		k++;
		continue;
	    } else {
		k++;			/* Both characters stay as written. */
		continue;
	    }
	} else {
	    continue;
	}

	Tcl_AppendUnicodeToObj(result, sub + run, k - run);
	if (group <= info->nsubs) {
	    const long start = info->matches[group].start;
	    const long end = info->matches[group].end;

	    if (start >= 0 && end >= 0) {
		Tcl_AppendUnicodeToObj(result, text + offset + start,
			(Tcl_Size) (end - start));
	    }
	}
	if (sub[k] == '\\') {
	    k++;
	}
	run = k + 1;
    }
    Tcl_AppendUnicodeToObj(result, sub + run, S - run);
}

/*
 * Replaces every match of the compiled expression in the line, left to
 * right; an empty match lets the next character through so that the
 * search moves on. Returns TCL_OK with *resultPtr set to the new line
 * holding one reference, or to null when nothing matched; TCL_ERROR
 * when matching fails, with nothing left behind.
 */

static int
RewriteRegexp(
    Tcl_Interp *interp,
    Tcl_RegExp re,
    Tcl_Obj *line,
    Tcl_Obj *subst,
    Tcl_Obj **resultPtr)
{
    Tcl_Size L, S;
    const Tcl_UniChar *const text = Tcl_GetUnicodeFromObj(line, &L);
    const Tcl_UniChar *const sub = Tcl_GetUnicodeFromObj(subst, &S);
    ObjRef result;
    Tcl_Size offset = 0;

    while (offset <= L) {
	const int eflags = (offset > 0 && text[offset - 1] != '\n')
		? TCL_REG_NOTBOL : 0;
	const int found = Tcl_RegExpExecObj(interp, re, line, offset, 10,
		eflags);

	if (found < 0) {
	    return TCL_ERROR;
	}
	if (found == 0) {
	    break;
	}
	if (result.get() == nullptr) {
	    result.reset(Tcl_NewUnicodeObj(text, 0));
	}

	Tcl_RegExpInfo info;

	Tcl_RegExpGetInfo(re, &info);

	const Tcl_Size start = (Tcl_Size) info.matches[0].start;
	const Tcl_Size end = (Tcl_Size) info.matches[0].end;

	Tcl_AppendUnicodeToObj(result, text + offset, start);
	AppendExpansion(result, text, offset, &info, sub, S);

	Tcl_Size next = offset + end;

	if (start == end) {
	    if (next < L) {
		Tcl_AppendUnicodeToObj(result, text + next, 1);
	    }
	    next++;
	}
	offset = next;
    }
    if (result.get() != nullptr && offset < L) {
	Tcl_AppendUnicodeToObj(result, text + offset, L - offset);
    }

    Tcl_Obj *const built = result.get();

    if (built != nullptr) {
	Tcl_IncrRefCount(built);
    }
    *resultPtr = built;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * DiffOptsRegsub --
 *
 *	Rewrites a line with one pattern/substitution pair: every match of
 *	the pattern, an advanced regular expression (without regard to case
 *	under -i), is replaced by the expanded substitution, as regsub -all
 *	does. Plain-string pairs are handled without the expression engine.
 *
 * Results:
 *	TCL_OK with *resultPtr holding the rewritten line and one reference
 *	for the caller; when nothing matched it is the line itself, with
 *	one more reference. TCL_ERROR when the pattern does not compile or
 *	matching fails: *resultPtr is not written, and the interpreter, if
 *	one is given, holds Tcl's message.
 *
 * Side effects:
 *	The values of the line, pattern and substitution stay; their
 *	internal forms change (the compiled pattern is cached in it).
 *
 *----------------------------------------------------------------------
 */

int
DiffOptsRegsub(
    Tcl_Interp *interp,
    Tcl_Obj *line,
    Tcl_Obj *pattern,
    Tcl_Obj *subst,
    Tcl_Obj **resultPtr,
    const DiffOpts *opts)
{
    Tcl_Obj *result = nullptr;

    if (IsLiteralRewrite(pattern, subst)) {
	result = RewriteLiteral(line, pattern, subst,
		(opts->ignore & IGNORE_CASE) != 0);
    } else {
	Tcl_RegExp re = Tcl_GetRegExpFromObj(interp, pattern,
		RewriteFlags(opts));

	if (re == nullptr) {
	    return TCL_ERROR;
	}

	/*
	 * Matching and expanding turn their objects into Unicode strings,
	 * which would throw away the compiled expression kept in the
	 * pattern; a copy stands in for a line or substitution that is the
	 * pattern itself.
	 */

	ObjRef lineCopy, substCopy;

	if (line == pattern) {
	    lineCopy.reset(Tcl_DuplicateObj(line));
	}
	if (subst == pattern) {
	    substCopy.reset(Tcl_DuplicateObj(subst));
	}
	if (RewriteRegexp(interp, re, lineCopy.get() ? lineCopy.get() : line,
		substCopy.get() ? substCopy.get() : subst, &result)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
    }

    if (result == nullptr) {
	Tcl_IncrRefCount(line);
	result = line;
    }
    *resultPtr = result;
    return TCL_OK;
}



/* ---- Hashing and comparing lines ---------------------------------- */

#include <cctype>

/*
 * One step of the line hash; unsigned arithmetic wraps as intended.
 */

static inline Uint
HashStep(
    Uint h,
    Uint unit)
{
    return h * 129u + unit;
}

/*
 * Runs the current line through a rewrite list, pair by pair. A pair
 * that fails (a pattern that does not compile) is passed over, so a
 * broken rewrite never makes lines differ; no interpreter is involved.
 */

static void
ApplyRewriteList(
    ObjRef &current,
    Tcl_Obj *list,
    const DiffOpts *opts)
{
    if (list == nullptr) {
	return;
    }

    Tcl_Size objc;
    Tcl_Obj **objv;

    if (Tcl_ListObjGetElements(nullptr, list, &objc, &objv) != TCL_OK) {
	return;
    }
    for (Tcl_Size i = 0; i + 1 < objc; i += 2) {
	Tcl_Obj *rewritten;

	if (DiffOptsRegsub(nullptr, current, objv[i], objv[i + 1],
		&rewritten, opts) == TCL_OK) {
	    current.adopt(rewritten);
	}
    }
}

/*
 * The hash of a line's characters under the ignore options, up to the
 * first newline. A white space character dropped by -w leaves the state
 * alone, so digits on both sides of it make one run under -nodigit.
 */

static Uint
HashIgnoring(
    const char *string,
    Tcl_Size length,
    unsigned ignore)
{
    enum { ORDINARY, SPACE, DIGIT } state = SPACE;
    const char *p = string;
    const char *const end = string + length;
    Tcl_UniChar ch = 0;		/* Kept between calls: Tcl decodes a
				 * character beyond 16 bits in two. */
    Uint h = 0;

    while (p < end) {
	p += Tcl_UtfToUniChar(p, &ch);
	if (ch == '\n') {
	    break;
	}
	if (SdIsSpace(ch)) {
	    if (ignore & IGNORE_ALL_SPACE) {
		continue;
	    }
	    if (ignore & IGNORE_SPACE_CHANGE) {
		if (state == SPACE) {
		    continue;
		}
		state = SPACE;
		h = HashStep(h, ' ');
		continue;
	    }
	    state = SPACE;
	    h = HashStep(h, ch);
	} else if ((ignore & IGNORE_DIGIT) && SdIsDigit(ch)) {
	    if (state == DIGIT) {
		continue;
	    }
	    state = DIGIT;
	    h = HashStep(h, '0');
	} else {
	    state = ORDINARY;
	    h = HashStep(h, (ignore & IGNORE_CASE)
		    ? (Tcl_UniChar) SdToLower(ch) : ch);
	}
    }
    return h;
}

/*
 * The hash of a line's bytes, as HashStep over each byte in turn taken
 * unsigned. Four steps fold into h * 129^4 + (a * 129^3 + b * 129^2 +
 * c * 129 + d): arithmetic modulo 2^32 is a ring, so the value is the
 * same, while the chain of dependent multiplications is a quarter as
 * long.
 */

static Uint
HashBytes(
    const char *string,
    Tcl_Size length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(string);
    const unsigned char *const end = p + length;
    const Uint pow2 = 129u * 129u, pow3 = pow2 * 129u, pow4 = pow3 * 129u;
    Uint h = 0;

    while (end - p >= 4) {
	h = h * pow4 + (p[0] * pow3 + p[1] * pow2 + p[2] * 129u + p[3]);
	p += 4;
    }
    while (p < end) {
	h = HashStep(h, *p++);
    }
    return h;
}

/*
 *----------------------------------------------------------------------
 *
 * HashText --
 *
 *	Hashes the text of a line that needs no rewriting: the realhash over
 *	its bytes, the hash over its characters under the ignore options
 *	(the realhash itself when none is set).
 *
 *----------------------------------------------------------------------
 */

void
HashText(
    const char *string,
    Tcl_Size length,
    const DiffOpts *opts,
    Uint *hashPtr,
    Uint *realhashPtr)
{
    const Uint realhash = HashBytes(string, length);

    *realhashPtr = realhash;
    *hashPtr = (opts->ignore == 0)
	    ? realhash : HashIgnoring(string, length, opts->ignore);
}

/*
 *----------------------------------------------------------------------
 *
 * Hash --
 *
 *	Hashes one line after the rewrite list of its side: the realhash
 *	over the bytes of the rewritten text, the hash over its characters
 *	under the ignore options (the realhash itself when none is set).
 *
 * Side effects:
 *	Stores both values. The line is held for the call, so one that
 *	nobody else holds is freed; rewritten copies are freed.
 *
 *----------------------------------------------------------------------
 */

void
Hash(
    Tcl_Obj *line,
    const DiffOpts *opts,
    int side,
    Uint *hashPtr,
    Uint *realhashPtr)
{
    ObjRef current(line);

    ApplyRewriteList(current, side ? opts->regsubLeft : opts->regsubRight,
	    opts);

    Tcl_Size length;
    const char *const string = Tcl_GetStringFromObj(current, &length);
    HashText(string, length, opts, hashPtr, realhashPtr);
}

/*
 * What NextUnit gives once nothing of a line is left; no byte reads as it.
 */

enum { END_OF_LINE = 0x100 };

/*
 * The next unit of a line from *posPtr as the comparison under the ignore
 * options sees it, moving *posPtr past what it stands for: a byte, lowered
 * under -i; a run of digits, one "0" under -nodigit; a run of white space,
 * one blank under -b, or nothing where the options drop it (everywhere
 * under -w, at the start of the line under -b), in which case the unit is
 * what follows the run. END_OF_LINE when the rest of the line reduces to
 * nothing. Bytes are classified one at a time with the C library's
 * classes and compared as signed values.
 */

static int
NextUnit(
    const char *string,
    Tcl_Size length,
    Tcl_Size *posPtr,
    unsigned ignore)
{
    Tcl_Size pos = *posPtr;

    if (pos >= length) {
	return END_OF_LINE;
    }
    unsigned char c = (unsigned char) string[pos];
    if ((ignore & (IGNORE_ALL_SPACE | IGNORE_SPACE_CHANGE))
	    && std::isspace(c)) {
	Tcl_Size q = pos;

	while (q < length && std::isspace((unsigned char) string[q])) {
	    q++;
	}
	if ((ignore & IGNORE_ALL_SPACE) || pos == 0) {
	    if (q >= length) {
		*posPtr = q;
		return END_OF_LINE;
	    }
	    pos = q;
	    c = (unsigned char) string[q];
	} else {
	    pos = q - 1;
	    c = ' ';
	}
    }
    if ((ignore & IGNORE_DIGIT) && std::isdigit(c)) {
	while (pos + 1 < length
		&& std::isdigit((unsigned char) string[pos + 1])) {
	    pos++;
	}
	c = '0';
    }
    if ((ignore & IGNORE_CASE) && std::isupper(c)) {
	c = (unsigned char) std::tolower(c);
    }
    *posPtr = pos + 1;
    return (signed char) c;
}

/*
 * Compares two lines unit by unit under the ignore options. They are equal
 * only when both walks end together: what is left of one line once the
 * other is used up must reduce to nothing, so an empty line equals only a
 * line that the options reduce to nothing.
 */

static int
CompareIgnoring(
    const char *string1,
    Tcl_Size length1,
    const char *string2,
    Tcl_Size length2,
    unsigned ignore)
{
    Tcl_Size p1 = 0, p2 = 0;

    for (;;) {
	const int u1 = NextUnit(string1, length1, &p1, ignore);
	const int u2 = NextUnit(string2, length2, &p2, ignore);

	if (u1 == END_OF_LINE || u2 == END_OF_LINE) {
	    return (u1 == u2) ? 0 : (u1 == END_OF_LINE ? -1 : 1);
	}
	if (u1 != u2) {
	    return (u1 < u2) ? -1 : 1;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CompareText --
 *
 *	Compares the texts of a line of the first input and one of the
 *	second that need no rewriting: the whole text when nothing is
 *	ignored, else byte by byte under the ignore options.
 *
 * Results:
 *	0 when the lines count as equal; otherwise nonzero, negative when
 *	the first line's unit is the smaller.
 *
 *----------------------------------------------------------------------
 */

int
CompareText(
    const char *string1,
    Tcl_Size length1,
    const char *string2,
    Tcl_Size length2,
    const DiffOpts *opts)
{
    if (opts->ignore == 0) {
	if (length1 != length2) {
	    return 1;
	}

	/*
	 * Identical bytes are identical characters, which is nearly every
	 * pair the commands compare; only texts that differ need the
	 * character walk to say by how much.
	 */

	if (std::memcmp(string1, string2, (std::size_t) length1) == 0) {
	    return 0;
	}
	return Tcl_UtfNcmp(string1, string2,
		(unsigned long) Tcl_NumUtfChars(string1, length1));
    }
    return CompareIgnoring(string1, length1, string2, length2,
	    opts->ignore);
}

/*
 *----------------------------------------------------------------------
 *
 * CompareObjects --
 *
 *	Compares a line of the first input with one of the second after
 *	their rewrite lists: the whole text when nothing is ignored, else
 *	byte by byte under the ignore options. It is the check that lines
 *	with equal hashes really are equal.
 *
 * Results:
 *	0 when the lines count as equal; otherwise nonzero, negative when
 *	the first line's unit is the smaller.
 *
 * Side effects:
 *	Both lines are held for the call, so one that nobody else holds is
 *	freed; rewritten copies are freed.
 *
 *----------------------------------------------------------------------
 */

int
CompareObjects(
    Tcl_Obj *line1,
    Tcl_Obj *line2,
    const DiffOpts *opts)
{
    ObjRef current1(line1), current2(line2);

    ApplyRewriteList(current1, opts->regsubLeft, opts);
    ApplyRewriteList(current2, opts->regsubRight, opts);

    Tcl_Size length1, length2;
    const char *const string1 = Tcl_GetStringFromObj(current1, &length1);
    const char *const string2 = Tcl_GetStringFromObj(current2, &length2);

    return CompareText(string1, length1, string2, length2, opts);
}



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

static void
RadixSortByHash(
    VEntry *V,
    Uint n)
{
    SdBlock<VEntry> spare(n);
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
	Uint offset = 0;
	for (int b = 0; b < 256; b++) {
	    const Uint c = count[b];
	    count[b] = offset;
	    offset += c;
	}
	for (Uint k = 0; k < n; k++) {
	    to[count[(from[k].hash >> shift) & 0xFF]++] = from[k];
	}
	VEntry *swap = from;
	from = to;
	to = swap;
    }
    if (from != V) {
	std::memcpy(V, from, sizeof(VEntry) * n);
    }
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
 *----------------------------------------------------------------------
 */

void
SortVVector(VEntry *V, Uint n)
{
    VEntry *const first = V + 1;

    for (Uint k = 1; k < n; k++) {
	if (first[k].serial <= first[k - 1].serial) {
	    std::qsort(first, n, sizeof(VEntry), CompareV);
	    return;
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
	return;
    }
    RadixSortByHash(first, n);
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
    FillEVector(V, n, E);
    return E;
}

/*
 * BuildEVector into room of n + 1 entries that the caller provides.
 */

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
 *	The class lookup for a line of the first sequence.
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
     * V and E share their indices. The first entry of the class is the first entry whose hash is not
     * below hash; searching for it directly spares the walk back over a
     * large class (the empty lines of a long file) for every line.
     */

    std::uint64_t lo = 1, hi = std::uint64_t(n) + 1;
    while (lo < hi) {
	const std::uint64_t mid = (lo + hi) / 2;
	if (V[mid].hash < hash) {
	    lo = mid + 1;
	} else {
	    hi = mid;
	}
    }
    return (lo <= n && V[lo].hash == hash) ? Uint(lo) : 0;
}


/*
 *----------------------------------------------------------------------
 *
 * BuildClassIndex, LookupClass --
 *
 *	The class lookup of FindEClass through a hash table instead of a
 *	binary search: the table holds the E vector index of the first entry
 *	of every class, placed by a multiplicative hash of the class's hash
 *	and found again by linear probing. A command looks up every line of
 *	its first sequence, and a probe or two is much cheaper than the
 *	dozen or more steps of a binary search over a long file, each a
 *	likely cache miss. The answers are those of FindEClass.
 *
 *	The table has at least twice as many slots as there are classes, so
 *	a probe sequence always ends at an empty slot.
 *
 *----------------------------------------------------------------------
 */

static inline Uint
ClassSlot(
    const ClassIndex *index,
    Uint hash)
{
    /* Knuth's multiplicative hash: the top bits of the product. */
    return (Uint) ((hash * 2654435761u) >> index->shift);
}

void
BuildClassIndex(ClassIndex *index, const EEntry *E, Uint n)
{
    Uint classes = 0;
    for (Uint k = 1; k <= n; k++) {
	classes += (Uint) (E[k - 1].last != 0);
    }

    int bits = 1;
    while (bits < 31 && (std::uint64_t(1) << bits) < 2 * std::uint64_t(classes)) {
	bits++;
    }
    const std::size_t size = std::size_t(1) << bits;
    index->slots.reset(SdAllocArray<Uint>(size));
    std::memset(index->slots.get(), 0, size * sizeof(Uint));
    index->mask = (Uint) (size - 1);
    index->shift = 32 - bits;

    for (Uint k = 1; k <= n; k++) {
	if (E[k - 1].last == 0) {
	    continue;
	}
	Uint slot = ClassSlot(index, E[k].hash);
	while (index->slots[slot] != 0) {
	    slot = (slot + 1) & index->mask;
	}
	index->slots[slot] = k;
    }
}

Uint
LookupClass(const ClassIndex *index, const EEntry *E, Uint hash)
{
    Uint slot = ClassSlot(index, hash);
    for (;;) {
	const Uint k = index->slots[slot];
	if (k == 0 || E[k].hash == hash) {
	    return k;
	}
	slot = (slot + 1) & index->mask;
    }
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
	if (!blocks->inArena) {
	    SdFree(blocks);
	}
	blocks = next;
    }
    K = nullptr;
    slotLine2 = nullptr;
    slotHead = nullptr;
    slotOfLine2 = nullptr;
    arena.reset();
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

static CandidateBlock *
AddCandidateBlock(LcsSearch *search)
{
    CandidateBlock *block = static_cast<CandidateBlock *>(SdAlloc(
	    sizeof(CandidateBlock) + CANDIDATE_BLOCK_SIZE * sizeof(Candidate)));
    block->used = 0;
    block->capacity = CANDIDATE_BLOCK_SIZE;
    block->inArena = false;
    block->next = search->blocks;
    block->candidates = reinterpret_cast<Candidate *>(block + 1);
    search->blocks = block;
    return block;
}

static inline Candidate *
NewCandidate(LcsSearch *search, Uint line1, Uint line2, Uint realhash,
	Candidate *prev, Candidate *peer)
{
    CandidateBlock *block = search->blocks;
    if (block == nullptr || block->used >= block->capacity) {
	block = AddCandidateBlock(search);
    }
    Candidate *c = &block->candidates[block->used++];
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

static Uint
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
 * end a chain of length s + 1.
 */

static void
AddBetween(LcsSearch *search, PendingLine *line, Uint s, Uint j,
	Uint realhash)
{
    Candidate **K = search->K;

    if (line->r == s + 1) {
	/*
	 * An earlier entry of this line already made the pending candidate
	 * for this slot: the new one is its alternative, with the same
	 * predecessor, behind the alternatives of this same line.
	 */

	Candidate *c = line->c;
	Candidate *q = line->tail;
	q->peer = NewCandidate(search, line->i, j, realhash, c->prev, q->peer);
	line->tail = q->peer;
	return;
    }

    /*
     * The candidate displaced from slot s + 1 stays reachable as the new
     * one's first peer; at the top there is nothing to displace and the
     * fence moves up.
     */

    Candidate *peer = K[s + 1];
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
}

/*
 *----------------------------------------------------------------------
 *
 * StartCandidateSearch --
 *
 *	Readies search, which must be empty, for a pass over a first
 *	sequence of m lines against a second of n: the K vector holds the
 *	origin (0, 0) in slot 0 and the fence (m + 1, n + 1) above it.
 *	The arrays of the search take one arena; when pairs bounds the
 *	candidates to fewer than a block, the first block lies in the arena
 *	too, sized to them.
 *
 *----------------------------------------------------------------------
 */

static inline std::uint64_t
RoundUp(std::uint64_t bytes, std::uint64_t alignment)
{
    return (bytes + alignment - 1) / alignment * alignment;
}

void
StartCandidateSearch(Uint m, Uint n, LcsSearch *search, std::uint64_t pairs)
{
    const std::uint64_t slots = std::uint64_t(m < n ? m : n) + 2;
    const std::uint64_t lines2 = std::uint64_t(n) + 2;

    /*
     * Every class entry visited makes at most one candidate; the origin
     * and the fence are two more.
     */
    const bool sized = pairs <= std::uint64_t(CANDIDATE_BLOCK_SIZE) - 2;
    const std::uint64_t firstCapacity = sized ? pairs + 2 : 0;

    const std::uint64_t atHead = slots * sizeof(Candidate *);
    const std::uint64_t atLine2 = atHead + slots * sizeof(SlotHead);
    const std::uint64_t atOfLine2 = atLine2 + slots * sizeof(Uint);
    const std::uint64_t atBlock = RoundUp(atOfLine2 + lines2 * sizeof(Uint),
	    alignof(CandidateBlock));
    const std::uint64_t total = atBlock + (sized ? sizeof(CandidateBlock)
	    + firstCapacity * sizeof(Candidate) : 0);

    unsigned char *base = search->inlineArena;
    if (total > sizeof(search->inlineArena)) {
	if (total > SIZE_MAX) {
	    Tcl_Panic("SeqDelta: allocation of %llu bytes overflows",
		    (unsigned long long) total);
	}
	search->arena.reset(SdAllocArray<unsigned char>(std::size_t(total)));
	base = search->arena.get();
    }
    search->K = reinterpret_cast<Candidate **>(base);
    search->slotHead = reinterpret_cast<SlotHead *>(base + atHead);
    search->slotLine2 = reinterpret_cast<Uint *>(base + atLine2);
    search->slotOfLine2 = reinterpret_cast<Uint *>(base + atOfLine2);
    std::memset(search->slotOfLine2, 0xff, std::size_t(lines2) * sizeof(Uint));
    static_assert(NO_SLOT == UINT32_MAX, "NO_SLOT is all bits set");
    if (sized) {
	CandidateBlock *block = reinterpret_cast<CandidateBlock *>(
		base + atBlock);
	block->used = 0;
	block->capacity = int(firstCapacity);
	block->inArena = true;
	block->next = search->blocks;
	block->candidates = reinterpret_cast<Candidate *>(block + 1);
	search->blocks = block;
    }
    search->k = 0;
    search->slotLine2[0] = 0;
    search->slotLine2[1] = n + 1;
    SetSlot(search, 0, NewCandidate(search, 0, 0, 0, nullptr, nullptr));
    SetSlot(search, 1, NewCandidate(search, m + 1, n + 1, 0, nullptr,
	    nullptr));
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
 * Side effects:
 *	Updates the K vector and k of search.
 *
 *----------------------------------------------------------------------
 */

static void
SearchLines(LcsSearch *search, Uint m, Uint first, Uint last,
	const PEntry *P, const EEntry *E, const DiffOpts *opts)
{
    const bool aligned = opts->alignLength != 0;
    const Uint *const line2 = search->slotLine2;

    for (Uint i = first; i <= last; i++) {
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
	PendingLine line = {i, P[i].realhash, search->K[0], 0, 0, 0,
	    search->K[0]};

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
		AddBetween(search, &line, s, j, E[e].realhash);
	    }
	}
	PlacePending(search, &line);
    }
}

void
SearchLine(LcsSearch *search, Uint m, Uint i, const PEntry *P,
	const EEntry *E, const DiffOpts *opts)
{
    SearchLines(search, m, i, i, P, E, opts);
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
	const DiffOpts *opts, LcsSearch *search, std::uint64_t pairs)
{
    StartCandidateSearch(m, n, search, pairs);
    SearchLines(search, m, 1, m, P, E, opts);
    search->K[0]->score = 1;
}

/* ---- Candidate scoring and the J vector --------------------------- */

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
 *	choice is then made among scores as they stand.
 *
 *	ScoreCandidatesWithin also counts the options it looks at and gives
 *	up once they exceed stepBound: on long runs of equal lines every
 *	candidate has hundreds of options, and the walk's cost grows with
 *	the cube of the run.
 *
 * Results:
 *	SCORING_DONE, SCORING_STOPPED when the walk stopped early, or
 *	SCORING_OVER_BUDGET when it gave up (the scores are then of no use).
 *	ScoreCandidates: false when the walk stopped early, true otherwise.
 *
 * Side effects:
 *	Sets score and prev of the candidates. An early stop is not an
 *	error and says nothing: the choice among the scores as they stand
 *	still gives a valid chain.
 *
 *----------------------------------------------------------------------
 */

bool
ScoreCandidates(const LcsSearch *search, const PEntry *P)
{
    return ScoreCandidatesWithin(search, P, UINT64_MAX) == SCORING_DONE;
}

ScoringOutcome
ScoreCandidatesWithin(const LcsSearch *search, const PEntry *P,
	std::uint64_t stepBound)
{
    const Uint k = search->k;
    if (k == 0) {
	return SCORING_DONE;
    }
    std::uint64_t steps = 0;
    const std::size_t limit = 2 * std::size_t(k);
    std::size_t capacity = 3 * std::size_t(k);
    std::size_t depth = 0;

    /*
     * The stack of a short chain lives in the frame; a longer one, or one
     * that outgrows the frame's, is allocated.
     */

    Candidate *inlineStack[SCORING_INLINE_STACK];
    SdBlock<Candidate *> heapStack;
    Candidate **stack = inlineStack;
    if (capacity > SCORING_INLINE_STACK) {
	heapStack.reset(SdAllocArray<Candidate *>(capacity));
	stack = heapStack.get();
    } else {
	capacity = SCORING_INLINE_STACK;
    }

    auto push = [&](Candidate *c) {
	if (depth == capacity) {
	    capacity *= 2;
	    if (stack == inlineStack) {
		heapStack.reset(SdAllocArray<Candidate *>(capacity));
		std::memcpy(heapStack.get(), inlineStack,
			depth * sizeof(Candidate *));
	    } else {
		heapStack.resize(capacity);
	    }
	    stack = heapStack.get();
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
	    steps++;
	    if (q->score == 0) {
		push(q);
		pushed = true;
	    }
	});
	if (steps > stepBound) {
	    return SCORING_OVER_BUDGET;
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
 * The first of the E vector entries 1 to count, whose serials ascend,
 * with a serial of at least low; count + 1 when there is none.
 */

static Uint
FirstSerialAtOrAbove(const EEntry *E, Uint count, std::uint64_t low)
{
    std::uint64_t first = 1, end = std::uint64_t(count) + 1;
    while (first < end) {
	const std::uint64_t mid = first + (end - first) / 2;
	if (E[mid].serial < low) {
	    first = mid + 1;
	} else {
	    end = mid;
	}
    }
    return Uint(first);
}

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
    const Uint empties = (n > 0 && E[1].hash == 0) ? Uint(E[1].count) : 0;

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
	     * its first class, in ascending order: those of the gap are
	     * found by a binary search, not by a walk over all of them for
	     * every gap.
	     */

	    for (Uint e = FirstSerialAtOrAbove(E, empties, low);
		    e <= empties && E[e].serial <= high; e++) {
		AddToLineList(L2, E[e].serial);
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

/* ---- The longest common subsequence, whole or split ---------------- */

/*
 *----------------------------------------------------------------------
 *
 * CountMatchingPairs --
 *
 *	The number of class entries that the candidate search would visit:
 *	for every line of the first sequence that it does not skip, the size
 *	of the line's class in the second sequence. Every visit can make one
 *	candidate, so this bounds the candidates of a search, and with them
 *	its memory and most of its time.
 *
 *----------------------------------------------------------------------
 */

std::uint64_t
CountMatchingPairs(Uint m, const PEntry *P, const EEntry *E,
	const DiffOpts *opts)
{
    std::uint64_t pairs = 0;
    for (Uint i = 1; i <= m; i++) {
	if (P[i].eclass != 0 && !(opts->noempty && P[i].hash == 0)) {
	    pairs += Uint(E[P[i].eclass].count);
	}
    }
    return pairs;
}

/*
 * The search, the scoring and the J vector of the chosen chain, without
 * the empty-line pass: the engine for a problem, or a piece of one, small
 * enough to be searched whole. Null when the scoring would take more than
 * stepBound steps; the problem must then be split.
 */

static Uint *
FindBestChain(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts, std::uint64_t stepBound,
	std::uint64_t pairs = PAIRS_UNKNOWN)
{
    LcsSearch search;
    SearchCandidates(m, n, P, E, opts, &search, pairs);
    if (ScoreCandidatesWithin(&search, P, stepBound) == SCORING_OVER_BUDGET) {
	return nullptr;
    }
    return BuildJVector(ChooseBestCandidate(&search, m, n, P), m);
}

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
    SdBlock<PEntry> line2;	/* hash and realhash of each line of the
				 * second sequence, by line number (eclass
				 * unused). */
    const DiffOpts *opts;
    std::uint64_t bound;	/* Largest piece searched whole. */
    std::uint64_t stepBound;	/* Most scoring steps of such a search. */
    Uint *J;			/* The J vector being filled. */
};

/*
 * Whether line i of the first sequence may be paired with line j of the
 * second outside the search: equal hashes, a line that the search would
 * not skip, and a pair that the align pairs allow.
 */

static bool
MayPair(const SplitContext *ctx, Uint i, Uint j)
{
    const Uint hash = ctx->P[i].hash;
    return hash == ctx->line2[j].hash
	    && !(ctx->opts->noempty && hash == 0)
	    && (ctx->opts->alignLength == 0 || AlignAllows(ctx->opts, i, j));
}

/*
 * Pairs the equal lines at the start and at the end of a piece and moves
 * its bounds past them.
 */

static void
PairCommonEnds(SplitContext *ctx, Piece *piece)
{
    while (piece->Lines1() > 0 && piece->Lines2() > 0
	    && MayPair(ctx, piece->lo1 + 1, piece->lo2 + 1)) {
	piece->lo1++;
	piece->lo2++;
	ctx->J[piece->lo1] = piece->lo2;
    }
    while (piece->Lines1() > 0 && piece->Lines2() > 0
	    && MayPair(ctx, piece->hi1 - 1, piece->hi2 - 1)) {
	piece->hi1--;
	piece->hi2--;
	ctx->J[piece->hi1] = piece->hi2;
    }
}

/*
 * The vectors of a piece as a command would build them for the two
 * stretches alone, lines counted from 1 in each, and the options with
 * the align pairs made relative to the piece.
 */

struct PieceProblem {
    Uint m = 0, n = 0;
    SdBlock<PEntry> P;
    SdBlock<EEntry> E;
    DiffOpts opts;
    SdBlock<int> align;
};

/*
 * Builds the classes of a piece with the routines that the commands use:
 * the V vector of its second stretch, sorted, the E vector, and the class
 * lookup for each line of its first stretch. Suits a piece that is small
 * beside the whole problem.
 */

static void
ClassifyPieceBySorting(const SplitContext *ctx, const Piece &piece,
	PieceProblem *problem)
{
    const Uint m = problem->m, n = problem->n;
    SdBlock<VEntry> V(std::size_t(n) + 1);
    for (Uint k = 1; k <= n; k++) {
	const PEntry &line = ctx->line2[piece.lo2 + k];
	V[k] = VEntry{k, line.hash, line.realhash};
    }
    /* The order of CompareV is total, so any sort gives its result. */
    std::sort(V.get() + 1, V.get() + 1 + n,
	    [](const VEntry &a, const VEntry &b) {
		return CompareV(&a, &b) < 0;
	    });
    problem->E.reset(BuildEVector(V.get(), n));

    problem->P.reset(SdAllocArray<PEntry>(std::size_t(m) + 1));
    for (Uint i = 1; i <= m; i++) {
	const PEntry &line = ctx->P[piece.lo1 + i];
	problem->P[i] = PEntry{FindEClass(V.get(), n, problem->E.get(),
		line.hash), line.hash, line.realhash};
    }
}

/*
 * Builds the same vectors for a piece that holds a large part of the
 * problem: the entries of the whole E vector that fall in the piece's
 * second stretch are already in the order of the piece's sorted V vector,
 * and a class of the whole problem maps to the piece's class of the same
 * hash, so neither a sort nor a search is needed.
 */

static void
ClassifyPieceByFiltering(const SplitContext *ctx, const Piece &piece,
	PieceProblem *problem)
{
    const Uint m = problem->m, n = problem->n;
    const EEntry *E = ctx->E;
    SdBlock<VEntry> V(std::size_t(n) + 1);
    SdBlock<Uint> pieceClass(std::size_t(ctx->n) + 1);	/* By the first
				 * entry of a class of the whole problem:
				 * the first entry of the piece's class. */
    Uint kept = 0, classStart = 1;

    for (Uint e = 1; e <= ctx->n; e++) {
	if (E[e - 1].last) {
	    classStart = e;
	    pieceClass[e] = 0;
	}
	if (E[e].serial > piece.lo2 && E[e].serial < piece.hi2) {
	    V[++kept] = VEntry{E[e].serial - piece.lo2, E[e].hash,
		    E[e].realhash};
	    if (pieceClass[classStart] == 0) {
		pieceClass[classStart] = kept;
	    }
	}
    }
    problem->E.reset(BuildEVector(V.get(), n));

    problem->P.reset(SdAllocArray<PEntry>(std::size_t(m) + 1));
    for (Uint i = 1; i <= m; i++) {
	const PEntry &line = ctx->P[piece.lo1 + i];
	problem->P[i] = PEntry{line.eclass != 0 ? pieceClass[line.eclass] : 0,
		line.hash, line.realhash};
    }
}

enum { FILTER_SHARE = 16 };	/* A piece with more than 1/16 of the second
				 * sequence is classified by filtering. */

static void
ClassifyPiece(const SplitContext *ctx, const Piece &piece,
	PieceProblem *problem)
{
    problem->m = piece.Lines1();
    problem->n = piece.Lines2();
    if (std::uint64_t(problem->n) * FILTER_SHARE > ctx->n) {
	ClassifyPieceByFiltering(ctx, piece, problem);
    } else {
	ClassifyPieceBySorting(ctx, piece, problem);
    }
}

/*
 * Makes the align pairs relative to a piece. A pair (f, g) becomes
 * (f - lo1, g - lo2), a coordinate at or below the piece's bound becoming
 * 0: the pair then tests every line of the piece as it tested it before.
 * Pairs that lie wholly before the piece let every line pass and are left
 * out, and so is everything from the first pair that lies wholly after
 * it, which allows every line of the piece.
 */

static void
RebaseAlignPairs(const DiffOpts *opts, const Piece &piece,
	PieceProblem *problem)
{
    problem->opts = *opts;
    problem->opts.regsubLeft = nullptr;
    problem->opts.regsubRight = nullptr;
    problem->opts.alignLength = 0;
    problem->opts.align = problem->opts.alignInline;
    if (opts->alignLength == 0) {
	return;
    }

    problem->align.reset(SdAllocArray<int>(std::size_t(opts->alignLength)));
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
}

/*
 * Runs the engine on a piece and copies its matches into the J vector.
 */

static bool
SearchPieceWhole(SplitContext *ctx, const Piece &piece,
	const PieceProblem &problem)
{
    SdBlock<Uint> pieceJ(FindBestChain(problem.m, problem.n, problem.P.get(),
	    problem.E.get(), &problem.opts, ctx->stepBound));
    if (!pieceJ) {
	return false;
    }
    for (Uint i = 1; i <= problem.m; i++) {
	if (pieceJ[i] != 0) {
	    ctx->J[piece.lo1 + i] = piece.lo2 + pieceJ[i];
	}
    }
    return true;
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
 *	The number of anchors, stored in *anchors in ascending line1, in the
 *	numbering of the whole sequences. 0 when the piece has none.
 *
 *----------------------------------------------------------------------
 */

static Uint
CollectAnchors(const SplitContext *ctx, const Piece &piece,
	const PieceProblem &problem, SdBlock<Anchor> *anchors)
{
    const Uint m = problem.m, n = problem.n;
    const PEntry *P = problem.P.get();
    const EEntry *E = problem.E.get();
    auto searched = [&](Uint i) {
	return P[i].eclass != 0 && !(problem.opts.noempty && P[i].hash == 0);
    };

    /* Occurrences on the first side, by class. */
    SdBlock<Uint> count1(std::size_t(n) + 1);
    std::memset(count1.get(), 0, (std::size_t(n) + 1) * sizeof(Uint));
    for (Uint i = 1; i <= m; i++) {
	if (searched(i)) {
	    count1[P[i].eclass]++;
	}
    }

    Uint rarest = 0;
    for (Uint i = 1; i <= m; i++) {
	const Uint c = searched(i) ? count1[P[i].eclass] : 0;
	if (c != 0 && c == Uint(E[P[i].eclass].count)
		&& c <= ANCHOR_MAX_OCCURRENCES && (rarest == 0 || c < rarest)) {
	    rarest = c;
	}
    }
    if (rarest == 0) {
	return 0;
    }

    /* The t-th copy on the first side goes with the t-th on the second. */
    SdBlock<Uint> taken(std::size_t(n) + 1);
    std::memset(taken.get(), 0, (std::size_t(n) + 1) * sizeof(Uint));
    anchors->reset(SdAllocArray<Anchor>(std::size_t(m) + 1));
    Uint found = 0;
    for (Uint i = 1; i <= m; i++) {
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
    return found;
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
 *	The length of the chain, which is stored in *chain.
 *
 *----------------------------------------------------------------------
 */

static Uint
KeepLongestChain(const Anchor *anchors, Uint count, SdBlock<Anchor> *chain)
{
    if (count == 0) {
	return 0;
    }
    SdBlock<Uint> tails(count);	/* tails[l]: the anchor ending the chain
				 * of length l + 1 with the lowest line2. */
    SdBlock<Uint> below(count);	/* The anchor before each in its chain. */
    Uint length = 0;

    for (Uint t = 0; t < count; t++) {
	Uint low = 0, high = length;
	while (low < high) {
	    const Uint mid = low + (high - low) / 2;
	    if (anchors[tails[mid]].line2 < anchors[t].line2) {
		low = mid + 1;
	    } else {
		high = mid;
	    }
	}
	below[t] = low > 0 ? tails[low - 1] : t;	/* Not read. */
	tails[low] = t;
	if (low == length) {
	    length++;
	}
    }

    chain->reset(SdAllocArray<Anchor>(length));
    Uint t = tails[length - 1];
    for (Uint l = length; l-- > 0; t = below[t]) {
	(*chain)[l] = anchors[t];
    }
    return length;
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
 * Side effects:
 *	Sets the J entries of the piece's first-sequence lines.
 *
 *----------------------------------------------------------------------
 */

static void
MatchGreedily(SplitContext *ctx, const Piece &piece)
{
    Uint i = piece.lo1 + 1, j = piece.lo2 + 1;
    while (i < piece.hi1 && j < piece.hi2) {
	if (MayPair(ctx, i, j)) {
	    ctx->J[i++] = j++;
	    continue;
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

static void	MatchPiece(SplitContext *ctx, Piece piece, unsigned depth,
		    bool searchWhole = true);

/*
 * Cuts a piece at the align pairs and matches each part on its own: the
 * lines before f against the lines before g, line f against line g, the
 * lines after f against the lines after g. A pair before the piece keeps
 * the lines up to g out of its second side, and the first pair after it
 * the lines from g on. The parts are cut by no pair.
 */

static void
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
	MatchPiece(ctx, Piece{piece.lo1, f, piece.lo2,
		Clamp(g, piece.lo2 + 1, piece.hi2)}, depth + 1);
	if (g > piece.lo2 && g < piece.hi2 && MayPair(ctx, f, g)) {
	    ctx->J[f] = g;
	}
	piece.lo1 = f;
	piece.lo2 = Clamp(g, piece.lo2, piece.hi2 - 1);
    }
    MatchPiece(ctx, piece, depth + 1);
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

static void
MatchPiece(SplitContext *ctx, Piece piece, unsigned depth, bool searchWhole)
{
    PairCommonEnds(ctx, &piece);
    if (piece.Lines1() == 0 || piece.Lines2() == 0) {
	return;
    }

    /* The piece's vectors are freed before its parts are matched. */
    SdBlock<Anchor> chain;
    Uint length = 0;
    bool cut = false;
    {
	PieceProblem problem;
	ClassifyPiece(ctx, piece, &problem);
	RebaseAlignPairs(ctx->opts, piece, &problem);
	const std::uint64_t pairs = CountMatchingPairs(problem.m,
		problem.P.get(), problem.E.get(), &problem.opts);
	if (pairs == 0) {
	    return;
	}
	if (searchWhole && pairs <= ctx->bound
		&& SearchPieceWhole(ctx, piece, problem)) {
	    return;
	}
	if (depth < MAX_SPLIT_DEPTH) {
	    SdBlock<Anchor> anchors;
	    const Uint found = CollectAnchors(ctx, piece, problem, &anchors);
	    length = KeepLongestChain(anchors.get(), found, &chain);
	}
	cut = length == 0 && AlignPairsCut(ctx->opts, piece);
    }
    if (cut) {
	MatchAlignedParts(ctx, piece, depth);
	return;
    }
    if (length == 0) {
	MatchGreedily(ctx, piece);
	return;
    }

    Piece gap = {piece.lo1, 0, piece.lo2, 0};
    for (Uint t = 0; t <= length; t++) {
	const bool end = (t == length);
	gap.hi1 = end ? piece.hi1 : chain[t].line1;
	gap.hi2 = end ? piece.hi2 : chain[t].line2;
	if (!end) {
	    ctx->J[gap.hi1] = gap.hi2;
	}
	MatchPiece(ctx, gap, depth + 1);
	gap.lo1 = gap.hi1;
	gap.lo2 = gap.hi2;
    }
}

/*
 * The J vector of a problem too large to search whole, without the
 * empty-line pass.
 */

static Uint *
MatchBySplitting(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts, std::uint64_t bound, std::uint64_t stepBound,
	bool searchWhole)
{
    SplitContext ctx;
    ctx.P = P;
    ctx.E = E;
    ctx.n = n;
    ctx.opts = opts;
    ctx.bound = bound;
    ctx.stepBound = stepBound;
    ctx.line2.reset(SdAllocArray<PEntry>(std::size_t(n) + 1));
    for (Uint e = 1; e <= n; e++) {
	ctx.line2[E[e].serial] = PEntry{0, E[e].hash, E[e].realhash};
    }

    SdBlock<Uint> J(std::size_t(m) + 1);
    std::memset(J.get(), 0, (std::size_t(m) + 1) * sizeof(Uint));
    ctx.J = J.get();
    MatchPiece(&ctx, Piece{0, m + 1, 0, n + 1}, 0, searchWhole);
    return J.release();
}

/*
 *----------------------------------------------------------------------
 *
 * LcsCoreBounded --
 *
 *	LcsCore with the bounds on the class entries that one search may
 *	visit and on the steps of its scoring given by the caller; LcsCore
 *	passes MATCHING_PAIR_BOUND and SCORING_STEP_BOUND. Within the
 *	bounds the whole problem is searched, scored and chosen from as one;
 *	beyond them the problem is split into pieces (see MatchPiece), each
 *	piece within the bounds searched the same way.
 *	Either way the empty-line pass then runs over the whole J vector.
 *
 * Results:
 *	The J vector, m + 1 entries from SdAlloc that the caller frees:
 *	entry i is the line of the second sequence matched with line i of
 *	the first, or 0; the non-zero entries strictly increase and pair
 *	lines of equal hash.
 *
 *----------------------------------------------------------------------
 */

Uint *
LcsCoreBounded(Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts, std::uint64_t bound, std::uint64_t stepBound)
{
    Uint *J = nullptr;
    const std::uint64_t pairs = CountMatchingPairs(m, P, E, opts);
    const bool searchWhole = pairs <= bound;
    if (searchWhole) {
	J = FindBestChain(m, n, P, E, opts, stepBound, pairs);
    }
    if (J == nullptr) {
	J = MatchBySplitting(m, n, P, E, opts, bound, stepBound,
		!searchWhole);
    }
    if (opts->noempty) {
	RematchEmptyLines(J, m, n, P, E);
    }
    return J;
}

/*
 *----------------------------------------------------------------------
 *
 * LcsCore --
 *
 *	Finds a longest common subsequence of the two hashed sequences and,
 *	among the equally long ones, the one whose matches lie closest
 *	together and are most often identical in text. A problem whose
 *	search would visit more than MATCHING_PAIR_BOUND class entries is
 *	split instead (LcsCoreBounded), which keeps its memory bounded at
 *	the price of a common subsequence that may fall short of the
 *	longest.
 *
 * Results:
 *	The J vector, as LcsCoreBounded.
 *
 *----------------------------------------------------------------------
 */

Uint *
LcsCore(Tcl_Interp *, Uint m, Uint n, const PEntry *P, const EEntry *E,
	const DiffOpts *opts)
{
    return LcsCoreBounded(m, n, P, E, opts, MATCHING_PAIR_BOUND,
	    SCORING_STEP_BOUND);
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

