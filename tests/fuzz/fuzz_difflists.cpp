/*
 * fuzz_difflists.cpp --
 *
 *	Fuzz target of SeqDelta::diffLists. Input fields: option words, list1,
 *	list2. A list field holding the byte 0x1d is cut there into elements;
 *	one without it is handed over as it is and parsed by Tcl as a list.
 *
 *	Beyond crashes and leaks it checks that the options are accepted
 *	exactly when the fuzzer's own reading of the words accepts them (and
 *	refused with Tcl's message otherwise), that a word that is not a list
 *	fails, that the chunks applied to list1 rebuild list2, every element
 *	they keep equal to its place in list2 by the byte rule, and, without
 *	-noempty, on lists short enough to be within the engine's bounds,
 *	that they keep as many elements as a longest common subsequence
 *	under both rules of line identity, counted by dynamic programming.
 */

#include "fuzzsupport.h"

namespace {

/* Lists up to this many elements are checked for a longest match. */
const std::size_t LCS_CHECKED_LENGTH = 60;

Obj
ListOperand(const std::string &field)
{
    if (field.find(char(ELEMENT_SEPARATOR)) == std::string::npos) {
	return BytesObj(field);
    }
    Obj list(Tcl_NewListObj(0, nullptr));
    for (const std::string &elem : SplitAt(field, char(ELEMENT_SEPARATOR))) {
	Tcl_ListObjAppendElement(nullptr, list, BytesObj(elem).get());
    }
    return list;
}

/*
 * The elements of a list operand as their bytes, parsed from a copy so
 * that the command's word keeps its form; false when it is not a list.
 */
bool
ElementBytes(Tcl_Obj *list, std::vector<std::string> *elements)
{
    Obj copy(Tcl_DuplicateObj(list));
    int count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(nullptr, copy, &count, &elems) != TCL_OK) {
	return false;
    }
    for (int k = 0; k < count; k++) {
	elements->push_back(BytesOf(elems[k]));
    }
    return true;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInterp();
    const std::vector<std::string> fields = InputFields(data, size);

    std::vector<Obj> owned;
    std::vector<Tcl_Obj *> optionWords;
    for (const std::string &option : OptionWords(fields[0])) {
	owned.push_back(BytesObj(option));
	optionWords.push_back(owned.back());
    }
    Obj list1 = ListOperand(fields.size() > 1 ? fields[1] : "");
    Obj list2 = ListOperand(fields.size() > 2 ? fields[2] : "");
    std::vector<Tcl_Obj *> words = optionWords;
    words.push_back(list1);
    words.push_back(list2);

    std::vector<std::string> elems1, elems2;
    const bool lists = ElementBytes(list1, &elems1)
	    && ElementBytes(list2, &elems2);

    const CallResult call = CallCommand("::SeqDelta::diffLists", words);
    const ParsedOptions o = ParseOptionWords(optionWords, listsOptionNames);
    if (!CheckOptionOutcome("diffLists", call, o)) {
	return 0;
    }
    if (!lists) {
	if (call.code != TCL_ERROR) {
	    Fail("diffLists took a word that is not a list");
	}
	return 0;
    }
    if (call.code != TCL_OK) {
	Fail("diffLists failed on good words: %.200s",
		Tcl_GetString(call.value));
    }

    const std::size_t m = elems1.size(), n = elems2.size();
    const auto kept = ApplyChunks(call.value, 0, 0, m, n,
	    [&](std::size_t i, std::size_t j) {
		return SameByBytes(elems1[i - 1], elems2[j - 1], o.ignore);
	    });

    if (!o.noempty && m <= LCS_CHECKED_LENGTH && n <= LCS_CHECKED_LENGTH) {
	std::vector<LineUnits> units1, units2;
	for (const std::string &e : elems1) {
	    units1.push_back(UnitsOf(e, o.ignore));
	}
	for (const std::string &e : elems2) {
	    units2.push_back(UnitsOf(e, o.ignore));
	}
	const std::size_t best = LcsLength(m, n,
		[&](std::size_t i, std::size_t j) {
		    return units1[i] == units2[j];
		});
	if (kept.size() != best) {
	    Fail("diffLists keeps %zu elements, a longest common subsequence "
		    "has %zu: %.200s", kept.size(), best,
		    Tcl_GetString(call.value));
	}
    }
    return 0;
}
