/*
 * kept_memory_test.cpp --
 *
 *	The blocks a thread keeps between calls: kept only while an
 *	interpreter of the thread has loaded the package, handed out again to
 *	a request they fit, bounded, and freed with the thread's last such
 *	interpreter. The builds on the C library's allocator keep nothing.
 */

#include "testsupport.h"

#include <cstring>
#include <vector>

namespace {

#ifdef SEQDELTA_SYSTEM_ALLOC
#define SKIP_WITHOUT_CACHE() GTEST_SKIP() << "the C library's allocator keeps nothing"
#else
#define SKIP_WITHOUT_CACHE() ((void) 0)
#endif

/* An interpreter that has loaded the package, as far as memory goes. */
class LoadingInterp {
public:
    LoadingInterp() : interp_(Tcl_CreateInterp()) {
	KeepMemoryForInterp(interp_);
    }
    ~LoadingInterp() { Delete(); }
    void Delete() {
	if (interp_ != nullptr) {
	    Tcl_DeleteInterp(interp_);
	    interp_ = nullptr;
	}
    }
    Tcl_Interp *get() const { return interp_; }

private:
    Tcl_Interp *interp_;
};

const std::size_t LARGE = 4 * KEPT_BLOCK_MIN;

TEST(KeptMemory, NothingKeptWithoutAnInterpreterThatLoadedThePackage)
{
    SKIP_WITHOUT_CACHE();
    ASSERT_EQ(KeptMemory(), 0u);
    void *block = SdAttemptAlloc(LARGE);
    ASSERT_NE(block, nullptr);
    SdFree(block);
    EXPECT_EQ(KeptMemory(), 0u);
}

TEST(KeptMemory, ALargeBlockIsKeptAndHandedOutAgain)
{
    SKIP_WITHOUT_CACHE();
    LoadingInterp interp;
    void *block = SdAttemptAlloc(LARGE);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5a, LARGE);
    SdFree(block);
    EXPECT_GE(KeptMemory(), LARGE);

    /* A request a little smaller fits it; a small one never takes it. */
    void *small = SdAttemptAlloc(100);
    ASSERT_NE(small, nullptr);
    EXPECT_GE(KeptMemory(), LARGE);
    void *again = SdAttemptAlloc(LARGE - 1000);
    EXPECT_EQ(again, block);
    EXPECT_EQ(KeptMemory(), 0u);
    SdFree(small);
    SdFree(again);
    interp.Delete();
    EXPECT_EQ(KeptMemory(), 0u);
}

TEST(KeptMemory, ABlockMuchLargerThanARequestStaysKept)
{
    SKIP_WITHOUT_CACHE();
    LoadingInterp interp;
    void *block = SdAttemptAlloc(16 * LARGE);
    ASSERT_NE(block, nullptr);
    SdFree(block);
    const std::size_t kept = KeptMemory();
    void *other = SdAttemptAlloc(LARGE);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, block);
    EXPECT_EQ(KeptMemory(), kept);
    SdFree(other);
}

TEST(KeptMemory, TheBoundsHold)
{
    SKIP_WITHOUT_CACHE();
    LoadingInterp interp;

    /* More blocks than are kept, and more bytes. */
    std::vector<void *> blocks;
    const std::size_t size = KEPT_BYTES_MAX / KEPT_BLOCKS_MAX * 2;
    for (std::size_t b = 0; b < KEPT_BLOCKS_MAX + 4; b++) {
	blocks.push_back(SdAttemptAlloc(size));
	ASSERT_NE(blocks.back(), nullptr);
    }
    for (void *block : blocks) {
	SdFree(block);
	EXPECT_LE(KeptMemory(), std::size_t(KEPT_BYTES_MAX));
    }
    EXPECT_GT(KeptMemory(), 0u);

    std::vector<void *> many;
    for (std::size_t b = 0; b < KEPT_BLOCKS_MAX + 4; b++) {
	many.push_back(SdAttemptAlloc(KEPT_BLOCK_MIN));
	ASSERT_NE(many.back(), nullptr);
    }
    for (void *block : many) {
	SdFree(block);
    }
    EXPECT_LE(KeptMemory(), std::size_t(KEPT_BYTES_MAX));

    /* A block larger than the whole bound is not kept. */
    interp.Delete();
    LoadingInterp again;
    void *huge = SdAttemptAlloc(KEPT_BYTES_MAX + 1);
    ASSERT_NE(huge, nullptr);
    SdFree(huge);
    EXPECT_EQ(KeptMemory(), 0u);
}

TEST(KeptMemory, FreedWithTheThreadsLastLoadingInterpreter)
{
    SKIP_WITHOUT_CACHE();
    LoadingInterp first;
    LoadingInterp second;
    KeepMemoryForInterp(second.get());	/* Loaded twice: counted once. */
    SdFree(SdAttemptAlloc(LARGE));
    EXPECT_GT(KeptMemory(), 0u);
    second.Delete();
    EXPECT_GT(KeptMemory(), 0u);
    first.Delete();
    EXPECT_EQ(KeptMemory(), 0u);
}

/*
 * Resizing keeps the bytes, whichever way a block goes: small to small,
 * small to large, large to larger, large to smaller.
 */

TEST(KeptMemory, ResizingKeepsTheBytes)
{
    LoadingInterp interp;
    const std::size_t sizes[] = {100, 3000, LARGE, 3 * LARGE, LARGE / 2, 50};
    unsigned char *block = nullptr;
    std::size_t held = 0;
    for (std::size_t size : sizes) {
	void *moved = SdAttemptRealloc(block, size);
	ASSERT_NE(moved, nullptr) << size;
	block = static_cast<unsigned char *>(moved);
	const std::size_t kept = held < size ? held : size;
	for (std::size_t i = 0; i < kept; i++) {
	    ASSERT_EQ(block[i], (unsigned char) (i * 7)) << size << " " << i;
	}
	for (std::size_t i = 0; i < size; i++) {
	    block[i] = (unsigned char) (i * 7);
	}
	held = size;
    }
    SdFree(block);
}

}  // namespace
