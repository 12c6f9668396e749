/*
 * smoke_test.cpp --
 *
 *	The test harness itself: the package's memory calls and owners work
 *	in the test interpreter.
 */

#include <gtest/gtest.h>

#include "testsupport.h"

TEST(Harness, BlockOwnerGrowsAndFrees)
{
    SdBlock<Uint> block(std::size_t(4));
    for (Uint i = 0; i < 4; i++) {
	block[i] = i;
    }
    block.resize(1000);
    block[999] = 7;
    EXPECT_EQ(block[3], 3u);
    EXPECT_EQ(block[999], 7u);
}

TEST(Harness, ObjRefHoldsOneReference)
{
    ObjRef ref = Str("abc");
    EXPECT_EQ(ref.get()->refCount, 1);
    EXPECT_STREQ(Tcl_GetString(ref), "abc");
}
