/*
 * memory.cpp --
 *
 *	The engine's memory from Tcl's allocator, as the package's memory
 *	has always come: an attempt that can fail, so that a comparison too
 *	large for the memory there is becomes a Tcl error, not a panic. The
 *	sanitizer builds take the C library's allocator instead (see
 *	core/system_memory.cpp), since Tcl pools small blocks and so hides
 *	overruns and leaks from AddressSanitizer and valgrind.
 *
 *	Large blocks handed back are kept for the next call in the same
 *	thread. Tcl passes a block of more than a few kilobytes on to the C
 *	library, which gives a large one back to the system when it is freed;
 *	the next call that needs as much has every page of it cleared by the
 *	kernel again as it first touches it. On files of a few thousand lines
 *	with many blank lines that clearing took as long as the comparison
 *	itself. So a thread keeps up to CACHE_BYTES of such blocks (CACHE_BLOCKS
 *	at most), in the thread's own data, where no other thread reads them;
 *	a later request that one of them fits takes it. They are freed when the
 *	thread's last interpreter that loaded the package is deleted, or when
 *	the thread exits. Nothing of a call's results is kept: a block taken
 *	from the cache holds whatever its last user left there, exactly as a
 *	fresh block from the allocator may.
 */

#include "seqdeltaInt.h"

#include <cstring>
#include <limits>

enum : std::size_t {
    /*
     * Every block carries its capacity in front of it, in a header that
     * keeps the block aligned as the allocator's own blocks are.
     */
    HEADER = 16,
    MIN_CACHED = KEPT_BLOCK_MIN,	/* Smaller blocks come and go through
				 * Tcl's allocator, which keeps them
				 * itself. */
    GRAIN = 64 * 1024,		/* Cached blocks are made in multiples of
				 * this, so that later requests of nearly
				 * the same size fit. */
    CACHE_BYTES = KEPT_BYTES_MAX,	/* The most a thread keeps, */
    CACHE_BLOCKS = KEPT_BLOCKS_MAX	/* in at most so many blocks. */
};

static_assert(HEADER >= sizeof(std::size_t), "the header holds a size");
static_assert(HEADER % alignof(std::max_align_t) == 0,
	"the header keeps the allocator's alignment");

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

static char *
TclBlock(
    std::size_t bytes)
{
    if (TooLargeForTcl(bytes)) {
	return nullptr;
    }
    return static_cast<char *>(
	    Tcl_AttemptAlloc(static_cast<TclAllocSize>(bytes)));
}

/*
 * The blocks a thread keeps, with the thread's interpreters that loaded
 * the package: while there are none, nothing is kept.
 */

struct KeptBlock {
    char *base;			/* The header's address. */
    std::size_t capacity;	/* Bytes after the header. */
};

struct MemoryCache {
    KeptBlock blocks[CACHE_BLOCKS];	/* In the order they were handed
					 * back, the oldest first. */
    int count;
    std::size_t bytes;		/* Their capacities, summed. */
    int interps;		/* Interpreters of the thread that loaded
				 * the package and still exist. */
    bool exitHandler;		/* The thread's exit handler is set. */
};

static Tcl_ThreadDataKey cacheKey;

static MemoryCache *
ThreadCache()
{
    return static_cast<MemoryCache *>(
	    Tcl_GetThreadData(&cacheKey, sizeof(MemoryCache)));
}

static void
ReleaseKept(
    MemoryCache *cache)
{
    for (int b = 0; b < cache->count; b++) {
	Tcl_Free(cache->blocks[b].base);
    }
    cache->count = 0;
    cache->bytes = 0;
}

static void
ThreadExiting(
    ClientData)
{
    /* Nothing is kept from here on, whatever interpreters remain. */
    MemoryCache *cache = ThreadCache();
    ReleaseKept(cache);
    cache->interps = 0;
}

static const char ASSOC_KEY[] = "SeqDelta memory";

