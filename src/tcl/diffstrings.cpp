/*
 * diffstrings.cpp --
 *
 *	The command SeqDelta::diffStrings: two strings compared character by
 *	character, their common prefix and suffix stripped and the middles
 *	matched by long common substrings.
 */

#include "seqdeltaInt.h"

static const char STRINGS[] = "the strings";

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

    Tcl_Obj *line1 = objv[objc - 2], *line2 = objv[objc - 1];
    const InterpHost host(interp);
    PieceList pieces;
    SdStatus status;
    Tcl_Obj *result = nullptr;
    Tcl_Size bytes1, bytes2;
    const char *utf1 = Tcl_GetStringFromObj(line1, &bytes1);
    const char *utf2 = Tcl_GetStringFromObj(line2, &bytes2);
    if (IsAsciiText(utf1, bytes1) && IsAsciiText(utf2, bytes2)) {
	const unsigned char *s1 = reinterpret_cast<const unsigned char *>(utf1);
	const unsigned char *s2 = reinterpret_cast<const unsigned char *>(utf2);
	status = DiffStringPieces(s1, std::size_t(bytes1), s2,
		std::size_t(bytes2), options, tclCharRules, &host, &pieces);
	if (status == SD_OK) {
	    result = NewPieceList(pieces, s1, s2);
	}
    } else {
	Tcl_Size len1, len2;
	const Tcl_UniChar *s1 = Tcl_GetUnicodeFromObj(line1, &len1);
	const Tcl_UniChar *s2 = Tcl_GetUnicodeFromObj(line2, &len2);
	status = DiffStringPieces(EngineChars(s1), std::size_t(len1),
		EngineChars(s2), std::size_t(len2), options, tclCharRules,
		&host, &pieces);
	if (status == SD_OK) {
	    result = NewPieceList(pieces, s1, s2);
	}
    }
    if (status != SD_OK) {
	return EngineError(interp, status, STRINGS);
    }
    if (result == nullptr) {
	return NoMemoryError(interp, STRINGS);
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}
