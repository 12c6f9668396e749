/*
 * fuzzsupport.h --
 *
 *	What the fuzz targets share: the interpreter with the package loaded,
 *	the layout of a fuzz input, calls of the commands through Tcl, and the
 *	oracles that every result is judged by.
 *
 *	The oracles share no code with the package: they parse the option
 *	words themselves, compare lines and characters by the rules written
 *	out plainly below (with Tcl's own character classes, decoding, list
 *	and integer parsing, channels and regsub, never the package's), count
 *	a longest common subsequence by dynamic programming, and apply the
 *	chunks of a result to the first input to see that they give the
 *	second.
 *
 *	A fuzz input is cut into fields at the byte 0x1e (record separator);
 *	the first field holds the option words, cut at 0x1f (unit separator).
 *	The other fields are the operands, each target saying which. Inputs
 *	without separators are fine: they are all options, mostly bad ones.
 */

#ifndef SEQDELTA_FUZZSUPPORT_H
#define SEQDELTA_FUZZSUPPORT_H

#include <tcl.h>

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

/*
 * One reference to a Tcl object, dropped when the holder goes.
 */

class Obj {
public:
    Obj() = default;
    explicit Obj(Tcl_Obj *obj) : obj_(obj) {
	if (obj_ != nullptr) {
	    Tcl_IncrRefCount(obj_);
	}
    }
    ~Obj() { reset(); }
    Obj(const Obj &other) : Obj(other.obj_) {}
    Obj &operator=(const Obj &other) {
	Obj copy(other);
	std::swap(obj_, copy.obj_);
	return *this;
    }
    Obj(Obj &&other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }

    Tcl_Obj *get() const { return obj_; }
    operator Tcl_Obj *() const { return obj_; }
    void reset() {
	if (obj_ != nullptr) {
	    Tcl_DecrRefCount(obj_);
	    obj_ = nullptr;
	}
    }

private:
    Tcl_Obj *obj_ = nullptr;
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
 * NUL bytes included.
 */
Obj BytesObj(const std::string &bytes);

/* The bytes of an object's string form. */
std::string BytesOf(Tcl_Obj *obj);

/* The Unicode form of an object, as the string commands see it. */
typedef std::vector<Tcl_UniChar> UniString;
UniString UnicodeOf(Tcl_Obj *obj);

/*
 * Evaluates the command with the words through Tcl_EvalObjv and takes its
 * result, leaving the interpreter result empty. Checks that the call left
 * no reference behind on its words and that every element of a list
 * result is held by that list alone, and that no file descriptor was
 * left open.
 */
struct CallResult {
    int code;
    Obj value;			/* The result or the error message. */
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

/*
 * Whether a file of these bytes ends inside a UTF-8 character: a lead
 * byte with fewer trail bytes after it than it announces. Tcl 8.6's gets
 * converts the start of a four-byte form at the end of a file with bytes
 * of its buffer that the file never filled (valgrind: Tcl_ExternalToUtf
 * under Tcl_GetsObj reads uninitialised memory), so the last line can
 * read differently each time, even for the same file twice. The command
 * takes such bytes alone, but the check reads the lines with gets, so
 * these inputs are skipped, shorter forms too.
 */
bool EndsInsideCharacter(const std::string &bytes);

/* Reports a broken invariant and aborts. */
[[noreturn]] void Fail(const char *format, ...)
	__attribute__((format(printf, 1, 2)));

/*
 *----------------------------------------------------------------------
 * The option words, as the fuzzer reads them.
 *----------------------------------------------------------------------
 */

enum OptionKind {
    OPT_SPACE_CHANGE,		/* -b */
    OPT_ALL_SPACE,		/* -w */
    OPT_CASE,			/* -i, -nocase */
    OPT_DIGIT,			/* -nodigit */
    OPT_NOEMPTY,		/* -noempty */
    OPT_WORDS,			/* -words */
    OPT_ALIGN,			/* -align value */
    OPT_RANGE,			/* -range value */
    OPT_REWRITE_BOTH,		/* -regsub value */
    OPT_REWRITE_LEFT,		/* -regsubleft value */
    OPT_REWRITE_RIGHT		/* -regsubright value */
};

struct OptionName {
    const char *name;		/* A null name ends a table. */
    OptionKind kind;
};

/* The commands' options, in the order their messages list them. */
extern const OptionName filesOptionNames[];
extern const OptionName listsOptionNames[];
extern const OptionName stringsOptionNames[];

/* What the ignore options ask of a comparison. */
struct Ignoring {
    bool allSpace = false;	/* -w */
    bool spaceChange = false;	/* -b */
    bool nocase = false;	/* -i, -nocase */
    bool digits = false;	/* -nodigit */

    bool Any() const { return allSpace || spaceChange || nocase || digits; }
};

/*
 * What a command must make of its option words: whether they are good,
 * and if not, the message it must give; and if so, what they ask for.
 */
struct ParsedOptions {
    enum Outcome {
	GOOD,
	BAD_OPTION,		/* Tcl's "bad option" message. */
	AMBIGUOUS_OPTION,	/* Tcl's "ambiguous option" message. */
	TCL_MESSAGE,		/* Any message: Tcl's, of a value. */
	OWN_MESSAGE		/* Exactly message. */
    } outcome = GOOD;
    std::string message;

