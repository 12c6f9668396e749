// package_location.cpp --
//
//	The package directory and version, filled in by the build.

#include "package_location.h"

namespace seqdelta {

const char *
PackageDirectory()
{
    return SEQDELTA_TOOL_PACKAGE_DIR;
}

const char *
PackageVersion()
{
    return SEQDELTA_TOOL_PACKAGE_VERSION;
}

} // namespace seqdelta
