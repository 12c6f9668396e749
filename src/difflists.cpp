/*
 * difflists.cpp --
 *
 *	The command SeqDelta::diffLists: two Tcl lists compared element by element.
 */

#include "seqdeltaInt.h"

/*
 * Hashes the n lines of a list into a V vector (serials from 1, sorted)
 * and builds its E vector.
 */

static void
ClassifySecondList(Tcl_Obj *const elems[], Uint n, const DiffOpts *opts,
	SdBlock<VEntry> *V, SdBlock<EEntry> *E)
{
    V->reset(SdAllocArray<VEntry>(std::size_t(n) + 1));
    for (Uint k = 1; k <= n; k++) {
	VEntry *v = &(*V)[k];
	v->serial = k;
	Hash(elems[k - 1], opts, 0, &v->hash, &v->realhash);
    }
    SortVVector(V->get(), n);
    E->reset(BuildEVector(V->get(), n));
}

/*
 * Hashes the m lines of the first list into a P vector and looks up the
 * class of each among the classes of the second list's E vector.
 */

static PEntry *
ClassifyFirstList(Tcl_Obj *const elems[], Uint m, const DiffOpts *opts,
	Uint n, const EEntry *E)
{
    ClassIndex classes;
    BuildClassIndex(&classes, E, n);

    PEntry *P = SdAllocArray<PEntry>(std::size_t(m) + 1);
    for (Uint i = 1; i <= m; i++) {
	PEntry *p = &P[i];
	p->eclass = 0;
	Hash(elems[i - 1], opts, 1, &p->hash, &p->realhash);
	if (n > 0) {
	    p->eclass = LookupClass(&classes, E, p->hash);
	}
    }
    return P;
}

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
 *	option or a word that is not a list.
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
    DiffOptsScope opts;
    if (ParseDiffOpts(interp, objc, objv, diffListsOptions, opts.get())
	    != TCL_OK) {
	return TCL_ERROR;
    }
    NormaliseOpts(opts.get());

    /* Chunks count elements from 0. */
    opts->rangeFrom1 = 0;
    opts->rangeFrom2 = 0;

    Tcl_Obj *list1 = objv[objc - 2], *list2 = objv[objc - 1];
    int m, n;
    Tcl_Obj **elems1, **elems2;
    if (Tcl_ListObjGetElements(interp, list1, &m, &elems1) != TCL_OK
	    || Tcl_ListObjGetElements(interp, list2, &n, &elems2) != TCL_OK) {
	return TCL_ERROR;
    }

    SdBlock<VEntry> V;
    SdBlock<EEntry> E;
    ClassifySecondList(elems2, Uint(n), opts.get(), &V, &E);
    V.reset();
    SdBlock<PEntry> P(ClassifyFirstList(elems1, Uint(m), opts.get(),
	    Uint(n), E.get()));

    if (m == 0 || n == 0) {
	Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
	if (m != 0 || n != 0) {
	    AppendChunk(interp, result, opts.get(), 1, m, 1, n);
	}
	Tcl_SetObjResult(interp, result);
	return TCL_OK;
    }

    SdBlock<Uint> J(LcsCore(interp, Uint(m), Uint(n), P.get(), E.get(),
	    opts.get()));
    E.reset();
    P.reset();

    /*
     * Equal hashes need not mean equal lines: check every matched pair.
     * Hashing may have changed the lists' internal forms, so their
     * element arrays are fetched again.
     */

    Tcl_ListObjGetElements(nullptr, list1, &m, &elems1);
    Tcl_ListObjGetElements(nullptr, list2, &n, &elems2);
    for (Uint i = 1; i <= Uint(m); i++) {
	if (J[i] != 0 && CompareObjects(elems1[i - 1], elems2[J[i] - 1],
		opts.get()) != 0) {
	    J[i] = 0;
	}
    }
    Tcl_SetObjResult(interp, BuildResultFromJ(interp, opts.get(), Uint(m),
	    Uint(n), J.get()));
    return TCL_OK;
}