    Ignoring ignore;
    bool noempty = false;
    bool words = false;
    long range[4] = {1, 0, 1, 0};	/* from1 to1 from2 to2; to 0: all. */
    std::vector<std::pair<long, long>> align;	/* Sorted. */
    std::vector<Obj> rewriteLeft;	/* Pattern, substitution, ... */
    std::vector<Obj> rewriteRight;
};

ParsedOptions ParseOptionWords(const std::vector<Tcl_Obj *> &words,
	const OptionName *table);

/*
 * Checks that a call failed as the options say it must, or succeeded
 * when they are good; returns whether it succeeded.
 */
bool CheckOptionOutcome(const char *command, const CallResult &call,
	const ParsedOptions &options);

/*
 *----------------------------------------------------------------------
 * When two lines are the same.
 *
 *	The commands match two lines when both of two rules find them the
 *	same: the byte rule, which has the last word, and the character rule,
 *	whose hash the matching runs on (two lines of different hashes are
 *	never matched; two of one hash may still differ by the byte rule).
 *	Each rule reduces a line to a sequence of units; lines are the same
 *	under a rule when their sequences are equal, so also only when both
 *	end together.
 *----------------------------------------------------------------------
 */

/*
 * The byte rule: the bytes of the line, each classified on its own with
 * the C library's isspace, isdigit and isupper. Under -w white space is
 * dropped; under -b a run of it is dropped at the start of the line and
 * is one blank elsewhere; under -nodigit a run of digits is one "0"; under
 * -i an upper-case byte is lowered with tolower.
 */
std::vector<unsigned char> ByteUnits(const std::string &line,
	const Ignoring &ignore);

/*
 * The character rule: the characters of the line as Tcl_UtfToUniChar
 * decodes them, up to the first newline, with Tcl's classes and case
 * mapping: under -w white space is dropped; under -b the line starts as
 * if after white space, and a run of white space is one blank; under
 * -nodigit a run of digits is one "0", and white space dropped by -w
 * does not end a run; under -i a character is lowered. Without an ignore
 * option the units are the bytes, all of them.
 */
std::vector<std::uint32_t> CharUnits(const std::string &line,
	const Ignoring &ignore);

/*
 * Both rules at once, reduced once per line for the LCS count. What the
 * matching compares of the character rule is its hash, 129 * h + unit
 * over the units modulo 2^32, not the units: lines of different units can
 * share it (a U+0000 at the start adds nothing, so "\0" hashes as the
 * empty line and as "\n\0" does under -b, whose rule ends at the
 * newline), and then the byte rule alone decides.
 */
struct LineUnits {
    std::vector<unsigned char> bytes;
    std::uint32_t charHash;

    bool operator==(const LineUnits &other) const {
	return bytes == other.bytes && charHash == other.charHash;
    }
};
LineUnits UnitsOf(const std::string &line, const Ignoring &ignore);

bool SameByBytes(const std::string &a, const std::string &b,
	const Ignoring &ignore);

/*
 * The length of a longest common subsequence of two sequences, by the
 * plain dynamic-programming table; same(i, j) says whether element i of
 * the first (from 0) and element j of the second may be paired.
 */
template <typename Same>
std::size_t
LcsLength(std::size_t m, std::size_t n, Same same)
{
    std::vector<std::size_t> row(n + 1, 0), next(n + 1, 0);
    for (std::size_t i = 0; i < m; i++) {
	next[0] = 0;
	for (std::size_t j = 1; j <= n; j++) {
	    if (same(i, j - 1)) {
		next[j] = row[j - 1] + 1;
	    } else {
		next[j] = row[j] > next[j - 1] ? row[j] : next[j - 1];
	    }
	}
	std::swap(row, next);
    }
    return row[n];
}

/*
 *----------------------------------------------------------------------
 * Results.
 *----------------------------------------------------------------------
 */

/*
 * Applies a chunk list to the m lines of a first input, whose chunk
 * starts count from first1 (and those of the second input, of n lines,
 * from first2): checks that the chunks are well formed, in order and
 * within the inputs, and that the lines they leave rebuild the second
 * input, each kept line of the first input equal to the line of the
 * second in its place by same(i, j) (lines from 1). Returns the kept
 * pairs, both counted from 1.
 */
template <typename Same>
std::vector<std::pair<std::size_t, std::size_t>> ApplyChunks(Tcl_Obj *chunks,
	long first1, long first2, std::size_t m, std::size_t n, Same same);

/*
 * The chunk list read as kept stretches: the pairs it leaves matched,
 * after the shape checks of ApplyChunks.
 */
std::vector<std::pair<std::size_t, std::size_t>> KeptPairs(Tcl_Obj *chunks,
	long first1, long first2, std::size_t m, std::size_t n);

template <typename Same>
std::vector<std::pair<std::size_t, std::size_t>>
ApplyChunks(Tcl_Obj *chunks, long first1, long first2, std::size_t m,
	std::size_t n, Same same)
{
    const auto kept = KeptPairs(chunks, first1, first2, m, n);
    for (const auto &pair : kept) {
	if (!same(pair.first, pair.second)) {
	    Fail("line %zu of the first input is kept as line %zu of the "
		    "second, but they differ: %.200s", pair.first, pair.second,
		    Tcl_GetString(chunks));
	}
    }
    return kept;
}

/*
 * Checks a list of pieces of a string command: its length (2, or 6 + 4k
 * elements), and that the pieces of each side joined give that side
 * exactly. Returns the pairs of pieces as Unicode strings.
 */
std::vector<std::pair<UniString, UniString>> CheckPieces(Tcl_Obj *result,
	Tcl_Obj *line1, Tcl_Obj *line2);

#endif /* SEQDELTA_FUZZSUPPORT_H */
