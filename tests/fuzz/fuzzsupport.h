/*
 * fuzzsupport.h --
 *
 *	What the fuzz targets share: the interpreter with the package loaded,
 *	the layout of a fuzz input, calls of the commands through Tcl, and the
 *	checks that every result must pass whatever the input was.
 *
 *	A fuzz input is cut into fields at the byte 0x1e (record separator);
 *	the first field holds the option words, cut at 0x1f (unit separator).
 *	The other fields are the operands, each target saying which. Inputs
 *	without separators are fine: they are all options, mostly bad ones.
 */

#ifndef SEQDELTA_FUZZSUPPORT_H
#define SEQDELTA_FUZZSUPPORT_H

#include "seqdeltaInt.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum {
    FIELD_SEPARATOR = 0x1e,
    WORD_SEPARATOR = 0x1f,
    ELEMENT_SEPARATOR = 0x1d	/* Between list elements, diffLists. */
};

/* The interpreter of the target, created with the package on first use. */
Tcl_Interp *FuzzInterp();

/* Cuts text at every sep byte; there is always at least one piece. */
std::vector<std::string> SplitAt(const std::string &text, char sep);

/* The fields of an input, and the option words of its first field. */
std::vector<std::string> InputFields(const std::uint8_t *data,
	std::size_t size);
std::vector<std::string> OptionWords(const std::string &field);

/*
 * A new string object holding the bytes as they are, invalid UTF-8 and
 * NUL bytes included, with one reference owned by the holder.
 */
ObjRef BytesObj(const std::string &bytes);

/*
 * Evaluates the command with the words through Tcl_EvalObjv and takes its
 * result, leaving the interpreter result empty. Checks that the call left
 * no reference behind on its words and that every element of a list
 * result is held by that list alone, and that no file descriptor was
 * left open.
 */
struct CallResult {
    int code;
    ObjRef value;		/* The result or the error message. */
};
CallResult CallCommand(const char *name, const std::vector<Tcl_Obj *> &words);

/*
 * Whether text may hold a regular expression on which Tcl's own engine
 * never returns. Back references to a group that matched the empty string
 * can loop for ever in regexp and regsub alike: ()*\1, ()?\1, ()B^|\1.
 * Such inputs are skipped, since no caller of Tcl's engine can guard
 * against them; the test is coarse and takes any back reference.
 */
bool MayHangTclRegexp(const std::string &text);

/* Reports a broken invariant with the input's description and aborts. */
[[noreturn]] void Fail(const char *format, ...)
	__attribute__((format(printf, 1, 2)));

/* The bytes of an object's string form. */
std::string BytesOf(Tcl_Obj *obj);

/* The Unicode form of an object, as the string commands see it. */
std::vector<Tcl_UniChar> UnicodeOf(Tcl_Obj *obj);

/*
 * Checks the shape of a chunk list over m and n lines of the two inputs,
 * the chunk starts counted from first1 and first2, and returns the pairs
 * of lines it leaves matched, both counted from 1.
 */
std::vector<std::pair<Uint, Uint>> MatchedPairs(Tcl_Obj *chunks, long first1,
	long first2, Uint m, Uint n);

/*
 * Checks a list of pieces of a string command: its length, and that the
 * pieces of each side joined give that side exactly. Returns the pieces
 * as Unicode pairs.
 */
typedef std::vector<Tcl_UniChar> UniString;
std::vector<std::pair<UniString, UniString>> CheckPieces(Tcl_Obj *result,
	Tcl_Obj *line1, Tcl_Obj *line2);

#endif /* SEQDELTA_FUZZSUPPORT_H */
