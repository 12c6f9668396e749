// package_location.h --
//
//	Where the interim engine finds the SeqDelta package: the build tree's
//	copy of the tool looks in the build directory, the installed copy in
//	the installed package directory. The build compiles
//	package_location.cpp once for each.

#ifndef SEQDELTA_TOOL_PACKAGE_LOCATION_H
#define SEQDELTA_TOOL_PACKAGE_LOCATION_H

namespace seqdelta {

// The directory that holds the package's pkgIndex.tcl.
const char *PackageDirectory();

// The version of the package that the tool belongs to.
const char *PackageVersion();

} // namespace seqdelta

#endif
