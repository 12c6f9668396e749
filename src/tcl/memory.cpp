/*
 * memory.cpp --
 *
 *	The engine's memory from Tcl's allocator, as the package's memory
 *	has always come: an attempt that can fail, so that a comparison too
 *	large for the memory there is becomes a Tcl error, not a panic. The
 *	sanitizer builds take the C library's allocator instead (see
 *	core/system_memory.cpp), since Tcl pools small blocks and so hides
 *	overruns and leaks from AddressSanitizer and valgrind.
 */

#include "seqdeltaInt.h"

#include <limits>

/*
 * Tcl 8.6's allocator counts in unsigned int (TclAllocSize); a larger
 * request would wrap into a short block, so it fails here as an exhausted
 * allocator would. Tcl 9's counts in size_t.
 */

static bool
TooLargeForTcl(std::size_t size)
{
    if constexpr (sizeof(TclAllocSize) < sizeof(std::size_t)) {
	return size > std::numeric_limits<TclAllocSize>::max();
    }
    return false;
}

void *
SdAttemptAlloc(std::size_t size)
{
    if (TooLargeForTcl(size)) {
	return nullptr;
    }
    return Tcl_AttemptAlloc(static_cast<TclAllocSize>(size));
}

void *
SdAttemptRealloc(void *ptr, std::size_t size)
{
    if (TooLargeForTcl(size)) {
	return nullptr;
    }
    return Tcl_AttemptRealloc(static_cast<char *>(ptr),
	    static_cast<TclAllocSize>(size));
}

void
SdFree(void *ptr)
{
    if (ptr != nullptr) {
	Tcl_Free(static_cast<char *>(ptr));
    }
}
