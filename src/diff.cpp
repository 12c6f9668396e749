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
 * The lists are a handful of pairs, so adjacent exchanges are enough.
 */

static void
SortAlignPairs(
    int *align,
    int length)
{
    int exchanged;

    do {
	exchanged = 0;
	for (int i = 0; i + 3 < length; i += 2) {
	    if (align[i] > align[i + 2]
		    || (align[i] == align[i + 2]
		    && align[i + 1] > align[i + 3])) {
		const int line1 = align[i];
		const int line2 = align[i + 1];

		align[i] = align[i + 2];
		align[i + 1] = align[i + 3];
		align[i + 2] = line1;
		align[i + 3] = line2;
		exchanged = 1;
	    }
	}
    } while (exchanged);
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
	if (Tcl_UniCharIsSpace(ch)) {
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
	} else if ((ignore & IGNORE_DIGIT) && Tcl_UniCharIsDigit(ch)) {
	    if (state == DIGIT) {
		continue;
	    }
	    state = DIGIT;
	    h = HashStep(h, '0');
	} else {
	    state = ORDINARY;
	    h = HashStep(h, (ignore & IGNORE_CASE)
		    ? (Tcl_UniChar) Tcl_UniCharToLower(ch) : ch);
	}
    }
    return h;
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
    Uint realhash = 0;

    for (Tcl_Size i = 0; i < length; i++) {
	realhash = HashStep(realhash, (unsigned char) string[i]);
    }
    *realhashPtr = realhash;
    *hashPtr = (opts->ignore == 0)
	    ? realhash : HashIgnoring(string, length, opts->ignore);
}

/*
 * Reads the byte of a line at *posPtr as the comparison under the ignore
 * options sees it, moving *posPtr over what it stands for: a run of
 * white space (dropped by -w and at the start of a line by -b, one blank
 * otherwise under -b) or a run of digits (one "0" under -nodigit). At the
 * end of the line the byte is the terminating zero.
 */

static signed char
NormalisedByte(
    const char *string,
    Tcl_Size length,
    Tcl_Size *posPtr,
    unsigned ignore)
{
    Tcl_Size pos = *posPtr;
    signed char c = (signed char) string[pos];

    if ((ignore & (IGNORE_ALL_SPACE | IGNORE_SPACE_CHANGE))
	    && std::isspace((unsigned char) c)) {
	Tcl_Size q = pos;

	while (q < length && std::isspace((unsigned char) string[q])) {
	    q++;
	}
	if ((ignore & IGNORE_ALL_SPACE) || pos == 0) {
	    pos = q;
	    c = (signed char) string[q];
	} else {
	    pos = q - 1;
	    c = ' ';
	}
    }
    if ((ignore & IGNORE_DIGIT) && std::isdigit((unsigned char) c)) {
	while (pos + 1 < length
		&& std::isdigit((unsigned char) string[pos + 1])) {
	    pos++;
	}
	c = '0';
    }
    if ((ignore & IGNORE_CASE) && std::isupper((unsigned char) c)) {
	c = (signed char) std::tolower((unsigned char) c);
    }
    *posPtr = pos;
    return c;
}

/*
 * Compares two lines byte by byte under the ignore options. The walk
 * stops as soon as either line is used up; only a white space or digit
 * run that carries one line to its end while the other goes on makes
 * them differ there.
 */

static int
CompareIgnoring(
    const char *string1,
    Tcl_Size length1,
    const char *string2,
    Tcl_Size length2,
    unsigned ignore)
{
    if (length1 == 0 || length2 == 0) {
	return 0;
    }

    Tcl_Size p1 = 0, p2 = 0;

    while (p1 < length1 && p2 < length2) {
	const signed char c1 = NormalisedByte(string1, length1, &p1, ignore);
	const signed char c2 = NormalisedByte(string2, length2, &p2, ignore);

	if (p1 >= length1) {
	    if (p2 < length2) {
		return -1;
	    }
	} else if (p2 >= length2) {
	    return 1;
	}
	if (c1 < c2) {
	    return -1;
	}
	if (c1 > c2) {
	    return 1;
	}
	p1++;
	p2++;
    }
    return 0;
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

    if (opts->ignore == 0) {
	if (length1 != length2) {
	    return 1;
	}
	return Tcl_UtfNcmp(string1, string2,
		(unsigned long) Tcl_NumUtfChars(string1, length1));
    }
    return CompareIgnoring(string1, length1, string2, length2,
	    opts->ignore);
}



/* ---- Equivalence classes ------------------------------------------ */



/* ---- Candidate search --------------------------------------------- */



/* ---- Candidate scoring and the J vector --------------------------- */



/* ---- Empty-line re-matching --------------------------------------- */



/* ---- Chunk list --------------------------------------------------- */

