/*
 * smoke_test.cpp --
 *
 *	The test harness itself: the Tcl layer's owners work in the test
 *	interpreter.
 */

#include <gtest/gtest.h>

#include "testsupport.h"

TEST(Harness, ObjRefHoldsOneReference)
{
    ObjRef ref = Str("abc");
    EXPECT_EQ(ref.get()->refCount, 1);
    EXPECT_STREQ(Tcl_GetString(ref), "abc");
}
