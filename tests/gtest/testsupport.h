/*
 * testsupport.h --
 *
 *	Helpers shared by the engine tests.
 */

#ifndef SEQDELTA_TESTSUPPORT_H
#define SEQDELTA_TESTSUPPORT_H

#include "seqdeltaInt.h"

#include <string>
#include <vector>

/* The interpreter the tests run in; its stubs table is bound. */
Tcl_Interp *TestInterp();

/* A new string object with one reference, owned by the holder. */
inline ObjRef
Str(const std::string &text)
{
    return ObjRef(Tcl_NewStringObj(text.data(), (int) text.size()));
}

/* The hash of a line without ignore options: h = h * 129 + byte. */
inline Uint
RawHash(const std::string &line)
{
    Uint h = 0;
    for (unsigned char c : line) {
	h = h * 129 + c;
    }
    return h;
}

#endif /* SEQDELTA_TESTSUPPORT_H */
