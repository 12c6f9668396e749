/*
 * main.cpp --
 *
 *	Runs the engine tests with a real interpreter, whose stubs table the
 *	package's code calls through, as it does when loaded by tclsh.
 */

#include <gtest/gtest.h>

#include "testsupport.h"

Tcl_Interp *CreateTestInterp(const char *argv0);
void DeleteTestInterp(Tcl_Interp *interp);

static Tcl_Interp *testInterp;

Tcl_Interp *
TestInterp()
{
    return testInterp;
}

int
main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testInterp = CreateTestInterp(argv[0]);
    if (Tcl_InitStubs(testInterp, "8.6-", 0) == nullptr) {
	return 1;
    }
    int status = RUN_ALL_TESTS();
    DeleteTestInterp(testInterp);
    return status;
}
