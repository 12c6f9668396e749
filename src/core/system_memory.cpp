/*
 * system_memory.cpp --
 *
 *	The engine's memory from the C library, for the programs that link
 *	the core without Tcl: its tests and tools. The Tcl layer defines the
 *	same three functions with Tcl's allocator instead.
 */

#include "engine.h"

#include <cstdlib>

void *
SdAttemptAlloc(std::size_t size)
{
    return std::malloc(size != 0 ? size : 1);
}

void *
SdAttemptRealloc(void *ptr, std::size_t size)
{
    return std::realloc(ptr, size != 0 ? size : 1);
}

void
SdFree(void *ptr)
{
    std::free(ptr);
}
