/*
 * testsupport.h --
 *
 *	Helpers shared by the tests of the Tcl layer, which run in a real
 *	interpreter.
 */

#ifndef SEQDELTA_TESTSUPPORT_H
#define SEQDELTA_TESTSUPPORT_H

#include <gtest/gtest.h>

#include "seqdeltaInt.h"

#include <string>
#include <vector>

/* The interpreter the tests run in; its stubs table is bound. */
Tcl_Interp *TestInterp();

/* A new string object with one reference, owned by the holder. */
inline ObjRef
Str(const std::string &text)
{
    return ObjRef(Tcl_NewStringObj(text.data(), (Tcl_Size) text.size()));
}

/*
 * Parses option words as a command with the given table does, between
 * the command name and two operands; returns the parser's code, leaving
 * its message in the test interpreter.
 */

inline int
ParseWords(const std::vector<std::string> &words, const DiffOptionSpec *table,
	CallOptions *opts)
{
    std::vector<ObjRef> refs;
    refs.push_back(Str("command"));
    for (const std::string &word : words) {
	refs.push_back(Str(word));
    }
    refs.push_back(Str("operand1"));
    refs.push_back(Str("operand2"));

    std::vector<Tcl_Obj *> objv;
    for (const ObjRef &ref : refs) {
	objv.push_back(ref.get());
    }
    return ParseOptions(TestInterp(), (int) objv.size(), objv.data(), table,
	    opts);
}

/*
 * A command's options record as the tests use it: the engine's fields
 * through ->, the whole record through get().
 */

class DiffOptsScope {
public:
    CallOptions *get() { return &call_; }
    DiffOpts *engine() { return &call_.engine; }
    DiffOpts *operator->() { return &call_.engine; }

private:
    CallOptions call_;
};

#endif /* SEQDELTA_TESTSUPPORT_H */
