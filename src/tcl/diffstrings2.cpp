/*
 * diffstrings2.cpp --
 *
 *	The command SeqDelta::diffStrings2: two strings compared character by
 *	character with the longest-common-subsequence engine.
 */

#include "seqdeltaInt.h"

static const char STRINGS[] = "the strings";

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
    const char *utf1 = Tcl_GetStringFromObj(line1, &bytes1);
    const char *utf2 = Tcl_GetStringFromObj(line2, &bytes2);
    if (bytes1 == 0 || bytes2 == 0) {
	SetEmptyResult(interp, line1, line2, bytes1 == 0 && bytes2 == 0);
	return TCL_OK;
    }

    /*
     * A string whose bytes are all ASCII is its own array of characters;
     * any other is read as Tcl's array of characters, which Tcl keeps in
     * the object, so that every character is decoded once. The walks never
     * decode UTF-8 themselves: Tcl 8.6 decodes a four-byte sequence as two
     * 16-bit characters, the second from what the first call left behind,
     * so decoding from a position between them would read the bytes of
     * the sequence as characters of their own; and Tcl's characters are
     * what the character counts and the pieces go by.
     */

    const InterpHost host(interp);
    PieceList pieces;
    SdStatus status;
    Tcl_Obj *result = nullptr;
    if (IsAsciiText(utf1, bytes1) && IsAsciiText(utf2, bytes2)) {
	const unsigned char *s1 = reinterpret_cast<const unsigned char *>(utf1);
	const unsigned char *s2 = reinterpret_cast<const unsigned char *>(utf2);
	status = LcsStringPieces(s1, std::size_t(bytes1), s2,
		std::size_t(bytes2), &opts.engine, tclCharRules, &host,
		&pieces);
	if (status == SD_OK) {
	    result = NewPieceList(pieces, s1, s2);
	}
    } else {
	Tcl_Size len1, len2;
	const Tcl_UniChar *s1 = Tcl_GetUnicodeFromObj(line1, &len1);
	const Tcl_UniChar *s2 = Tcl_GetUnicodeFromObj(line2, &len2);
	status = LcsStringPieces(EngineChars(s1), std::size_t(len1),
		EngineChars(s2), std::size_t(len2), &opts.engine,
		tclCharRules, &host, &pieces);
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
