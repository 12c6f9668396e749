/*
 * fuzz_rewrite.cpp --
 *
 *	Fuzz target of the line rewriting routine, DiffOptsRegsub, called
 *	directly. Input fields: flags (a field holding "i" asks for matching
 *	without regard to case), pattern, substitution, line. Without a line
 *	field the pattern object itself is the line, and without a
 *	substitution field it is the substitution too, which takes the
 *	routine's paths for shared objects.
 *
 *	The routine follows the rules of Tcl's regsub -all, so Tcl's own
 *	command is the oracle: both must fail together, and otherwise give
 *	the same text. A line that nothing matched must come back as the
 *	same object, and the objects handed in must keep their values and
 *	lose no reference.
 */

#include "fuzzsupport.h"
#include "seqdeltaInt.h"

#include <cstring>

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Tcl_Interp *interp = FuzzInterp();
    const std::vector<std::string> fields = InputFields(data, size);
    const bool nocase = fields[0].find('i') != std::string::npos;
    if (fields.size() > 1 && MayHangTclRegexp(fields[1])) {
	return 0;
    }

    Obj pattern = BytesObj(fields.size() > 1 ? fields[1] : "");
    Obj subst(fields.size() > 2 ? Tcl_NewStringObj(fields[2].data(),
	    int(fields[2].size())) : pattern.get());
    Obj line(fields.size() > 3 ? Tcl_NewStringObj(fields[3].data(),
	    int(fields[3].size())) : pattern.get());
    const std::string before[3] = {
	Tcl_GetString(pattern), Tcl_GetString(subst), Tcl_GetString(line)
    };
    const int refsBefore = line.get()->refCount;

    DiffOpts opts;
    InitDiffOpts(&opts);
    opts.ignore = nocase ? IGNORE_CASE : 0;
    Tcl_Obj *rewritten = nullptr;
    const int code = DiffOptsRegsub(nullptr, line, pattern, subst,
	    &rewritten, &opts);
    ObjRef result;
    result.adopt(rewritten);

    if (Tcl_GetString(pattern) != before[0]
	    || Tcl_GetString(subst) != before[1]
	    || Tcl_GetString(line) != before[2]) {
	Fail("the rewrite changed the value of an object handed in");
    }
    if (code == TCL_OK && rewritten == nullptr) {
	Fail("the rewrite succeeded without a result");
    }
    if (code != TCL_OK && rewritten != nullptr) {
	Fail("a failed rewrite wrote its result");
    }

    /* Tcl's regsub on the same objects, counting its matches. */
    std::vector<Tcl_Obj *> objv;
    std::vector<Obj> owned;
    for (const char *word : {"regsub", "-all", "-nocase", "--"}) {
	if (nocase || std::strcmp(word, "-nocase") != 0) {
	    owned.emplace_back(Tcl_NewStringObj(word, -1));
	    objv.push_back(owned.back());
	}
    }
    owned.emplace_back(Tcl_NewStringObj("::rewritten", -1));
    for (Tcl_Obj *word : {pattern.get(), line.get(), subst.get(),
	    owned.back().get()}) {
	objv.push_back(word);
    }
    const int oracleCode = Tcl_EvalObjv(interp, int(objv.size()),
	    objv.data(), TCL_EVAL_GLOBAL);
    int matches = 0;
    if (oracleCode == TCL_OK) {
	Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &matches);
    }
    Obj message(Tcl_GetObjResult(interp));
    Obj expected(Tcl_GetVar2Ex(interp, "::rewritten", nullptr,
	    TCL_GLOBAL_ONLY));
    Tcl_UnsetVar2(interp, "::rewritten", nullptr, TCL_GLOBAL_ONLY);
    Tcl_ResetResult(interp);

    if ((code == TCL_OK) != (oracleCode == TCL_OK)) {
	Fail("the rewrite returned %d where regsub returned %d (%.100s)",
		code, oracleCode, Tcl_GetString(message));
    }
    if (code != TCL_OK) {
	expected.reset();
	message.reset();
	if (line.get()->refCount != refsBefore) {
	    Fail("a failed rewrite kept a reference on the line");
	}
	return 0;
    }
    if (UnicodeOf(result) != UnicodeOf(expected)) {
	Fail("the rewrite gave \"%.100s\", regsub \"%.100s\"",
		Tcl_GetString(result), Tcl_GetString(expected));
    }
    if ((matches == 0) != (rewritten == line.get())) {
	Fail("regsub matched %d times; the rewrite %s the line", matches,
		rewritten == line.get() ? "handed back" : "copied");
    }
    result.reset();
    expected.reset();
    message.reset();
    if (line.get()->refCount != refsBefore) {
	Fail("the rewrite left %d references on the line, %d before",
		line.get()->refCount, refsBefore);
    }
    return 0;
}
