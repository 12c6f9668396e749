// tcl_support.cpp --
//
//	The package's rewrite lists in the tool: the lines become Tcl strings
//	as a channel of the package would read them, and the package's own
//	rewrite code (DiffOptsRegsub and ApplyRewriteList in
//	src/tcl/rewrite.cpp) runs over them. Compiled for the stubs table, as
//	that code is; the interpreter that binds the table is created by
//	tcl_library.cpp, which loads the library.

#include "tcl_support.h"

#include <climits>

#include "seqdeltaInt.h"
#include "trouble.h"

namespace seqdelta {

namespace {

// A Tcl string from bytes in the system encoding, as the command line
// and the files give them.
Tcl_Obj *
NewExternalString(
    std::string_view bytes)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
	throw Trouble("a line too long for Tcl");
    }
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(nullptr, bytes.data(),
	    static_cast<int>(bytes.size()), &ds);
    Tcl_Obj *obj = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return obj;
}

// The rewrite list as the package's options hold one: pattern,
// substitution, pattern, ...
Tcl_Obj *
NewRewriteList(
    const std::vector<Rewrite> &rewrites)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const Rewrite &rewrite : rewrites) {
	Tcl_ListObjAppendElement(nullptr, list, NewExternalString(rewrite.pattern));
	Tcl_ListObjAppendElement(nullptr, list,
		NewExternalString(rewrite.substitution));
    }
    return list;
}

} // namespace

TclSupport::TclSupport(
    const char *argv0)
    : interp_(CreateTclInterp(argv0))
{
    if (Tcl_InitStubs(interp_, TCL_VERSION, 0) == nullptr) {
	// Without the table the interpreter cannot even be deleted.
	throw Trouble("the Tcl library is not one the package can use");
    }
}

TclSupport::~TclSupport()
{
    Tcl_DeleteInterp(interp_);
    Tcl_Finalize();
}

const CharRules &
TclSupport::Rules() const
{
    return tclCharRules;
}

std::string
TclSupport::CheckPattern(
    const std::string &pattern)
{
    ObjRef obj(NewExternalString(pattern));
    if (Tcl_GetRegExpFromObj(interp_, obj, TCL_REG_ADVANCED) == nullptr) {
	std::string message = Tcl_GetStringResult(interp_);
	Tcl_ResetResult(interp_);
	return message;
    }
    return "";
}

void
TclSupport::RewriteLines(
    LineSpan lines,
    const std::vector<Rewrite> &rewrites,
    bool nocase,
    const std::function<void(std::string_view)> &take)
{
    const ObjRef list(NewRewriteList(rewrites));
    DiffOpts opts;
    InitDiffOpts(&opts);
    opts.ignore = nocase ? IGNORE_CASE : 0;
    for (std::size_t i = 0; i < lines.size(); i++) {
	ObjRef current(NewExternalString(lines[i]));
	ApplyRewriteList(current, rewrites.empty() ? nullptr : list.get(), &opts);
	Tcl_Size length;
	const char *text = Tcl_GetStringFromObj(current, &length);
	take(std::string_view(text, static_cast<std::size_t>(length)));
    }
}

} // namespace seqdelta
