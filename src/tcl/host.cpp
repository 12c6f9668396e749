/*
 * host.cpp --
 *
 *	What the Tcl layer hands the engine: Tcl's Unicode rules, and the
 *	question whether to stop, answered by the interpreter's limits; and
 *	how the engine's failures read as interpreter results, in one place.
 */

#include "seqdeltaInt.h"

/*
 * Tcl decodes a character beyond U+FFFF in two calls when its characters
 * are 16 bits wide, the second reading what the first left in *ch; the
 * engine keeps *ch between calls for it.
 */

static int
DecodeUtf8(const char *src, std::uint32_t *ch)
{
    Tcl_UniChar uc = (Tcl_UniChar) *ch;
    const int length = int(Tcl_UtfToUniChar(src, &uc));
    *ch = (std::uint32_t) uc;
    return length;
}

static int
IsSpace(std::uint32_t ch)
{
    return Tcl_UniCharIsSpace((int) ch);
}

static int
IsDigit(std::uint32_t ch)
{
    return Tcl_UniCharIsDigit((int) ch);
}

static int
IsWordChar(std::uint32_t ch)
{
    return Tcl_UniCharIsWordChar((int) ch);
}

static std::uint32_t
ToLower(std::uint32_t ch)
{
    return (std::uint32_t) Tcl_UniCharToLower((int) ch);
}

const CharRules tclCharRules = {DecodeUtf8, IsSpace, IsDigit, IsWordChar,
    ToLower};

/*
 * Whether the interpreter's work must stop: a limit (time, commands)
 * reached, an asynchronous handler that failed, or the interpreter
 * cancelled. Each leaves its message in the interpreter, as it would had
 * the interpreter met it between two commands.
 */

static bool
InterpInterrupted(void *clientData)
{
    Tcl_Interp *interp = static_cast<Tcl_Interp *>(clientData);

    if (Tcl_LimitReady(interp) && Tcl_LimitCheck(interp) != TCL_OK) {
	return true;
    }
    if (Tcl_AsyncReady() && Tcl_AsyncInvoke(interp, TCL_OK) != TCL_OK) {
	return true;
    }
    return Tcl_Canceled(interp, TCL_LEAVE_ERR_MSG) != TCL_OK;
}

InterpHost::InterpHost(Tcl_Interp *interp)
{
    interrupted = InterpInterrupted;
    clientData = interp;
}

/*
 *----------------------------------------------------------------------
 *
 * EngineError, NoMemoryError --
 *
 *	Turn a failure of the engine into the command's error: "not enough
 *	memory to compare WHAT" when memory ran out, or, when the host asked
 *	the engine to stop, the message that the interpreter's limit left.
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
NoMemoryError(Tcl_Interp *interp, const char *what)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("not enough memory to compare %s",
	    what));
    Tcl_SetErrorCode(interp, "SEQDELTA", "MEMORY", nullptr);
    return TCL_ERROR;
}

int
EngineError(Tcl_Interp *interp, SdStatus status, const char *what)
{
    if (status == SD_NO_MEMORY) {
	return NoMemoryError(interp, what);
    }
    return TCL_ERROR;
}
