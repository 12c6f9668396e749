// tcl_support.h --
//
//	What the tool takes from Tcl, the library the SeqDelta package is
//	built on, so that its comparisons follow the package's rules, from the
//	package's own code linked into the tool:
//
//	- Tcl's Unicode classes, case mapping and UTF-8 decoding for the
//	  characters beyond ASCII that the ignore options look at, as the
//	  package hands them to the engine (src/tcl/host.cpp);
//	- the package's rewrite lists: Tcl regular expressions and the
//	  package's rules for literal patterns and substitutions
//	  (src/tcl/rewrite.cpp).
//
//	Both run in an interpreter of the Tcl library, which TclSupport loads
//	and starts; the engine starts it only for input or options that need
//	it.

#ifndef SEQDELTA_TOOL_TCL_SUPPORT_H
#define SEQDELTA_TOOL_TCL_SUPPORT_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"

struct Tcl_Interp;

namespace seqdelta {

// An interpreter of the Tcl library and the package's rewrite code bound
// to it.
class TclSupport {
public:
    // Starts the interpreter; throws Trouble when it cannot.
    explicit TclSupport(const char *argv0);
    TclSupport(const TclSupport &) = delete;
    TclSupport &operator=(const TclSupport &) = delete;
    ~TclSupport();

    // The character rules that the package hands its engine.
    const CharRules &Rules() const;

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

// Loads the Tcl library and creates an interpreter (tcl_library.cpp);
// throws Trouble when it cannot. The rest of the tool's Tcl code calls
// Tcl through the stubs table, which the interpreter binds.
Tcl_Interp *CreateTclInterp(const char *argv0);

} // namespace seqdelta

#endif
