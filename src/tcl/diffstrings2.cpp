/*
 * diffstrings2.cpp --
 *
 *	The command SeqDelta::diffStrings2: two strings compared character by
 *	character with the longest-common-subsequence engine.
 */

#include "seqdeltaInt.h"

/*
 * Two strings one of which is empty: (empty, empty), and unless both are,
 * (line1, line2) (empty, empty), the arguments themselves.
 */

static void
SetEmptyResult(Tcl_Interp *interp, Tcl_Obj *line1, Tcl_Obj *line2,
	bool bothEmpty)
{
    Tcl_Obj *empty = Tcl_NewObj();
    Tcl_Obj *items[6] = {empty, empty, line1, line2, empty, empty};
    Tcl_SetObjResult(interp, Tcl_NewListObj(bothEmpty ? 2 : 6, items));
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
 *	message for a wrong number of arguments, a bad option, a comparison
 *	that does not fit in memory or a limit of the interpreter reached.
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
    CallOptions opts;
    if (ParseOptions(interp, objc, objv, diffStringsOptions, &opts)
	    != TCL_OK) {
	return TCL_ERROR;
    }

    Tcl_Obj *line1 = objv[objc - 2];
    Tcl_Obj *line2 = objv[objc - 1];
    Tcl_Size bytes1, bytes2;
    Tcl_GetStringFromObj(line1, &bytes1);
    Tcl_GetStringFromObj(line2, &bytes2);
    if (bytes1 == 0 || bytes2 == 0) {
	SetEmptyResult(interp, line1, line2, bytes1 == 0 && bytes2 == 0);
	return TCL_OK;
    }

    const InterpHost host(interp);
    return SetStringPiecesResult(interp, line1, line2,
	    [&](const auto *s1, std::size_t len1, const auto *s2,
		    std::size_t len2, PieceList *pieces) {
		return LcsStringPieces(s1, len1, s2, len2, &opts.engine,
			tclCharRules, &host, pieces);
	    });
}
