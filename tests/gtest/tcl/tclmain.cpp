/*
 * tclmain.cpp --
 *
 *	Creates the interpreter of the engine tests. Compiled without the
 *	stubs mechanism: it calls the Tcl library directly, before any stubs
 *	table is bound.
 */

#include <tcl.h>

Tcl_Interp *
CreateTestInterp(const char *argv0)
{
    Tcl_FindExecutable(argv0);
    return Tcl_CreateInterp();
}

void
DeleteTestInterp(Tcl_Interp *interp)
{
    Tcl_DeleteInterp(interp);
    Tcl_Finalize();
}
