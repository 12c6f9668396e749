/*
 * fuzz_difflists.cpp --
 *
 *	Fuzz target of SeqDelta::diffLists. Input fields: option words, list1,
 *	list2. A list field holding the byte 0x1d is cut there into elements;
 *	one without it is handed over as it is and parsed by Tcl as a list.
 *
 *	Beyond crashes and leaks it checks that the options are accepted
 *	exactly when the command's option loop accepts them, that the chunk
 *	list is well formed and every pair it leaves matched is equal under
 *	the options, and that the result is the one the engine's J vector
 *	gives: a valid, strictly increasing matching of equal hashes which,
 *	without -noempty, is as long as a longest common subsequence of the
 *	hashes.
 */

#include "fuzzsupport.h"

#include <algorithm>

namespace {

ObjRef
ListOperand(const std::string &field)
{
    if (field.find(char(ELEMENT_SEPARATOR)) == std::string::npos) {
	return BytesObj(field);
    }
    ObjRef list(Tcl_NewListObj(0, nullptr));
    for (const std::string &elem : SplitAt(field, char(ELEMENT_SEPARATOR))) {
	Tcl_ListObjAppendElement(nullptr, list, BytesObj(elem).get());
    }
    return list;
}

/* Length of a longest common subsequence of two hash sequences. */
Uint
LcsLength(const std::vector<Uint> &a, const std::vector<Uint> &b)
{
    std::vector<Uint> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (Uint x : a) {
	for (std::size_t j = 1; j <= b.size(); j++) {
	    next[j] = x == b[j - 1] ? row[j - 1] + 1
		    : std::max(row[j], next[j - 1]);
	}
	std::swap(row, next);
    }
    return row[b.size()];
}

/*
 * Runs the engine on the lists as the command does and returns the
 * result the command must give, after checking the J vector.
 */
ObjRef
ExpectedResult(Tcl_Obj *list1, Tcl_Obj *list2, const DiffOpts *opts)
{
    int m, n;
    Tcl_Obj **e1, **e2;
    Tcl_ListObjGetElements(nullptr, list1, &m, &e1);
    Tcl_ListObjGetElements(nullptr, list2, &n, &e2);
    /* Hashing may convert the elements but not the lists. */
    std::vector<Tcl_Obj *> elems1(e1, e1 + m), elems2(e2, e2 + n);

    std::vector<Uint> hash1(m), hash2(n);
    SdBlock<VEntry> V(std::size_t(n) + 1);
    for (int k = 1; k <= n; k++) {
	V[k].serial = Uint(k);
	Hash(elems2[k - 1], opts, 0, &V[k].hash, &V[k].realhash);
	hash2[k - 1] = V[k].hash;
    }
    std::qsort(V.get() + 1, std::size_t(n), sizeof(VEntry), CompareV);
    SdBlock<EEntry> E(BuildEVector(V.get(), Uint(n)));
    SdBlock<PEntry> P(std::size_t(m) + 1);
    for (int i = 1; i <= m; i++) {
	Hash(elems1[i - 1], opts, 1, &P[i].hash, &P[i].realhash);
	P[i].eclass = n > 0 ? FindEClass(V.get(), Uint(n), E.get(), P[i].hash)
		: 0;
	hash1[i - 1] = P[i].hash;
    }

    ObjRef expected(Tcl_NewListObj(0, nullptr));
    if (m == 0 || n == 0) {
	if (m != 0 || n != 0) {
	    AppendChunk(nullptr, expected, opts, 1, m, 1, n);
	}
	return expected;
    }

    SdBlock<Uint> J(LcsCore(nullptr, Uint(m), Uint(n), P.get(), E.get(),
	    opts));
    Uint matched = 0, last = 0;
    for (int i = 1; i <= m; i++) {
	if (J[i] == 0) {
	    continue;
	}
	if (J[i] <= last || J[i] > Uint(n)) {
	    Fail("J[%d] = %u after %u, n = %d", i, J[i], last, n);
	}
	if (hash1[i - 1] != hash2[J[i] - 1]) {
	    Fail("J pairs lines %d and %u of different hashes", i, J[i]);
	}
	last = J[i];
	matched++;
    }
    if (!opts->noempty && std::size_t(m) * std::size_t(n) <= 250000) {
	const Uint best = LcsLength(hash1, hash2);
	if (matched != best) {
	    Fail("J matches %u lines, a longest common subsequence has %u",
		    matched, best);
	}
    }
    for (int i = 1; i <= m; i++) {
	if (J[i] != 0 && CompareObjects(elems1[i - 1], elems2[J[i] - 1],
		opts) != 0) {
	    J[i] = 0;
	}
    }
    expected.reset(BuildResultFromJ(nullptr, opts, Uint(m), Uint(n),
	    J.get()));
    return expected;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Tcl_Interp *interp = FuzzInterp();
    const std::vector<std::string> fields = InputFields(data, size);
    const std::vector<std::string> options = OptionWords(fields[0]);

    std::vector<ObjRef> owned;
    std::vector<Tcl_Obj *> words;
    for (const std::string &option : options) {
	owned.push_back(BytesObj(option));
	words.push_back(owned.back());
    }
    ObjRef list1 = ListOperand(fields.size() > 1 ? fields[1] : "");
    ObjRef list2 = ListOperand(fields.size() > 2 ? fields[2] : "");
    words.push_back(list1);
    words.push_back(list2);

    CallResult call = CallCommand("::SeqDelta::diffLists", words);

    /* The same option loop and list parsing, run here. */
    std::vector<Tcl_Obj *> objv(1, list1.get());
    objv.insert(objv.end(), words.begin(), words.end());
    DiffOptsScope opts;
    int expectedCode = ParseDiffOpts(interp, int(objv.size()), objv.data(),
	    diffListsOptions, opts.get());
    int length;
    if (expectedCode == TCL_OK
	    && (Tcl_ListObjLength(interp, list1, &length) != TCL_OK
	    || Tcl_ListObjLength(interp, list2, &length) != TCL_OK)) {
	expectedCode = TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    if (call.code != expectedCode) {
	Fail("diffLists returned %d where %d was due: %s", call.code,
		expectedCode, Tcl_GetString(call.value));
    }
    if (call.code != TCL_OK) {
	return 0;
    }

    NormaliseOpts(opts.get());
    opts->rangeFrom1 = 0;
    opts->rangeFrom2 = 0;

    const bool plain = opts->ignore == 0;
    int m, n;
    Tcl_Obj **elems1, **elems2;
    Tcl_ListObjGetElements(nullptr, list1, &m, &elems1);
    Tcl_ListObjGetElements(nullptr, list2, &n, &elems2);
    for (const auto &pair : MatchedPairs(call.value, 0, 0, Uint(m),
	    Uint(n))) {
	Tcl_Obj *a = elems1[pair.first - 1], *b = elems2[pair.second - 1];
	Uint hashA, hashB, realA, realB;
	Hash(a, opts.get(), 1, &hashA, &realA);
	Hash(b, opts.get(), 0, &hashB, &realB);
	if (hashA != hashB || CompareObjects(a, b, opts.get()) != 0) {
	    Fail("elements %u and %u are matched but differ", pair.first,
		    pair.second);
	}

	/*
	 * Without ignore options and rewrites, the chunks applied to the
	 * first input must give the second: matched elements are the same
	 * text.
	 */
	if (plain && BytesOf(a) != BytesOf(b)) {
	    Fail("elements %u and %u are matched but not the same text",
		    pair.first, pair.second);
	}
	Tcl_ListObjGetElements(nullptr, list1, &m, &elems1);
	Tcl_ListObjGetElements(nullptr, list2, &n, &elems2);
    }

    ObjRef expected = ExpectedResult(list1, list2, opts.get());
    if (std::string(Tcl_GetString(expected)) != Tcl_GetString(call.value)) {
	Fail("diffLists gave {%.200s}, the engine {%.200s}",
		Tcl_GetString(call.value), Tcl_GetString(expected));
    }
    return 0;
}
