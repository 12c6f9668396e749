/*
 * fuzzsupport.cpp --
 *
 *	The interpreter, input layout, command calls and result checks that
 *	the fuzz targets share.
 */

#include "fuzzsupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>

extern "C" int Seqdelta_Init(Tcl_Interp *interp);
Tcl_Interp *CreateTestInterp(const char *argv0);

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
    if (field.empty()) {
	return {};
    }
    return SplitAt(field, char(WORD_SEPARATOR));
}

ObjRef
BytesObj(const std::string &bytes)
{
    return ObjRef(Tcl_NewStringObj(bytes.data(), int(bytes.size())));
}

std::vector<Tcl_UniChar>
UnicodeOf(Tcl_Obj *obj)
{
    int length;
    const Tcl_UniChar *chars = Tcl_GetUnicodeFromObj(obj, &length);
    return std::vector<Tcl_UniChar>(chars, chars + length);
}

/*
 * The lowest free file descriptor: a descriptor left open by a call moves
 * it.
 */

static int
LowestFreeDescriptor()
{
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

    if (list->typePtr != listType
	    || Tcl_ListObjGetElements(nullptr, list, &count, &elems) != TCL_OK) {
	return;
    }
    std::map<Tcl_Obj *, int> places;
    for (int i = 0; i < count; i++) {
	places[elems[i]]++;
    }
    for (const auto &place : places) {
	bool isWord = false;
	for (Tcl_Obj *word : words) {
	    isWord = isWord || word == place.first;
	}
	if (!isWord && place.first->refCount != place.second) {
	    Fail("result element \"%.40s\" has %d references for %d places",
		    Tcl_GetString(place.first), place.first->refCount,
		    place.second);
	}
	if (depth > 0) {
	    CheckHeldByListOnly(place.first, words, depth - 1);
	}
    }
}

CallResult
CallCommand(const char *name, const std::vector<Tcl_Obj *> &words)
{
    Tcl_Interp *interp = FuzzInterp();
    ObjRef command(Tcl_NewStringObj(name, -1));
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
    CallResult result = {code, ObjRef(Tcl_GetObjResult(interp))};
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
    if (code == TCL_OK) {
	Tcl_ListObjGetElements(nullptr, result.value, &count, &elems);
    }
    for (std::size_t w = 0; w < words.size(); w++) {
	int places = 0;
	for (int i = 0; i < count; i++) {
	    places += elems[i] == words[w];
	}
	if (words[w]->refCount != refsBefore[w] + places) {
	    Fail("%s: word %zu has %d references, %d before the call",
		    name, w + 1, words[w]->refCount, refsBefore[w]);
	}
    }
    return result;
}

std::vector<std::pair<Uint, Uint>>
MatchedPairs(Tcl_Obj *chunks, long first1, long first2, Uint m, Uint n)
{
    int count;
    Tcl_Obj **elems;
    std::vector<std::pair<Uint, Uint>> pairs;

    if (Tcl_ListObjGetElements(nullptr, chunks, &count, &elems) != TCL_OK) {
	Fail("chunk list is not a list: %.80s", Tcl_GetString(chunks));
    }

    /* The last lines known to be matched, or 0. */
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
	if (gap1 != gap2 || gap1 < 0 || (c > 0 && gap1 == 0)) {
	    Fail("chunk %d does not follow a matched stretch: %s", c,
		    Tcl_GetString(chunks));
	}
	if (start1 + count1 - 1 > long(m) || start2 + count2 - 1 > long(n)) {
	    Fail("chunk %d runs past the inputs (%u and %u lines): %s", c, m,
		    n, Tcl_GetString(chunks));
	}
	for (long k = 1; k <= gap1; k++) {
	    pairs.emplace_back(Uint(done1 + k), Uint(done2 + k));
	}
	done1 = start1 + count1 - 1;
	done2 = start2 + count2 - 1;
    }
    if (long(m) - done1 != long(n) - done2) {
	Fail("chunks leave %ld and %ld lines at the end: %s", long(m) - done1,
		long(n) - done2, Tcl_GetString(chunks));
    }
    for (long k = 1; done1 + k <= long(m); k++) {
	pairs.emplace_back(Uint(done1 + k), Uint(done2 + k));
    }
    return pairs;
}

std::string
BytesOf(Tcl_Obj *obj)
{
    int length;
    const char *bytes = Tcl_GetStringFromObj(obj, &length);
    return std::string(bytes, std::size_t(length));
}

std::vector<std::pair<UniString, UniString>>
CheckPieces(Tcl_Obj *result, Tcl_Obj *line1, Tcl_Obj *line2)
{
    int count;
    Tcl_Obj **elems;

    if (Tcl_ListObjGetElements(nullptr, result, &count, &elems) != TCL_OK) {
	Fail("result is not a list");
    }
    if (count != 2 && (count < 6 || (count - 6) % 4 != 0)) {
	Fail("result has %d elements", count);
    }

    /* The pieces of a side, joined, must give that side. */
    Tcl_Obj *const line[2] = {line1, line2};
    std::vector<std::size_t> lengths[2];
    for (int side = 0; side < 2; side++) {
	const UniString whole = UnicodeOf(line[side]);
	UniString joined;
	for (int i = side; i < count; i += 2) {
	    const UniString piece = UnicodeOf(elems[i]);
	    joined.insert(joined.end(), piece.begin(), piece.end());
	    lengths[side].push_back(piece.size());
	}
	if (joined != whole) {
	    Fail("pieces of line%d join to %zu characters of %zu", side + 1,
		    joined.size(), whole.size());
	}
    }

    std::vector<std::pair<UniString, UniString>> pairs;
    const UniString whole1 = UnicodeOf(line1), whole2 = UnicodeOf(line2);
    std::size_t at1 = 0, at2 = 0;
    for (std::size_t p = 0; p < lengths[0].size(); p++) {
	const std::size_t len1 = lengths[0][p], len2 = lengths[1][p];
	pairs.emplace_back(
		UniString(whole1.begin() + long(at1),
			whole1.begin() + long(at1 + len1)),
		UniString(whole2.begin() + long(at2),
			whole2.begin() + long(at2 + len2)));
	at1 += len1;
	at2 += len2;
    }
    return pairs;
}
