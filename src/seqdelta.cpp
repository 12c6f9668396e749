/*
 * seqdelta.cpp --
 *
 *	The package frame of SeqDelta: initialisation in an interpreter, the
 *	memory calls of the package, and the command SeqDelta::diffStrings,
 *	which compares two strings character by character by stripping their
 *	common prefix and suffix and matching the middles by long common
 *	substrings.
 */

#include "seqdeltaInt.h"

/*
 *----------------------------------------------------------------------
 * Memory.
 *----------------------------------------------------------------------
 */

#ifdef SEQDELTA_SYSTEM_ALLOC

void *
SdAlloc(std::size_t size)
{
    void *ptr = std::malloc(size != 0 ? size : 1);
    if (ptr == nullptr) {
	Tcl_Panic("SeqDelta: unable to alloc %lu bytes", (unsigned long) size);
    }
    return ptr;
}

void *
SdRealloc(void *ptr, std::size_t size)
{
    void *moved = std::realloc(ptr, size != 0 ? size : 1);
    if (moved == nullptr) {
	Tcl_Panic("SeqDelta: unable to realloc %lu bytes",
		(unsigned long) size);
    }
    return moved;
}

void
SdFree(void *ptr)
{
    std::free(ptr);
}

#else /* !SEQDELTA_SYSTEM_ALLOC */

/*
 * Tcl's allocator counts in unsigned int; larger requests would wrap into a
 * short block, so they panic here as an exhausted allocator would.
 */

static unsigned int
CheckedAllocSize(std::size_t size)
{
    if (size > UINT32_MAX) {
	Tcl_Panic("SeqDelta: unable to alloc %lu bytes", (unsigned long) size);
    }
    return static_cast<unsigned int>(size);
}

void *
SdAlloc(std::size_t size)
{
    return Tcl_Alloc(CheckedAllocSize(size));
}

void *
SdRealloc(void *ptr, std::size_t size)
{
    return Tcl_Realloc(static_cast<char *>(ptr), CheckedAllocSize(size));
}

void
SdFree(void *ptr)
{
    Tcl_Free(static_cast<char *>(ptr));
}

#endif /* SEQDELTA_SYSTEM_ALLOC */

/* ---- diffStrings -------------------------------------------------- */

int
DiffStringsObjCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    Tcl_SetResult(interp, (char *) "not implemented", TCL_STATIC);
    return TCL_ERROR;
}

/* ---- Package initialisation --------------------------------------- */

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

    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgRequire(interp, "Tcl", "8.4", 0) == nullptr) {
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
