// memory.cpp --
//
//	The memory of the engine core, which the program that links the core
//	defines: the C library's.
//
//	A test hook: when the environment variable SEQDELTA_TEST_REFUSE_MEMORY
//	is set and not empty, every block the core asks for is refused, so
//	that the tool's tests see an engine that runs out of memory as a user
//	would. The tool's own memory is not affected.

#include <cstdlib>

#include "../../src/core/engine.h"

namespace {

bool
Refusing()
{
    static const bool refusing = [] {
	const char *value = std::getenv("SEQDELTA_TEST_REFUSE_MEMORY");
	return value != nullptr && *value != '\0';
    }();
    return refusing;
}

} // namespace

void *
SdAttemptAlloc(
    std::size_t size)
{
    return Refusing() ? nullptr : std::malloc(size != 0 ? size : 1);
}

void *
SdAttemptRealloc(
    void *ptr,
    std::size_t size)
{
    return Refusing() ? nullptr : std::realloc(ptr, size != 0 ? size : 1);
}

void
SdFree(
    void *ptr)
{
    std::free(ptr);
}