static void
InterpGone(
    ClientData,
    Tcl_Interp *)
{
    MemoryCache *cache = ThreadCache();
    if (cache->interps > 0 && --cache->interps == 0) {
	ReleaseKept(cache);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * KeepMemoryForInterp --
 *
 *	Counts an interpreter that loaded the package among those of its
 *	thread, once however often it loads it, so that the thread keeps
 *	large blocks between calls while any of them exists.
 *
 *----------------------------------------------------------------------
 */

void
KeepMemoryForInterp(
    Tcl_Interp *interp)
{
    if (Tcl_GetAssocData(interp, ASSOC_KEY, nullptr) != nullptr) {
	return;			/* Loaded there before. */
    }
    MemoryCache *cache = ThreadCache();
    if (!cache->exitHandler) {
	Tcl_CreateThreadExitHandler(ThreadExiting, nullptr);
	cache->exitHandler = true;
    }
    cache->interps++;
    Tcl_SetAssocData(interp, ASSOC_KEY, InterpGone, cache);
}

/*
 * What the thread keeps, in bytes, for the tests.
 */

std::size_t
KeptMemory()
{
    return ThreadCache()->bytes;
}

static inline std::size_t &
CapacityOf(
    char *base)
{
    return *reinterpret_cast<std::size_t *>(base);
}

/*
 * Takes a kept block with room for size bytes, the smallest that has it,
 * unless even that one is more than twice as large as needed (it then
 * stays for a request that it suits better). Returns the header's address
 * or null.
 */

static char *
TakeKept(
    std::size_t size)
{
    MemoryCache *cache = ThreadCache();
    int best = -1;
    for (int b = 0; b < cache->count; b++) {
	const std::size_t capacity = cache->blocks[b].capacity;
	if (capacity >= size && (best < 0
		|| capacity < cache->blocks[best].capacity)) {
	    best = b;
	}
    }
    if (best < 0 || cache->blocks[best].capacity > 2 * size + GRAIN) {
	return nullptr;
    }
    char *base = cache->blocks[best].base;
    cache->bytes -= cache->blocks[best].capacity;
    cache->count--;
    std::memmove(&cache->blocks[best], &cache->blocks[best + 1],
	    sizeof(KeptBlock) * std::size_t(cache->count - best));
    return base;
}

/*
 * Keeps a block handed back, when the thread keeps blocks and the block
 * fits in the cache; the oldest blocks make room for it. Returns false
 * when the caller is to free it.
 */

static bool
Keep(
    char *base,
    std::size_t capacity)
{
    MemoryCache *cache = ThreadCache();
    if (cache->interps <= 0 || capacity > CACHE_BYTES) {
	return false;
    }
    int drop = 0;
    std::size_t bytes = cache->bytes;
    while (drop < cache->count && (cache->count - drop >= int(CACHE_BLOCKS)
	    || bytes + capacity > CACHE_BYTES)) {
	bytes -= cache->blocks[drop].capacity;
	Tcl_Free(cache->blocks[drop].base);
	drop++;
    }
    cache->count -= drop;
    std::memmove(&cache->blocks[0], &cache->blocks[drop],
	    sizeof(KeptBlock) * std::size_t(cache->count));
    cache->blocks[cache->count++] = KeptBlock{base, capacity};
    cache->bytes = bytes + capacity;
    return true;
}

void *
SdAttemptAlloc(
    std::size_t size)
{
    if (size > SIZE_MAX - HEADER - GRAIN
	    || TooLargeForTcl(size + HEADER + GRAIN)) {
	return nullptr;
    }
    std::size_t capacity = size;
    char *base = nullptr;
    if (size >= MIN_CACHED) {
	base = TakeKept(size);
	capacity = (size + GRAIN - 1) / GRAIN * GRAIN;
    }
    if (base == nullptr) {
	base = TclBlock(HEADER + capacity);
	if (base == nullptr) {
	    return nullptr;
	}
	CapacityOf(base) = capacity;
    }
    return base + HEADER;
}

void
SdFree(
    void *ptr)
{
    if (ptr == nullptr) {
	return;
    }
    char *base = static_cast<char *>(ptr) - HEADER;
    const std::size_t capacity = CapacityOf(base);
    if (capacity < MIN_CACHED || !Keep(base, capacity)) {
	Tcl_Free(base);
    }
}

void *
SdAttemptRealloc(
    void *ptr,
    std::size_t size)
{
    if (ptr == nullptr) {
	return SdAttemptAlloc(size);
    }
    char *base = static_cast<char *>(ptr) - HEADER;
    const std::size_t capacity = CapacityOf(base);
    if (capacity < MIN_CACHED && size < MIN_CACHED) {
	/* Tcl's allocator resizes a small block, in place if it can. */
	char *moved = static_cast<char *>(Tcl_AttemptRealloc(base,
		static_cast<TclAllocSize>(HEADER + size)));
	if (moved == nullptr) {
	    return nullptr;
	}
	CapacityOf(moved) = size;
	return moved + HEADER;
    }
    if (capacity >= MIN_CACHED && size <= capacity) {
	return ptr;
    }
    void *grown = SdAttemptAlloc(size);
    if (grown == nullptr) {
	return nullptr;
    }
    std::memcpy(grown, ptr, capacity < size ? capacity : size);
    SdFree(ptr);
    return grown;
}
