/*
 * fuzzsupport.cpp --
 *
 *	The interpreter, input layout, command calls and oracles that the
 *	fuzz targets share. Nothing here calls into the package except
 *	through its commands: the oracles are written from the rules, with
 *	Tcl's own services where a rule names them.
 */

#include "fuzzsupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

// Declared by hand, so both signatures must stay in step with their definitions; the C linkage
// makes the linker look for Seqdelta_Init under its plain name.
extern "C" int Seqdelta_Init(Tcl_Interp *interp);
Tcl_Interp *CreateTestInterp(const char *argv0);

// One interpreter, made on the first call, serves every input of the run. Whatever a target leaves
// in it is still there for the next input, which is why callers reset the result and unset their
// variables.
Tcl_Interp *
FuzzInterp()
{
    static Tcl_Interp *interp = nullptr;

    if (interp == nullptr) {
	interp = CreateTestInterp("seqdelta-fuzz");
	if (Seqdelta_Init(interp) != TCL_OK) {
	    std::fprintf(stderr, "cannot initialise the package\n");
	    std::abort();
	}
    }
    return interp;
}

// Does not return. Callers rely on that: after a failed parse, for instance, KeptPairs would
// otherwise go on to read a count and an element array that were never filled in. The abort is
// what the fuzzer records as a crash.
void
Fail(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("INVARIANT BROKEN: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

// Looks for a backslash followed by 1 to 9, a back reference in a Tcl pattern. The scan is purely
// textual, so an escaped backslash before a digit counts too, and diffFiles' target, which passes
// its whole option field, also drops inputs with \1 in a substitution.
bool
MayHangTclRegexp(const std::string &text)
{
    for (std::size_t k = 0; k + 1 < text.size(); k++) {
	if (text[k] == '\\' && text[k + 1] >= '1' && text[k + 1] <= '9') {
	    return true;
	}
    }
    return false;
}

// Compares the trail bytes at the end with the number the byte before them announces. E2 82 at the
// end gives one trail byte where E2 announces two, so true; E2 82 AC gives two of two, so false.
bool
EndsInsideCharacter(const std::string &bytes)
{
    std::size_t trail = 0;
    std::size_t k = bytes.size();
    // Trail bytes have the form 10xxxxxx. Three is the most a lead byte can announce below, so a
    // longer run of them needs no further look.
    while (k > 0 && trail < 3
	    && ((unsigned char) bytes[k - 1] & 0xC0) == 0x80) {
	k--;
	trail++;
    }
    // The string is empty or holds nothing but trail bytes: there is no lead byte to leave
    // unfinished.
    if (k == 0) {
	return false;
    }
    const unsigned char lead = (unsigned char) bytes[k - 1];
    const std::size_t announced = (lead >= 0xF0 && lead <= 0xF7) ? 3
	    : (lead >= 0xE0 && lead <= 0xEF) ? 2
	    : (lead >= 0xC0 && lead <= 0xDF) ? 1 : 0;
    return trail < announced;
}

// Gives one piece more than there are separators, empty ones included, so the result is never
// empty: "" gives one empty piece. The targets count on this when they read fields[0] without a
// check.
std::vector<std::string>
SplitAt(const std::string &text, char sep)
{
    std::vector<std::string> pieces(1);
    for (char c : text) {
	if (c == sep) {
	    pieces.emplace_back();
	} else {
	    pieces.back().push_back(c);
	}
    }
    return pieces;
}

std::vector<std::string>
InputFields(const std::uint8_t *data, std::size_t size)
{
    return SplitAt(std::string(reinterpret_cast<const char *>(data), size),
	    char(FIELD_SEPARATOR));
}

std::vector<std::string>
OptionWords(const std::string &field)
{
    // SplitAt would turn an empty field into one empty word, which LookUpOption refuses; without
    // this case no input could call a command with no options at all.
    if (field.empty()) {
	return {};
    }
    return SplitAt(field, char(WORD_SEPARATOR));
}

// The length is passed along, so a NUL byte does not end the value, and the bytes are handed over
// without any check that they are valid UTF-8.
Obj
BytesObj(const std::string &bytes)
{
    return Obj(Tcl_NewStringObj(bytes.data(), int(bytes.size())));
}

std::string
BytesOf(Tcl_Obj *obj)
{
    int length;
    const char *bytes = Tcl_GetStringFromObj(obj, &length);
    return std::string(bytes, std::size_t(length));
}

UniString
UnicodeOf(Tcl_Obj *obj)
{
    // Asking for the characters may convert the object to Tcl's string type and drop another
    // internal form, such as a parsed list. The characters are copied out because the array
    // belongs to the object.
    int length;
    const Tcl_UniChar *chars = Tcl_GetUnicodeFromObj(obj, &length);
    return UniString(chars, chars + length);
}

/*
 * The lowest free file descriptor: a descriptor left open by a call moves
 * it.
 */

static int
LowestFreeDescriptor()
{
    // POSIX open returns the lowest free number, and closing it at once keeps the probe from
    // moving its own answer. If 3 is free before a call and the call leaks it, the next probe
    // gives 4.
    const int fd = open("/dev/null", O_RDONLY);
    if (fd >= 0) {
	close(fd);
    }
    return fd;
}

/*
 * Every object inside a result must be held by the result alone: once
 * for each place it takes in the list. An extra reference is a leak.
 */

static void
CheckHeldByListOnly(Tcl_Obj *list, const std::vector<Tcl_Obj *> &words,
	int depth)
{
    static const Tcl_ObjType *listType = Tcl_GetObjType("list");
    int count;
    Tcl_Obj **elems;

    // The type is tested first because Tcl_ListObjGetElements would parse a plain string into a
    // list, changing the object under examination.
    if (list->typePtr != listType
	    || Tcl_ListObjGetElements(nullptr, list, &count, &elems) != TCL_OK) {
	return;
    }
    // Counted by object, not by value: one object standing in two places of the list should have
    // two references.
    std::map<Tcl_Obj *, int> places;
    for (int i = 0; i < count; i++) {
	places[elems[i]]++;
    }
    for (const auto &place : places) {
	// The caller holds references on the words as well, so they are left out here and accounted
	// for in CallCommand.
	const bool isWord = std::find(words.begin(), words.end(),
		place.first) != words.end();
	if (!isWord && place.first->refCount != place.second) {
	    Fail("result element \"%.40s\" has %d references for %d places",
		    Tcl_GetString(place.first), place.first->refCount,
		    place.second);
	}
	// With the depth of 1 that CallCommand passes, this covers the result's elements and the
	// elements of those, such as the four numbers of a chunk.
	if (depth > 0) {
	    CheckHeldByListOnly(place.first, words, depth - 1);
	}
    }
}

// Runs a command as a script would and aborts on a stray return code, an open descriptor or a
// reference too many or too few. The words must be held by the caller, since objv only borrows
// them.
CallResult
CallCommand(const char *name, const std::vector<Tcl_Obj *> &words)
{
    Tcl_Interp *interp = FuzzInterp();
    Obj command(Tcl_NewStringObj(name, -1));
    std::vector<Tcl_Obj *> objv;
    std::vector<int> refsBefore;

    objv.push_back(command);
    for (Tcl_Obj *word : words) {
	objv.push_back(word);
	refsBefore.push_back(word->refCount);
    }
    const int fdBefore = LowestFreeDescriptor();
    const int code = Tcl_EvalObjv(interp, int(objv.size()), objv.data(),
	    TCL_EVAL_GLOBAL);
    // The result is taken before the reset: the reference held here keeps Tcl from clearing the
    // object in place, and the reset then drops the interpreter's own reference. That leaves
    // exactly one, as tested below.
    CallResult result = {code, Obj(Tcl_GetObjResult(interp))};
    Tcl_ResetResult(interp);

    if (code != TCL_OK && code != TCL_ERROR) {
	Fail("%s returned code %d", name, code);
    }
    if (LowestFreeDescriptor() != fdBefore) {
	Fail("%s left a file descriptor open", name);
    }
    if (result.value.get()->refCount != 1) {
	Fail("%s result has %d references", name, result.value.get()->refCount);
    }
    if (code == TCL_OK) {
	CheckHeldByListOnly(result.value, words, 1);
    }

    /* A word may be an element of the result, once per place it takes. */
    int count = 0;
    Tcl_Obj **elems = nullptr;
    // After an error count stays 0, so each word must then have just the references it had before.
    if (code == TCL_OK) {
	Tcl_ListObjGetElements(nullptr, result.value, &count, &elems);
    }
    for (std::size_t w = 0; w < words.size(); w++) {
	int places = 0;
	for (int i = 0; i < count; i++) {
	    places += elems[i] == words[w];
	}
	// A word held once before the call and standing twice in the result must now have three
	// references.
	if (words[w]->refCount != refsBefore[w] + places) {
	    Fail("%s: word %zu has %d references, %d before the call",
		    name, w + 1, words[w]->refCount, refsBefore[w]);
	}
    }
    return result;
}

/*
 *----------------------------------------------------------------------
 * Options.
 *----------------------------------------------------------------------
 */

const OptionName filesOptionNames[] = {
    {"-b", OPT_SPACE_CHANGE}, {"-w", OPT_ALL_SPACE}, {"-i", OPT_CASE},
    {"-nocase", OPT_CASE}, {"-align", OPT_ALIGN}, {"-range", OPT_RANGE},
    {"-noempty", OPT_NOEMPTY}, {"-nodigit", OPT_DIGIT},
    {"-regsub", OPT_REWRITE_BOTH}, {"-regsubleft", OPT_REWRITE_LEFT},
    {"-regsubright", OPT_REWRITE_RIGHT}, {nullptr, OPT_CASE}
};

// The order of the names is the order in which a refusal lists them, so it must match the
// command's. Abbreviations depend on the table as well: "-no" fits three names here and is
// ambiguous, while "-noe" is -noempty.
const OptionName listsOptionNames[] = {
    {"-b", OPT_SPACE_CHANGE}, {"-w", OPT_ALL_SPACE}, {"-i", OPT_CASE},
    {"-nocase", OPT_CASE}, {"-noempty", OPT_NOEMPTY},
    {"-nodigit", OPT_DIGIT}, {nullptr, OPT_CASE}
};

// "-n" is enough for -nocase here, being a prefix of no other name. "-w" is a full name and wins
// although -words begins with it; "-wo" selects -words.
const OptionName stringsOptionNames[] = {
    {"-nocase", OPT_CASE}, {"-i", OPT_CASE}, {"-b", OPT_SPACE_CHANGE},
    {"-w", OPT_ALL_SPACE}, {"-words", OPT_WORDS}, {nullptr, OPT_CASE}
};

/*
 * Tcl's lookup of an option word: the word read as a C string (up to a
 * NUL byte) names the entry it equals, else the one entry it is a
 * non-empty prefix of. The message of a failure is Tcl's: "ambiguous"
 * when the word is a prefix of more than one name, else "bad", and the
 * names listed as "a, b, or c".
 */

static int
LookUpOption(const std::string &word, const OptionName *table,
	ParsedOptions *parsed)
{
    const std::string key(word.c_str());
    int prefixOf = 0, found = -1;

    for (int t = 0; table[t].name != nullptr; t++) {
	// A full match returns at once, whatever the number of names the word is also a prefix of.
	if (key == table[t].name) {
	    return t;
	}
	// An empty word compares zero characters and so fits every entry; with these tables it ends up
	// refused as ambiguous.
	if (std::strncmp(key.c_str(), table[t].name, key.size()) == 0) {
	    prefixOf++;
	    found = t;
	}
    }
    if (!key.empty() && prefixOf == 1) {
	return found;
    }
    parsed->outcome = prefixOf > 1 ? ParsedOptions::AMBIGUOUS_OPTION
	    : ParsedOptions::BAD_OPTION;
    parsed->message = std::string(prefixOf > 1 ? "ambiguous" : "bad")
	    + " option \"" + key + "\": must be ";
    for (int t = 0; table[t].name != nullptr; t++) {
	if (t > 0) {
	    parsed->message += table[t + 1].name == nullptr ? ", or " : ", ";
	}
	parsed->message += table[t].name;
    }
    return -1;
}

// Always returns false, so a parser can record the refusal and return in one statement.
// TCL_MESSAGE goes without a text, since CheckOptionOutcome does not compare it.
static bool
Refuse(ParsedOptions *parsed, ParsedOptions::Outcome outcome,
	const char *message = "")
{
    parsed->outcome = outcome;
    parsed->message = message;
    return false;
}

/*
 * The elements of a value, parsed as a Tcl list from a copy of it, so
 * that the word handed to the command keeps its own form.
 */

static bool
ValueElements(Tcl_Obj *value, std::vector<Obj> *elements)
{
    Obj copy(Tcl_NewStringObj(BytesOf(value).data(),
	    int(BytesOf(value).size())));
    int count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(nullptr, copy, &count, &elems) != TCL_OK) {
	return false;
    }
    elements->clear();
    for (int k = 0; k < count; k++) {
	// Each element is wrapped in an Obj of its own because elems points into the copy, which goes
	// away on return.
	elements->emplace_back(elems[k]);
    }
    return true;
}

/*
 * A line number of -range or -align: an integer as Tcl reads one, which
 * must lie from 1 to INT_MAX. Fails with Tcl's message, or with own.
 */

static bool
LineNumber(Tcl_Obj *element, const char *own, ParsedOptions *parsed,
	long *line)
{
    // Text that is no integer, or one too large for a long, is left to Tcl's message; an integer
    // that was read but lies outside the limits, such as 0, gets the command's own.
    if (Tcl_GetLongFromObj(nullptr, element, line) != TCL_OK) {
	return Refuse(parsed, ParsedOptions::TCL_MESSAGE);
    }
    if (*line < 1 || *line > INT_MAX) {
	return Refuse(parsed, ParsedOptions::OWN_MESSAGE, own);
    }
    return true;
}

static bool
TakeRange(Tcl_Obj *value, ParsedOptions *parsed)
{
    std::vector<Obj> elements;
    if (!ValueElements(value, &elements)) {
	return Refuse(parsed, ParsedOptions::TCL_MESSAGE);
    }
    // An empty value undoes an earlier -range. The end 0 stands for the end of the file;
    // LineNumber refuses a 0 in the words, so it cannot be asked for explicitly.
    if (elements.empty()) {
	const long whole[4] = {1, 0, 1, 0};
	std::copy(whole, whole + 4, parsed->range);
	return true;
    }
    if (elements.size() != 4) {
	return Refuse(parsed, ParsedOptions::OWN_MESSAGE, "bad range");
    }
    // Read into a local array so that a refusal leaves the earlier range whole. The first faulty
    // element decides the message: {0 x 1 1} expects "bad range", {x 0 1 1} Tcl's own.
    long lines[4];
    for (int k = 0; k < 4; k++) {
	if (!LineNumber(elements[k], "bad range", parsed, &lines[k])) {
	    return false;
	}
    }
    std::copy(lines, lines + 4, parsed->range);
    return true;
}

static bool
TakeAlign(Tcl_Obj *value, ParsedOptions *parsed)
{
    std::vector<Obj> elements;
    if (!ValueElements(value, &elements)) {
	return Refuse(parsed, ParsedOptions::TCL_MESSAGE);
    }
    // The count is judged before the numbers, so {1 x 3} expects "bad align" and not Tcl's
    // complaint about x.
    if (elements.size() % 2 != 0) {
	return Refuse(parsed, ParsedOptions::OWN_MESSAGE, "bad align");
    }
    std::vector<long> lines(elements.size());
    for (std::size_t k = 0; k < elements.size(); k++) {
	if (!LineNumber(elements[k], "bad align", parsed, &lines[k])) {
	    return false;
	}
    }
    // A later -align replaces the earlier pairs, unlike the rewrite lists, which grow.
    parsed->align.clear();
    for (std::size_t k = 0; k < lines.size(); k += 2) {
	parsed->align.emplace_back(lines[k], lines[k + 1]);
    }
    // RelativeAlign keeps only pairs lying strictly after the one before, so the order decides
    // which survive: {5 2 3 4} becomes (3, 4), (5, 2), and with ranges starting at 1 the second
    // then gives way to the first.
    std::sort(parsed->align.begin(), parsed->align.end());
    return true;
}

static bool
TakeRewrites(Tcl_Obj *value, bool left, bool right, ParsedOptions *parsed)
{
    std::vector<Obj> elements;
    if (!ValueElements(value, &elements)) {
	return Refuse(parsed, ParsedOptions::TCL_MESSAGE);
    }
    if (elements.size() % 2 != 0) {
	return Refuse(parsed, ParsedOptions::OWN_MESSAGE,
		"bad regsub: pattern without substitution");
    }
    // Appends, so options add up in word order: -regsub {a b} followed by -regsubleft {c d} gives
    // a b c d on the left and a b on the right. Patterns are not compiled here; one that regsub
    // refuses is no option error.
    for (const Obj &element : elements) {
	if (left) {
	    parsed->rewriteLeft.push_back(element);
	}
	if (right) {
	    parsed->rewriteRight.push_back(element);
	}
    }
    return true;
}

// Reads the words from left to right and stops at the first refusal, whose outcome and message are
// what the command must show. The words are the options alone, without the two operands.
ParsedOptions
ParseOptionWords(const std::vector<Tcl_Obj *> &words, const OptionName *table)
{
    ParsedOptions parsed;

    for (std::size_t w = 0; w < words.size(); w++) {
	const int t = LookUpOption(BytesOf(words[w]), table, &parsed);
	if (t < 0) {
	    return parsed;
	}
	const OptionKind kind = table[t].kind;
	const bool takesValue = kind == OPT_ALIGN || kind == OPT_RANGE
		|| kind == OPT_REWRITE_BOTH || kind == OPT_REWRITE_LEFT
		|| kind == OPT_REWRITE_RIGHT;
	Tcl_Obj *value = nullptr;
	if (takesValue) {
	    if (w + 1 == words.size()) {
		Refuse(&parsed, ParsedOptions::OWN_MESSAGE, "missing value");
		return parsed;
	    }
	    // The next word is taken as the value whatever it looks like: in "-range -b" the -b is a
	    // range that fails, not an option.
	    value = words[++w];
	}
	bool good = true;
	switch (kind) {
	case OPT_SPACE_CHANGE: parsed.ignore.spaceChange = true; break;
	case OPT_ALL_SPACE: parsed.ignore.allSpace = true; break;
	case OPT_CASE: parsed.ignore.nocase = true; break;
	case OPT_DIGIT: parsed.ignore.digits = true; break;
	case OPT_NOEMPTY: parsed.noempty = true; break;
	case OPT_WORDS: parsed.words = true; break;
	case OPT_ALIGN: good = TakeAlign(value, &parsed); break;
	case OPT_RANGE: good = TakeRange(value, &parsed); break;
	case OPT_REWRITE_BOTH:
	    good = TakeRewrites(value, true, true, &parsed);
	    break;
	case OPT_REWRITE_LEFT:
	    good = TakeRewrites(value, true, false, &parsed);
	    break;
	case OPT_REWRITE_RIGHT:
	    good = TakeRewrites(value, false, true, &parsed);
	    break;
	}
	if (!good) {
	    return parsed;
	}
    }
    return parsed;
}

// True means the options were good and the caller should go on to check the result. False means
// they were refused as expected and the input is done; a disagreement aborts.
bool
CheckOptionOutcome(const char *command, const CallResult &call,
	const ParsedOptions &options)
{
    if (options.outcome == ParsedOptions::GOOD) {
	return true;
    }
    const std::string message = BytesOf(call.value);
    if (call.code != TCL_ERROR) {
	Fail("%s accepted options that must fail with \"%.200s\"", command,
		options.message.c_str());
    }
    // For TCL_MESSAGE the parser did not record the text, so the only demand on it is that it is
    // not empty.
    if (options.outcome != ParsedOptions::TCL_MESSAGE
	    && message != options.message) {
	Fail("%s said \"%.200s\" where \"%.200s\" was due", command,
		message.c_str(), options.message.c_str());
    }
    if (message.empty()) {
	Fail("%s failed without a message", command);
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 * The two rules of line identity.
 *----------------------------------------------------------------------
 */

std::vector<unsigned char>
ByteUnits(const std::string &line, const Ignoring &ignore)
{
    std::vector<unsigned char> units;
    const std::size_t length = line.size();
    std::size_t k = 0;

    // Under -b and -nodigit together, "  a  12" gives a, one space and 0.
    while (k < length) {
	unsigned char c = (unsigned char) line[k];
	if ((ignore.allSpace || ignore.spaceChange) && std::isspace(c)) {
	    const std::size_t runStart = k;
	    while (k < length && std::isspace((unsigned char) line[k])) {
		k++;
	    }
	    // Under -b a run becomes one space, except at the start of the line, where it vanishes. A
	    // trailing run still counts, so "a " and "a" differ; -w drops every run and wins when both
	    // are set.
	    if (!ignore.allSpace && runStart > 0) {
		units.push_back(' ');
	    }
	    continue;
	}
	if (ignore.digits && std::isdigit(c)) {
	    while (k < length && std::isdigit((unsigned char) line[k])) {
		k++;
	    }
	    // Any run of digits becomes a single 0, so 7 and 1234 are equal, but a number never equals
	    // its absence.
	    units.push_back('0');
	    continue;
	}
	if (ignore.nocase && std::isupper(c)) {
	    c = (unsigned char) std::tolower(c);
	}
	units.push_back(c);
	k++;
    }
    return units;
}

std::vector<std::uint32_t>
CharUnits(const std::string &line, const Ignoring &ignore)
{
    std::vector<std::uint32_t> units;

    // With nothing ignored the bytes are the units: no decoding takes place, and a newline does
    // not end the line as it does below.
    if (!ignore.Any()) {
	for (char c : line) {
	    units.push_back((unsigned char) c);
	}
	return units;
    }

    // Starting as if after white space makes leading white space vanish under -b, as in ByteUnits.
    enum { ORDINARY, SPACE, DIGIT } last = SPACE;
    const char *p = line.c_str();
    const char *const end = p + line.size();
    Tcl_UniChar ch = 0;		/* Carried: Tcl may decode a character in
				 * two calls. */
    while (p < end) {
	// The NUL that c_str puts after the text ends a character cut short there, so decoding does
	// not run on past the string.
	p += Tcl_UtfToUniChar(p, &ch);
	if (ch == '\n') {
	    break;
	}
	if (Tcl_UniCharIsSpace(ch)) {
	    // last is left alone here, so under -w and -nodigit "1 2" gives a single 0, where
	    // ByteUnits gives two. Such differences are why UnitsOf carries both rules.
	    if (ignore.allSpace) {
		continue;
	    }
	    if (ignore.spaceChange) {
		if (last != SPACE) {
		    units.push_back(' ');
		}
		last = SPACE;
		continue;
	    }
	    units.push_back(ch);
	    // A kept white space character ends a run of digits: under -nodigit alone, "1 2" gives 0,
	    // the space and 0.
	    last = SPACE;
	} else if (ignore.digits && Tcl_UniCharIsDigit(ch)) {
	    if (last != DIGIT) {
		units.push_back('0');
	    }
	    last = DIGIT;
	} else {
	    units.push_back(ignore.nocase ? Tcl_UniCharToLower(ch) : ch);
	    last = ORDINARY;
	}
    }
    return units;
}

LineUnits
UnitsOf(const std::string &line, const Ignoring &ignore)
{
    // The character rule enters as a 32-bit hash that wraps around, so lines with different
    // characters can still agree in it; the byte units are kept in full. For "ab" with nothing
    // ignored it is 97 * 129 + 98 = 12611.
    std::uint32_t hash = 0;
    for (const std::uint32_t unit : CharUnits(line, ignore)) {
	hash = hash * 129u + unit;
    }
    return LineUnits{ByteUnits(line, ignore), hash};
}

// The byte rule alone, which every kept pair has to meet; the character rule comes in only where
// the targets count a longest common subsequence.
bool
SameByBytes(const std::string &a, const std::string &b,
	const Ignoring &ignore)
{
    return ByteUnits(a, ignore) == ByteUnits(b, ignore);
}

/*
 *----------------------------------------------------------------------
 * Results.
 *----------------------------------------------------------------------
 */

std::vector<std::pair<std::size_t, std::size_t>>
KeptPairs(Tcl_Obj *chunks, long first1, long first2, std::size_t m,
	std::size_t n)
{
    int count;
    Tcl_Obj **elems;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;

    if (Tcl_ListObjGetElements(nullptr, chunks, &count, &elems) != TCL_OK) {
	Fail("chunk list is not a list: %.80s", Tcl_GetString(chunks));
    }

    /* The last lines of each input taken care of, from 1; 0: none. */
    long done1 = 0, done2 = 0;

    for (int c = 0; c < count; c++) {
	int size;
	Tcl_Obj **values;
	long v[4];
	if (Tcl_ListObjGetElements(nullptr, elems[c], &size, &values) != TCL_OK
		|| size != 4) {
	    Fail("chunk %d is not four values: %.80s", c,
		    Tcl_GetString(elems[c]));
	}
	for (int k = 0; k < 4; k++) {
	    if (Tcl_GetLongFromObj(nullptr, values[k], &v[k]) != TCL_OK) {
		Fail("chunk %d holds a non-integer", c);
	    }
	}
	const long start1 = v[0] - first1 + 1, count1 = v[1];
	const long start2 = v[2] - first2 + 1, count2 = v[3];
	const long gap1 = start1 - 1 - done1, gap2 = start2 - 1 - done2;

	if (count1 < 0 || count2 < 0 || (count1 == 0 && count2 == 0)) {
	    Fail("chunk %d has counts %ld and %ld", c, count1, count2);
	}
	// Only the first chunk may start right at the beginning; later ones need a kept line before
	// them, so two changes that touch must come as one chunk.
	if (gap1 != gap2 || gap1 < 0 || (c > 0 && gap1 == 0)) {
	    Fail("chunk %d does not follow a kept stretch: %.200s", c,
		    Tcl_GetString(chunks));
	}
	if (start1 + count1 - 1 > long(m) || start2 + count2 - 1 > long(n)) {
	    Fail("chunk %d runs past the inputs (%zu and %zu lines): %.200s",
		    c, m, n, Tcl_GetString(chunks));
	}
	for (long k = 1; k <= gap1; k++) {
	    pairs.emplace_back(std::size_t(done1 + k), std::size_t(done2 + k));
	}
	done1 = start1 + count1 - 1;
	done2 = start2 + count2 - 1;
    }
    // What follows the last chunk is kept and must be equally long on both sides. With no chunks
    // at all this demands m equal to n.
    if (long(m) - done1 != long(n) - done2) {
	Fail("chunks leave %ld and %ld lines at the end: %.200s",
		long(m) - done1, long(n) - done2, Tcl_GetString(chunks));
    }
    for (long k = 1; done1 + k <= long(m); k++) {
	pairs.emplace_back(std::size_t(done1 + k), std::size_t(done2 + k));
    }
    return pairs;
}

std::vector<std::pair<UniString, UniString>>
CheckPieces(Tcl_Obj *result, Tcl_Obj *line1, Tcl_Obj *line2)
{
    int count;
    Tcl_Obj **elems;

    if (Tcl_ListObjGetElements(nullptr, result, &count, &elems) != TCL_OK) {
	Fail("result is not a list");
    }
    // Pairs alternate between equal and changed, beginning and ending with an equal one, so their
    // number is odd: 2, 6, 10 or 14 elements pass, while 0, 4 and 8 do not.
    if (count != 2 && (count < 6 || (count - 6) % 4 != 0)) {
	Fail("result has %d elements", count);
    }

    std::vector<std::pair<UniString, UniString>> pairs;
    UniString joined1, joined2;
    for (int i = 0; i < count; i += 2) {
	// This may change the internal form of the elements but not of the list holding them, so elems
	// stays valid throughout the loop.
	pairs.emplace_back(UnicodeOf(elems[i]), UnicodeOf(elems[i + 1]));
	joined1.insert(joined1.end(), pairs.back().first.begin(),
		pairs.back().first.end());
	joined2.insert(joined2.end(), pairs.back().second.begin(),
		pairs.back().second.end());
    }
    // This proves only that no character is lost, added or moved; whether the equal pairs are
    // equal is for the caller to check on the pairs returned.
    if (joined1 != UnicodeOf(line1) || joined2 != UnicodeOf(line2)) {
	Fail("the pieces do not join back to the strings");
    }
    return pairs;
}
