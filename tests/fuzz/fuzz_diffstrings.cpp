/*
 * fuzz_diffstrings.cpp --
 *
 *	Fuzz target of SeqDelta::diffStrings, and with FUZZ_DIFFSTRINGS2
 *	defined of SeqDelta::diffStrings2; both take the same words. Input
 *	fields: option words, line1, line2, as bytes (invalid UTF-8 and NUL
 *	bytes included).
 *
 *	Checks: the options are accepted exactly when the fuzzer's own
 *	reading of the words accepts them, and refused with Tcl's message
 *	otherwise; the result is a list of pairs whose pieces join back to
 *	each string; and every equal pair is equal under the options,
 *	character by character with Tcl's case mapping. diffStrings leaves
 *	white space at both ends out of the comparison under -b and -w, so
 *	its first and last pairs may differ there; diffStrings2 pairs the
 *	leading white space of the two strings under them. For diffStrings2
 *	without -b, -w and -words, on strings short enough to be within the
 *	engine's bounds, the equal pairs also hold as many characters as a
 *	longest common subsequence, counted by dynamic programming.
 */

#include "fuzzsupport.h"

namespace {

/* Whether a string holds a half of a UTF-16 surrogate pair. */
bool
HoldsSurrogates(const UniString &s)
{
    for (auto c : s) {
	if (c >= 0xD800 && c <= 0xDFFF) {
	    return true;
	}
    }
    return false;
}

/* Whether a cut at pos falls between a high and a low surrogate. */
bool
CutsSurrogatePair(const UniString &s, std::size_t pos)
{
    return pos > 0 && pos < s.size() && s[pos - 1] >= 0xD800
	    && s[pos - 1] <= 0xDBFF && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF;
}

#ifdef FUZZ_DIFFSTRINGS2
const char *const commandName = "::SeqDelta::diffStrings2";
#else
const char *const commandName = "::SeqDelta::diffStrings";
#endif

/* Strings up to this many characters are checked for a longest match. */
const std::size_t LCS_CHECKED_LENGTH = 100;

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

/*
 * Both commands: no piece begins between the two halves of a character
 * beyond U+FFFF, in either string.
 */
void
CheckWholeCharacters(const std::vector<std::pair<UniString, UniString>> &pairs,
	const UniString &s1, const UniString &s2)
{
    std::size_t pos1 = 0, pos2 = 0;
    for (std::size_t p = 0; p < pairs.size(); p++) {
	if (CutsSurrogatePair(s1, pos1) || CutsSurrogatePair(s2, pos2)) {
	    Fail("pair %zu starts between the halves of a character", p);
	}
	pos1 += pairs[p].first.size();
	pos2 += pairs[p].second.size();
    }
}

/*
 * diffStrings: the first and the last pair carry the white space left out
 * under -b and -w (a single pair carries both); every equal pair is equal
 * once that is set aside.
 */
[[maybe_unused]] void
CheckEqualPairsStrings(const std::vector<std::pair<UniString, UniString>> &pairs,
	const ParsedOptions &o)
{
    const bool space = o.ignore.spaceChange || o.ignore.allSpace;
    for (std::size_t p = 0; p < pairs.size(); p += 2) {
	const bool first = p == 0, last = p + 1 == pairs.size();
	UniString a = pairs[p].first, b = pairs[p].second;
	if (space && (first || last)) {
	    a = TrimSpace(a, first, last);
	    b = TrimSpace(b, first, last);
	}
	if (!SameText(a, b, o.ignore.nocase)) {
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
	const ParsedOptions &o, const UniString &s1, const UniString &s2)
{
    const bool space = o.ignore.spaceChange || o.ignore.allSpace;
    std::size_t lead1 = 0, lead2 = 0;
    while (space && lead1 < s1.size() && Tcl_UniCharIsSpace(s1[lead1])) {
	lead1++;
    }
    while (space && lead2 < s2.size() && Tcl_UniCharIsSpace(s2[lead2])) {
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
		if (!SameChar(a[k], b[k], o.ignore.nocase) && !leading) {
		    Fail("equal pair %zu differs at %zu", p / 2, k);
		}
	    }
	    equal += a.size();
	}
	pos1 += a.size();
	pos2 += b.size();
    }
    /*
     * A cut never falls between the two halves of a character beyond
     * U+FFFF: the engine gives up equal characters to keep such a pair
     * whole, so strings holding halves are not held to the longest count.
     */
    if (!space && !o.words && s1.size() <= LCS_CHECKED_LENGTH
	    && s2.size() <= LCS_CHECKED_LENGTH && !HoldsSurrogates(s1)
	    && !HoldsSurrogates(s2)) {
	const std::size_t best = LcsLength(s1.size(), s2.size(),
		[&](std::size_t i, std::size_t j) {
		    return SameChar(s1[i], s2[j], o.ignore.nocase);
		});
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
    FuzzInterp();
    const std::vector<std::string> fields = InputFields(data, size);

    std::vector<Obj> owned;
    std::vector<Tcl_Obj *> optionWords;
    for (const std::string &option : OptionWords(fields[0])) {
	owned.push_back(BytesObj(option));
	optionWords.push_back(owned.back());
    }
    Obj line1 = BytesObj(fields.size() > 1 ? fields[1] : "");
    Obj line2 = BytesObj(fields.size() > 2 ? fields[2] : "");
    std::vector<Tcl_Obj *> words = optionWords;
    words.push_back(line1);
    words.push_back(line2);

    const CallResult call = CallCommand(commandName, words);
    const ParsedOptions o = ParseOptionWords(optionWords, stringsOptionNames);
    if (!CheckOptionOutcome(commandName, call, o)) {
	return 0;
    }
    if (call.code != TCL_OK) {
	Fail("%s failed on good options: %.200s", commandName,
		Tcl_GetString(call.value));
    }

    const auto pairs = CheckPieces(call.value, line1, line2);
    CheckWholeCharacters(pairs, UnicodeOf(line1), UnicodeOf(line2));
#ifdef FUZZ_DIFFSTRINGS2
    CheckEqualPairsStrings2(pairs, o, UnicodeOf(line1), UnicodeOf(line2));
#else
    CheckEqualPairsStrings(pairs, o);
#endif
    return 0;
}
