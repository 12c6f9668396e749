/*
 * difflists.cpp --
 *
 *	The command SeqDelta::diffLists: two Tcl lists compared element by
 *	element.
 */

#include "seqdeltaInt.h"

static const char LISTS[] = "the lists";

/*
 * The text of a list's elements as views for the engine. The elements
 * belong to the list, and their string forms stay while the call runs.
 */

static bool
ElementViews(Tcl_Obj *const elems[], Uint count, Block<LineView> *views)
{
    if (!views->Allocate(count)) {
	return false;
    }
    for (Uint k = 0; k < count; k++) {
	Tcl_Size length;
	const char *text = Tcl_GetStringFromObj(elems[k], &length);
	(*views)[k] = LineView{text, std::size_t(length)};
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * DiffListsObjCmd --
 *
 *	SeqDelta::diffLists ?opts? list1 list2
 *
 *	Compares two lists element by element.
 *
 * Results:
 *	The chunk list, elements counted from 0, or TCL_ERROR for a bad
 *	option, a word that is not a list, a comparison that does not fit
 *	in memory or a limit of the interpreter reached.
 *
 *----------------------------------------------------------------------
 */

int
DiffListsObjCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "?opts? list1 list2");
	return TCL_ERROR;
    }
    CallOptions opts;
    if (ParseOptions(interp, objc, objv, diffListsOptions, &opts)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    NormaliseOpts(&opts.engine);

    /* Chunks count elements from 0. */
    opts.engine.rangeFrom1 = 0;
    opts.engine.rangeFrom2 = 0;

    Tcl_Obj *list1 = objv[objc - 2], *list2 = objv[objc - 1];
    Tcl_Size length1, length2;
    Tcl_Obj **elems1, **elems2;
    if (Tcl_ListObjGetElements(interp, list1, &length1, &elems1) != TCL_OK
	    || Tcl_ListObjGetElements(interp, list2, &length2, &elems2)
		!= TCL_OK) {
	return TCL_ERROR;
    }
    if (std::uint64_t(length1) >= UINT32_MAX
	    || std::uint64_t(length2) >= UINT32_MAX) {
	return NoMemoryError(interp, LISTS);
    }
    const Uint m = Uint(length1), n = Uint(length2);

    if (m == 0 || n == 0) {
	SetOneSidedResult(interp, &opts.engine, m, n);
	return TCL_OK;
    }

    const InterpHost host(interp);
    Block<Uint> J;
    {
	Block<LineView> views1, views2;
	if (!ElementViews(elems1, m, &views1)
		|| !ElementViews(elems2, n, &views2)) {
	    return NoMemoryError(interp, LISTS);
	}
	const SdStatus status = MatchLines(views1.get(), m, views2.get(), n,
		&opts.engine, tclCharRules, &host, &J);
	if (status != SD_OK) {
	    return EngineError(interp, status, LISTS);
	}
    }
    return BuildResultFromJ(interp, &opts.engine, m, n, J.get(), LISTS);
}
