// tcl_library.cpp --
//
//	The Tcl library, loaded the first time the tool needs it: the one the
//	build found, at the path the build recorded, else the library of that
//	name on the loader's search path. Only two functions are looked up in
//	it, to create the interpreter whose stubs table the rest of the tool's
//	Tcl code (tcl_support.cpp, and the package's own code linked in) then
//	calls through, as the package does when tclsh loads it.

#include <csignal>
#include <dlfcn.h>
#include <string>

#include <tcl.h>

#include "tcl_support.h"
#include "trouble.h"

namespace seqdelta {

Tcl_Interp *
CreateTclInterp(
    const char *argv0)
{
    void *library = dlopen(SEQDELTA_TCL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
	library = dlopen(SEQDELTA_TCL_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    }
    if (!library) {
	throw Trouble(std::string("cannot load the Tcl library: ") + dlerror());
    }
    // The library stays loaded until the process ends: Tcl keeps parts of
    // itself (thread data, exit handlers) that must not outlive its code.
    const auto findExecutable = reinterpret_cast<decltype(&::Tcl_FindExecutable)>(
	    dlsym(library, "Tcl_FindExecutable"));
    const auto createInterp = reinterpret_cast<decltype(&::Tcl_CreateInterp)>(
	    dlsym(library, "Tcl_CreateInterp"));
    if (!findExecutable || !createInterp) {
	throw Trouble(std::string("the Tcl library ") + SEQDELTA_TCL_LIBRARY_NAME
		+ " lacks Tcl_FindExecutable or Tcl_CreateInterp");
    }
    // The system encoding, and with it how the lines read as Tcl strings,
    // follows the locale as in tclsh.
    findExecutable(argv0);
    Tcl_Interp *interp = createInterp();
    // Tcl ignores SIGPIPE for the sake of its channels; the tool, like
    // diff, ends quietly when its reader goes away.
    std::signal(SIGPIPE, SIG_DFL);
    return interp;
}

} // namespace seqdelta
