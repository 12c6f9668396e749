// tcl_library.cpp --
//
//	The calls of the tool into the Tcl library that need no stubs table:
//	the character rules of the engine, and the creation of the
//	interpreter that binds the table for the rest.

#include <csignal>
#include <cstdint>

#include <tcl.h>

#include "tcl_support.h"

namespace seqdelta {

namespace {

// Tcl 8.6 decodes a character beyond U+FFFF in two calls, the second
// reading what the first left in *ch; the engine keeps *ch between calls
// for it.
int
DecodeUtf8(
    const char *src,
    std::uint32_t *ch)
{
    Tcl_UniChar uc = static_cast<Tcl_UniChar>(*ch);
    const int length = Tcl_UtfToUniChar(src, &uc);
    *ch = static_cast<std::uint32_t>(uc);
    return length;
}

int
IsSpace(
    std::uint32_t ch)
{
    return Tcl_UniCharIsSpace(static_cast<int>(ch));
}

int
IsDigit(
    std::uint32_t ch)
{
    return Tcl_UniCharIsDigit(static_cast<int>(ch));
}

int
IsWordChar(
    std::uint32_t ch)
{
    return Tcl_UniCharIsWordChar(static_cast<int>(ch));
}

std::uint32_t
ToLower(
    std::uint32_t ch)
{
    return static_cast<std::uint32_t>(Tcl_UniCharToLower(static_cast<int>(ch)));
}

const CharRules kTclCharRules = {DecodeUtf8, IsSpace, IsDigit, IsWordChar,
    ToLower};

} // namespace

const CharRules &
TclCharRules()
{
    return kTclCharRules;
}

Tcl_Interp *
CreateTclInterp(
    const char *argv0)
{
    Tcl_FindExecutable(argv0);
    Tcl_Interp *interp = Tcl_CreateInterp();
    // Tcl ignores SIGPIPE for the sake of its channels; the tool, like
    // diff, ends quietly when its reader goes away.
    std::signal(SIGPIPE, SIG_DFL);
    return interp;
}

void
DeleteTclInterp(
    Tcl_Interp *interp)
{
    Tcl_DeleteInterp(interp);
    Tcl_Finalize();
}

} // namespace seqdelta
