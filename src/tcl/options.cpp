/*
 * options.cpp --
 *
 *	The options of the four commands: one table per command, one option
 *	loop for all of them, and the parsers of the values of -range,
 *	-align and the rewrite options.
 */

#include "seqdeltaInt.h"

#include <climits>

const DiffOptionSpec diffFilesOptions[] = {
    {"-b", DIFFOPT_B},
    {"-w", DIFFOPT_W},
    {"-i", DIFFOPT_I},
    {"-nocase", DIFFOPT_I},
    {"-align", DIFFOPT_ALIGN},
    {"-range", DIFFOPT_RANGE},
    {"-noempty", DIFFOPT_NOEMPTY},
    {"-nodigit", DIFFOPT_NODIGIT},
    {"-regsub", DIFFOPT_REGSUB},
    {"-regsubleft", DIFFOPT_REGSUBLEFT},
    {"-regsubright", DIFFOPT_REGSUBRIGHT},
    {nullptr, DIFFOPT_B}
};

const DiffOptionSpec diffListsOptions[] = {
    {"-b", DIFFOPT_B},
    {"-w", DIFFOPT_W},
    {"-i", DIFFOPT_I},
    {"-nocase", DIFFOPT_I},
    {"-noempty", DIFFOPT_NOEMPTY},
    {"-nodigit", DIFFOPT_NODIGIT},
    {nullptr, DIFFOPT_B}
};

/*
 * Both string commands. diffStrings reads -b and -w alike: either leaves
 * the white space at both ends of each string out.
 */

const DiffOptionSpec diffStringsOptions[] = {
    {"-nocase", DIFFOPT_I},
    {"-i", DIFFOPT_I},
    {"-b", DIFFOPT_B},
    {"-w", DIFFOPT_W},
    {"-words", DIFFOPT_WORDS},
    {nullptr, DIFFOPT_B}
};

CallOptions::CallOptions() : regsubLeft(nullptr), regsubRight(nullptr)
{
    InitDiffOpts(&engine);
}

CallOptions::~CallOptions()
{
    if (regsubLeft != nullptr) {
	Tcl_DecrRefCount(regsubLeft);
    }
    if (regsubRight != nullptr) {
	Tcl_DecrRefCount(regsubRight);
    }
    FreeDiffOpts(&engine);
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
 *	"not enough memory for the align pairs" when there is no room for
 *	them.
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
    if (objc > INT_MAX || ReserveAlignPairs(opts, (int) objc) == nullptr) {
	Tcl_SetResult(interp,
		const_cast<char *>("not enough memory for the align pairs"),
		TCL_STATIC);
	return TCL_ERROR;
    }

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
    SortAlignPairs(opts);
    return TCL_OK;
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
 * ParseOptions --
 *
 *	The option loop of the commands. The words between the command name
 *	and the last two words (the operands) are looked up in the command's
 *	table and applied to the record; value options take the next word.
 *	The caller has checked that the operands are there and normalises
 *	the record afterwards when it needs to.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with Tcl's message for a bad option or value,
 *	"missing value", "bad range", "bad align" or
 *	"bad regsub: pattern without substitution".
 *
 * Side effects:
 *	Fills *opts; whatever it took is released with the record, on
 *	failure as well.
 *
 *----------------------------------------------------------------------
 */

int
ParseOptions(
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    const DiffOptionSpec *table,
    CallOptions *call)
{
    DiffOpts *const opts = &call->engine;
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
		code = AppendRewrites(interp, &call->regsubLeft, value);
	    }
	    if (code == TCL_OK) {
		code = AppendRewrites(interp, &call->regsubRight, value);
	    }
	    break;
	case DIFFOPT_REGSUBLEFT:
	    code = CheckRewriteValue(interp, value);
	    if (code == TCL_OK) {
		code = AppendRewrites(interp, &call->regsubLeft, value);
	    }
	    break;
	case DIFFOPT_REGSUBRIGHT:
	    code = CheckRewriteValue(interp, value);
	    if (code == TCL_OK) {
		code = AppendRewrites(interp, &call->regsubRight, value);
	    }
	    break;
	}
	if (code != TCL_OK) {
	    return code;
	}
    }
    return TCL_OK;
}
