# Prints, as a CMake list, what the build needs to know of the Tcl that
# runs this script: its version, its patch level, the directories its
# headers and libraries were installed in, the name of its shared library
# where it says, and its own script library.
set dllfile ""
if {"dllfile,runtime" in [::tcl::pkgconfig list]} {
    set dllfile [::tcl::pkgconfig get dllfile,runtime]
}
puts [join [list [info tclversion] [info patchlevel] \
	[::tcl::pkgconfig get includedir,runtime] \
	[::tcl::pkgconfig get libdir,runtime] $dllfile \
	[file normalize [info library]]] ";"]
