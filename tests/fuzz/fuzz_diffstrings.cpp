/*
 * fuzz_diffstrings.cpp --
 *
 *	Fuzz target of SeqDelta::diffStrings, and with FUZZ_DIFFSTRINGS2
 *	defined of SeqDelta::diffStrings2; both take the same words. Input
 *	fields: option words, line1, line2, as bytes (invalid UTF-8 and NUL
 *	bytes included).
 *
 *	Checks: the options are accepted exactly when each is a unique
 *	abbreviation of a name of the table; the result has the shape of a
 *	list of pairs; the pieces of each side join back to that side; and
 *	the equal pairs are equal under the options. For diffStrings2 without
 *	-b, -w and -words the equal pairs also hold a longest common
 *	subsequence of the two strings.
 */

#include "fuzzsupport.h"

#include <algorithm>

namespace {

#ifdef FUZZ_DIFFSTRINGS2
const char *const commandName = "::SeqDelta::diffStrings2";
#else
const char *const commandName = "::SeqDelta::diffStrings";
#endif

const char *const optionNames[] = {
    "-nocase", "-i", "-b", "-w", "-words", nullptr
};

struct StringOpts {
    bool nocase = false;
    bool space = false;		/* -b or -w. */
    bool words = false;
};

bool
SameChar(Tcl_UniChar a, Tcl_UniChar b, bool nocase)
{
    return a == b || (nocase && Tcl_UniCharToLower(a) == Tcl_UniCharToLower(b));
}

bool
SameText(const UniString &a, const UniString &b, bool nocase)
{
    if (a.size() != b.size()) {
	return false;
    }
    for (std::size_t k = 0; k < a.size(); k++) {
	if (!SameChar(a[k], b[k], nocase)) {
	    return false;
	}
    }
    return true;
}

UniString
TrimSpace(const UniString &s, bool front, bool back)
{
    std::size_t from = 0, to = s.size();
    while (front && from < to && Tcl_UniCharIsSpace(s[from])) {
	from++;
    }
    while (back && to > from && Tcl_UniCharIsSpace(s[to - 1])) {
	to--;
    }
    return UniString(s.begin() + long(from), s.begin() + long(to));
}

std::size_t
LcsLength(const UniString &a, const UniString &b, bool nocase)
{
    std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (Tcl_UniChar x : a) {
	for (std::size_t j = 1; j <= b.size(); j++) {
	    next[j] = SameChar(x, b[j - 1], nocase) ? row[j - 1] + 1
		    : std::max(row[j], next[j - 1]);
	}
	std::swap(row, next);
    }
    return row[b.size()];
}

/*
 * diffStrings: the first and the last pair carry the white space left out
 * under -b and -w (a single pair carries both); the pairs the middle
 * matcher found equal are equal.
 */
[[maybe_unused]] void
CheckEqualPairsStrings(const std::vector<std::pair<UniString, UniString>> &pairs,
	const StringOpts &o)
{
    for (std::size_t p = 0; p < pairs.size(); p += 2) {
	const bool first = p == 0, last = p + 1 == pairs.size();
	UniString a = pairs[p].first, b = pairs[p].second;
	if (o.space && (first || last)) {
	    a = TrimSpace(a, first, last);
	    b = TrimSpace(b, first, last);
	}
	if (!SameText(a, b, o.nocase)) {
	    Fail("equal pair %zu of %zu differs", p / 2, pairs.size());
	}
    }
}

/*
 * diffStrings2: equal pairs pair characters one to one; under -b and -w
 * the leading white space of the two strings may pair two different
 * white space characters.
 */
[[maybe_unused]] void
CheckEqualPairsStrings2(const std::vector<std::pair<UniString, UniString>> &pairs,
	const StringOpts &o, const UniString &s1, const UniString &s2)
{
    std::size_t lead1 = 0, lead2 = 0;
    while (o.space && lead1 < s1.size() && Tcl_UniCharIsSpace(s1[lead1])) {
	lead1++;
    }
    while (o.space && lead2 < s2.size() && Tcl_UniCharIsSpace(s2[lead2])) {
	lead2++;
    }

    std::size_t equal = 0, pos1 = 0, pos2 = 0;
    for (std::size_t p = 0; p < pairs.size(); p++) {
	const UniString &a = pairs[p].first, &b = pairs[p].second;
	if (p % 2 == 0) {
	    if (a.size() != b.size()) {
		Fail("equal pair %zu has pieces of %zu and %zu characters",
			p / 2, a.size(), b.size());
	    }
	    for (std::size_t k = 0; k < a.size(); k++) {
		const bool leading = pos1 + k < lead1 && pos2 + k < lead2;
		if (!SameChar(a[k], b[k], o.nocase) && !leading) {
		    Fail("equal pair %zu differs at %zu", p / 2, k);
		}
	    }
	    equal += a.size();
	}
	pos1 += a.size();
	pos2 += b.size();
    }
    if (!o.space && !o.words && s1.size() * s2.size() <= 1000000) {
	const std::size_t best = LcsLength(s1, s2, o.nocase);
	if (equal != best) {
	    Fail("equal pairs hold %zu characters, a longest common "
		    "subsequence %zu", equal, best);
	}
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Tcl_Interp *interp = FuzzInterp();
    const std::vector<std::string> fields = InputFields(data, size);

    std::vector<ObjRef> owned;
    std::vector<Tcl_Obj *> words;
    StringOpts o;
    bool optionsValid = true;
    for (const std::string &option : OptionWords(fields[0])) {
	owned.push_back(BytesObj(option));
	words.push_back(owned.back());
	int index;
	if (Tcl_GetIndexFromObj(nullptr, owned.back(), optionNames, "option",
		0, &index) != TCL_OK) {
	    optionsValid = false;
	    continue;
	}
	o.nocase = o.nocase || index <= 1;
	o.space = o.space || index == 2 || index == 3;
	o.words = o.words || index == 4;
    }
    ObjRef line1 = BytesObj(fields.size() > 1 ? fields[1] : "");
    ObjRef line2 = BytesObj(fields.size() > 2 ? fields[2] : "");
    words.push_back(line1);
    words.push_back(line2);

    CallResult call = CallCommand(commandName, words);
    if (call.code != (optionsValid ? TCL_OK : TCL_ERROR)) {
	Fail("%s returned %d for %s options: %s", commandName, call.code,
		optionsValid ? "good" : "bad", Tcl_GetString(call.value));
    }
    if (call.code != TCL_OK) {
	return 0;
    }

#ifdef FUZZ_DIFFSTRINGS2
    const auto pairs = CheckPieces(call.value, line1, line2);
    CheckEqualPairsStrings2(pairs, o, UnicodeOf(line1), UnicodeOf(line2));
#else
    const auto pairs = CheckPieces(call.value, line1, line2);
    CheckEqualPairsStrings(pairs, o);
#endif
    (void) interp;
    return 0;
}
