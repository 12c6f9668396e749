/*
 * diffstrings.cpp --
 *
 *	The command SeqDelta::diffStrings: two strings compared character by
 *	character, their common prefix and suffix stripped and the middles
 *	matched by long common substrings.
 */

#include "seqdeltaInt.h"

/*
 *----------------------------------------------------------------------
 *
 * DiffStringsObjCmd --
 *
 *	SeqDelta::diffStrings ?opts? line1 line2
 *
 *	Cuts both strings into aligned pieces: the common prefix, the pairs
 *	of the middles and the common suffix. -nocase and -i compare without
 *	case, -b and -w leave the white space at both ends of each string
 *	out of the comparison, -words keeps the prefix, the suffix and the
 *	matches inside the middles on word boundaries.
 *
 * Results:
 *	TCL_OK with a flat list of pairs (piece of line1, piece of line2),
 *	alternately equal and differing, beginning and ending with an equal
 *	pair; TCL_ERROR on a wrong argument count, a bad option, strings
 *	too long for the memory there is, or a limit of the interpreter
 *	reached. A pair of strings whose matching would take more work than
 *	the engine allows has its middles cut more coarsely (engine.h,
 *	STRING_WORK_BOUND).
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
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "?opts? line1 line2");
	return TCL_ERROR;
    }
    CallOptions opts;
    if (ParseOptions(interp, objc, objv, diffStringsOptions, &opts)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    const unsigned ignore = opts.engine.ignore;
    const StringOptions options = {(ignore & IGNORE_CASE) != 0,
	(ignore & (IGNORE_ALL_SPACE | IGNORE_SPACE_CHANGE)) != 0,
	opts.engine.words != 0};

    const InterpHost host(interp);
    return SetStringPiecesResult(interp, objv[objc - 2], objv[objc - 1],
	    [&](const auto *s1, std::size_t len1, const auto *s2,
		    std::size_t len2, PieceList *pieces) {
		return DiffStringPieces(s1, len1, s2, len2, options,
			tclCharRules, &host, pieces);
	    });
}
