/*
 * rewrite.cpp --
 *
 *	Lines as Tcl objects: the rewrite lists of diffFiles, applied to a
 *	line before it is hashed or compared, and the hashing and comparison
 *	of such lines, which hand the rewritten text to the engine.
 */

#include "seqdeltaInt.h"

#include <algorithm>
#include <cstring>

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
 * Does the pattern of P characters match the line at "at"? Without regard
 * to case, characters match when their lower cases are equal, as Tcl's
 * -nocase string comparisons have them.
 */

static int
LiteralMatchAt(
    const Tcl_UniChar *at,
    const Tcl_UniChar *pattern,
    Tcl_Size P,
    int nocase)
{
    if (!nocase) {
	return std::equal(pattern, pattern + P, at);
    }
    for (Tcl_Size k = 0; k < P; k++) {
	if (at[k] != pattern[k]
		&& ToLowerChar(tclCharRules, std::uint32_t(at[k]))
		!= ToLowerChar(tclCharRules, std::uint32_t(pattern[k]))) {
	    return 0;
	}
    }
    return 1;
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

/*
 *----------------------------------------------------------------------
 *
 * ApplyRewriteList --
 *
 *	Runs the current line through a rewrite list, pair by pair. A pair
 *	that fails (a pattern that does not compile) is passed over, so a
 *	broken rewrite never makes lines differ; no interpreter is involved.
 *
 *----------------------------------------------------------------------
 */

void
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
 *----------------------------------------------------------------------
 *
 * Hash --
 *
 *	Hashes one line after the rewrite list of its side (side nonzero:
 *	the first input): the hashes of HashText over the rewritten text.
 *
 * Side effects:
 *	The line is held for the call, so one that nobody else holds is
 *	freed; rewritten copies are freed.
 *
 *----------------------------------------------------------------------
 */

void
Hash(
    Tcl_Obj *line,
    const CallOptions *opts,
    int side,
    LineHashes *hashes)
{
    ObjRef current(line);

    ApplyRewriteList(current, side ? opts->regsubLeft : opts->regsubRight,
	    &opts->engine);

    Tcl_Size length;
    const char *const string = Tcl_GetStringFromObj(current, &length);
    HashText(string, std::size_t(length), opts->engine.ignore, tclCharRules,
	    hashes);
}

/*
 *----------------------------------------------------------------------
 *
 * CompareObjects --
 *
 *	Compares a line of the first input with one of the second after
 *	their rewrite lists, as CompareText does: the check that lines of
 *	one class really are equal.
 *
 * Results:
 *	0 when the lines count as equal; otherwise nonzero.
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
    const CallOptions *opts)
{
    ObjRef current1(line1), current2(line2);

    ApplyRewriteList(current1, opts->regsubLeft, &opts->engine);
    ApplyRewriteList(current2, opts->regsubRight, &opts->engine);

    Tcl_Size length1, length2;
    const char *const string1 = Tcl_GetStringFromObj(current1, &length1);
    const char *const string2 = Tcl_GetStringFromObj(current2, &length2);

    return CompareText(string1, std::size_t(length1), string2,
	    std::size_t(length2), opts->engine.ignore);
}
