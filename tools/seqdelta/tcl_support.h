// tcl_support.h --
//
//	What the tool takes from Tcl, the library the SeqDelta package is
//	built on, so that its comparisons follow the package's rules:
//
//	- Tcl's Unicode classes, case mapping and UTF-8 decoding for the
//	  characters beyond ASCII that the ignore options look at. The Tcl
//	  library answers these without an interpreter.
//	- The package's rewrite lists: Tcl regular expressions and the
//	  package's own rules for literal patterns and substitutions, run by
//	  the package's code (src/tcl/rewrite.cpp, linked into the tool) in an
//	  interpreter that TclSupport starts. The tool starts it only when a
//	  rewrite is asked for.

#ifndef SEQDELTA_TOOL_TCL_SUPPORT_H
#define SEQDELTA_TOOL_TCL_SUPPORT_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"

struct Tcl_Interp;

namespace seqdelta {

// The character rules that the package hands its engine, from the Tcl
// library itself.
const CharRules &TclCharRules();

// An interpreter of the Tcl library and the package's rewrite code bound
// to it.
class TclSupport {
public:
    // Starts the interpreter; throws Trouble when it cannot.
    explicit TclSupport(const char *argv0);
    TclSupport(const TclSupport &) = delete;
    TclSupport &operator=(const TclSupport &) = delete;
    ~TclSupport();

    // An empty string when pattern compiles as the rewrites compile it,
    // else Tcl's reason why not.
    std::string CheckPattern(const std::string &pattern);

    // Each line as the package compares it: its bytes decoded from the
    // system encoding into Tcl's UTF-8, as a channel reads them, then
    // rewritten by each rewrite in turn (without regard to case when
    // nocase), handed to take one after another.
    void RewriteLines(LineSpan lines, const std::vector<Rewrite> &rewrites,
	    bool nocase, const std::function<void(std::string_view)> &take);

private:
    Tcl_Interp *interp_;
};

// The interpreter, created and deleted by direct calls into the Tcl
// library (tcl_library.cpp): the rest of TclSupport calls Tcl through the
// stubs table, as the package's code does, which the interpreter binds.
Tcl_Interp *CreateTclInterp(const char *argv0);
void DeleteTclInterp(Tcl_Interp *interp);

} // namespace seqdelta

#endif
