/*
 * init.cpp --
 *
 *	The package frame of SeqDelta: initialisation in an interpreter,
 *	which provides the package and creates its commands and its version
 *	variable.
 */

#include "seqdeltaInt.h"

/*
 *----------------------------------------------------------------------
 *
 * Seqdelta_Init --
 *
 *	Binds the stubs table, provides the package SeqDelta and creates its
 *	commands and its version variable.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with Tcl's message when the interpreter is too
 *	old or another version of the package is already provided.
 *
 * Side effects:
 *	The commands of the package exist in the namespace SeqDelta.
 *
 *----------------------------------------------------------------------
 */

SEQDELTA_EXPORT int
Seqdelta_Init(Tcl_Interp *interp)
{
    /*
     * The names are absolute: load runs this in the namespace of its
     * caller, and a relative name would put the commands, and not the
     * version variable, below that namespace.
     */
    static const struct {
	const char *name;
	Tcl_ObjCmdProc *proc;
    } commands[] = {
	{"::SeqDelta::diffFiles", DiffFilesObjCmd},
	{"::SeqDelta::diffLists", DiffListsObjCmd},
	{"::SeqDelta::diffStrings", DiffStringsObjCmd},
	{"::SeqDelta::diffStrings2", DiffStrings2ObjCmd},
    };

    /*
     * One range for both builds: the build for Tcl 8.6 loads into 8.6,
     * the one for Tcl 9 into 9.x; the stubs mechanism refuses the other.
     */

    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgRequire(interp, "Tcl", "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgProvide(interp, "SeqDelta", SEQDELTA_VERSION) != TCL_OK) {
	return TCL_ERROR;
    }
    for (const auto &command : commands) {
	Tcl_CreateObjCommand(interp, command.name, command.proc, nullptr,
		nullptr);
    }
    Tcl_SetVar(interp, "SeqDelta::version", SEQDELTA_VERSION,
	    TCL_GLOBAL_ONLY);
    KeepMemoryForInterp(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Seqdelta_SafeInit --
 *
 *	A safe interpreter may load the library but gets nothing from it.
 *
 *----------------------------------------------------------------------
 */

SEQDELTA_EXPORT int
Seqdelta_SafeInit(Tcl_Interp *)
{
    return TCL_OK;
}
