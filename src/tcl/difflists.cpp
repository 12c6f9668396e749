/*
 * difflists.cpp --
 *
 *	The command SeqDelta::diffLists: two Tcl lists compared element by
 *	element.
 */

#include "seqdeltaInt.h"

static const char LISTS[] = "the lists";

/*
 * The elements of both lists, for the class building's comparisons of
 * their text.
 */

struct ListElements {
    Tcl_Obj *const *elems1;
    Tcl_Obj *const *elems2;
    unsigned ignore;

    bool Same(Tcl_Obj *a, Tcl_Obj *b) const {
	Tcl_Size lengthA, lengthB;
	const char *textA = Tcl_GetStringFromObj(a, &lengthA);
	const char *textB = Tcl_GetStringFromObj(b, &lengthB);
	return CompareText(textA, std::size_t(lengthA), textB,
		std::size_t(lengthB), ignore) == 0;
    }
};

static bool
SameInSecond(void *clientData, Uint serialA, Uint serialB)
{
    const ListElements *lists = static_cast<const ListElements *>(clientData);
    return lists->Same(lists->elems2[serialA - 1], lists->elems2[serialB - 1]);
}

static bool
SameAcross(void *clientData, Uint line1, Uint serial2)
{
    const ListElements *lists = static_cast<const ListElements *>(clientData);
    return lists->Same(lists->elems1[line1 - 1], lists->elems2[serial2 - 1]);
}

/*
 * Hashes the elements of the second list and builds their classes, then
 * hashes the elements of the first list and looks up the class of each.
 * The lists' text is at hand, so classes are split by it: two elements
 * share a class only when they are equal under the options.
 */

static SdStatus
ClassifyLists(Tcl_Obj *const elems1[], Uint m, Tcl_Obj *const elems2[],
	Uint n, const CallOptions *opts, StopCheck *stop,
	SecondClasses *classes, Block<PEntry> *P)
{
    ListElements lists = {elems1, elems2, opts->engine.ignore};
    const SameLines same = {SameInSecond, SameAcross, &lists};
    {
	Block<VEntry> V;
	Block<std::uint64_t> keys;
	if (!V.Allocate(std::size_t(n) + 1)
		|| !keys.Allocate(std::size_t(n) + 1)) {
	    return SD_NO_MEMORY;
	}
	for (Uint k = 1; k <= n; k++) {
	    LineHashes hashes;
	    Hash(elems2[k - 1], opts, 0, &hashes);
	    V[k] = VEntry{k, hashes.hash, hashes.realhash};
	    keys[k] = hashes.key;
	    if (stop->Due()) {
		return SD_STOPPED;
	    }
	}
	const SdStatus status = ClassifySecond(V.get(), keys.get(), n, &same,
		stop, classes);
	if (status != SD_OK) {
	    return status;
	}
    }

    if (!P->Allocate(std::size_t(m) + 1)) {
	return SD_NO_MEMORY;
    }
    for (Uint i = 1; i <= m; i++) {
	LineHashes hashes;
	Hash(elems1[i - 1], opts, 1, &hashes);
	(*P)[i] = PEntry{n == 0 ? 0 : LookupClass(classes, hashes.hash,
		hashes.key, i, &same), hashes.hash, hashes.realhash};
	if (stop->Due()) {
	    return SD_STOPPED;
	}
    }
    return SD_OK;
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

    const InterpHost host(interp);
    StopCheck stop(&host);
    Block<PEntry> P;
    Block<Uint> J;
    {
	SecondClasses classes;
	const SdStatus status = ClassifyLists(elems1, m, elems2, n, &opts,
		&stop, &classes, &P);
	if (status != SD_OK) {
	    return EngineError(interp, status, LISTS);
	}
	if (m == 0 || n == 0) {
	    SetOneSidedResult(interp, &opts.engine, m, n);
	    return TCL_OK;
	}
	const SdStatus matched = LcsCore(m, n, P.get(), classes.E.get(),
		&opts.engine, &host, &J);
	if (matched != SD_OK) {
	    return EngineError(interp, matched, LISTS);
	}
    }
    P.reset();

    /*
     * Equal hashes need not mean equal lines, and the pairs of empty
     * lines of -noempty pair lines of hash 0 only: check every matched
     * pair. Hashing may have changed the lists' internal forms, so their
     * element arrays are fetched again.
     */

    Tcl_ListObjGetElements(nullptr, list1, &length1, &elems1);
    Tcl_ListObjGetElements(nullptr, list2, &length2, &elems2);
    for (Uint i = 1; i <= m; i++) {
	if (J[i] != 0 && CompareObjects(elems1[i - 1], elems2[J[i] - 1],
		&opts) != 0) {
	    J[i] = 0;
	}
	if (stop.Due()) {
	    return TCL_ERROR;
	}
    }
    return BuildResultFromJ(interp, &opts.engine, m, n, J.get(), LISTS);
}
