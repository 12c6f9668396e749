/*
 * options_test.cpp --
 *
 *	The options record: the shared option loop, the -range and -align
 *	parsers, the normalisation of align pairs against the ranges, and the
 *	rewrite lists.
 */

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

/*
 * Runs the option loop over a command made of a name, the given words and
 * two operands. Leaves the interpreter's message in *message.
 */

int
Parse(const std::vector<std::string> &words, CallOptions *opts,
	std::string *message = nullptr,
	const DiffOptionSpec *table = diffFilesOptions)
{
    // The references in refs keep the word objects alive until the function returns; objv below
    // only borrows their pointers.
    std::vector<ObjRef> refs;

    refs.push_back(Str("diffFiles"));
    for (const std::string &word : words) {
	refs.push_back(Str(word));
    }
    // The operands always close the command, so a value option given as the last word has just
    // these two after it. The loop must then report a missing value and not take file1 as the
    // value.
    refs.push_back(Str("file1"));
    refs.push_back(Str("file2"));

    std::vector<Tcl_Obj *> objv;

    for (const ObjRef &ref : refs) {
	objv.push_back(ref.get());
    }
    Tcl_Interp *interp = TestInterp();

    // Clears what an earlier call left behind, since callers expect an empty message after a
    // successful parse.
    Tcl_ResetResult(interp);
    const int code = ParseOptions(interp, (int) objv.size(), objv.data(),
	    table, opts);
    if (message != nullptr) {
	*message = Tcl_GetStringResult(interp);
    }
    return code;
}

// Copies the pairs out as one flat list, left line then right line, from wherever align points:
// the array inside the record or a heap block.
std::vector<int>
Align(const DiffOpts *opts)
{
    return std::vector<int>(opts->align, opts->align + opts->alignLength);
}

// The order is that of the -range value: from and to of the first input, then from and to of the
// second.
std::vector<int>
Range(const DiffOpts *opts)
{
    return {opts->rangeFrom1, opts->rangeTo1, opts->rangeFrom2,
	    opts->rangeTo2};
}

std::vector<int>
Align(CallOptions *opts)
{
    return Align(&opts->engine);
}

std::vector<int>
Range(CallOptions *opts)
{
    return Range(&opts->engine);
}

std::string
ListText(Tcl_Obj *list)
{
    return list == nullptr ? std::string("<none>") : Tcl_GetString(list);
}

// The names stand in the order in which the error message lists them, so reordering or extending
// the file table means changing this text too.
const char allFileOptions[] = "-b, -w, -i, -nocase, -align, -range, "
	"-noempty, -nodigit, -regsub, -regsubleft, or -regsubright";

} // namespace

TEST(Options, DefaultsCoverWholeInputs)
{
    DiffOptsScope opts;

    EXPECT_EQ(opts->ignore, 0u);
    EXPECT_EQ(opts->noempty, 0);
    EXPECT_EQ(opts->words, 0);
    // An end of 0 marks an open range. It comes from the defaults or an empty -range value; a 0
    // written out in a value is refused, as the Ranges test shows.
    EXPECT_EQ(Range(opts.get()), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(opts.get()->regsubLeft, nullptr);
    EXPECT_EQ(opts.get()->regsubRight, nullptr);
    EXPECT_EQ(opts->alignLength, 0);
    EXPECT_EQ(opts->align, opts->alignInline);
}

// Flags are combined with OR, so neither order nor repetition matters. Unique abbreviations count
// as the full word: -noc, -nod and -noe each match one name.
TEST(Options, FlagsAccumulate)
{
    static const struct {
	std::vector<std::string> words;
	unsigned ignore;
	int noempty;
    } cases[] = {
	{{}, 0, 0},
	{{"-b"}, IGNORE_SPACE_CHANGE, 0},
	{{"-w"}, IGNORE_ALL_SPACE, 0},
	{{"-b", "-w"}, IGNORE_SPACE_CHANGE | IGNORE_ALL_SPACE, 0},
	{{"-i"}, IGNORE_CASE, 0},
	{{"-nocase"}, IGNORE_CASE, 0},
	{{"-i", "-nocase", "-i"}, IGNORE_CASE, 0},
	{{"-nodigit"}, IGNORE_DIGIT, 0},
	{{"-noempty"}, 0, 1},
	{{"-noc", "-nod", "-noe"}, IGNORE_CASE | IGNORE_DIGIT, 1},
	{{"-w", "-i", "-nodigit", "-b", "-noempty"},
	    IGNORE_ALL_SPACE | IGNORE_CASE | IGNORE_DIGIT
	    | IGNORE_SPACE_CHANGE, 1},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;

	ASSERT_EQ(Parse(c.words, opts.get()), TCL_OK);
	EXPECT_EQ(opts->ignore, c.ignore);
	EXPECT_EQ(opts->noempty, c.noempty);
	EXPECT_EQ(opts->words, 0);
    }
}

TEST(Options, WordsBelongsToTheStringTable)
{
    DiffOptsScope opts;
    std::string message;

    ASSERT_EQ(Parse({"-words", "-nocase"}, opts.get(), &message,
	    diffStringsOptions), TCL_OK);
    EXPECT_EQ(opts->words, 1);
    EXPECT_EQ(opts->ignore, (unsigned) IGNORE_CASE);

    // A fresh record and the file table: the same word that was just accepted must now be unknown.
    DiffOptsScope other;

    EXPECT_EQ(Parse({"-words"}, other.get(), &message), TCL_ERROR);
    EXPECT_EQ(message, std::string("bad option \"-words\": must be ")
	    + allFileOptions);
}

// An abbreviation must fit one name: -no fits three and -r four, while -ra can only be -range. An
// exact name wins over longer ones that start with it, so -regsub is not ambiguous beside
// -regsubleft and gets as far as the missing value.
TEST(Options, BadWordsAndMissingValues)
{
    static const struct {
	std::vector<std::string> words;
	std::string message;
    } cases[] = {
	{{"-x"},
	    std::string("bad option \"-x\": must be ") + allFileOptions},
	{{"-b", "-no"},
	    std::string("ambiguous option \"-no\": must be ")
	    + allFileOptions},
	{{"-r", "{}"},
	    std::string("ambiguous option \"-r\": must be ")
	    + allFileOptions},
	{{"-range"}, "missing value"},
	{{"-ra"}, "missing value"},
	{{"-align"}, "missing value"},
	{{"-regsub"}, "missing value"},
	{{"-regsubleft"}, "missing value"},
	{{"-b", "-regsubright"}, "missing value"},
	{{"-range", "1 2 3 4", "-align"}, "missing value"},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;
	std::string message;

	EXPECT_EQ(Parse(c.words, opts.get(), &message), TCL_ERROR);
	EXPECT_EQ(message, c.message);
    }
}

TEST(Options, StringTableListsItsOwnOrder)
{
    DiffOptsScope opts;
    std::string message;

    EXPECT_EQ(Parse({"-q"}, opts.get(), &message, diffStringsOptions),
	    TCL_ERROR);
    EXPECT_EQ(message,
	    "bad option \"-q\": must be -nocase, -i, -b, -w, or -words");
}

// A value is taken whole or not at all: after an error the earlier 2 3 4 5 must still stand, and
// an empty value goes back to the defaults. An end before its start, as in 5 3, is accepted.
// Limits are checked before narrowing to int: -4294967295 would become 1 if cut to 32 bits.
// Elements are checked one by one, so in "0 x 1 1" the 0 is refused before the x is looked at.
TEST(Options, Ranges)
{
    /* Each value follows an earlier -range {2 3 4 5}. */
    static const struct {
	const char *value;
	int code;
	const char *message;
	std::vector<int> range;
    } cases[] = {
	{"", TCL_OK, "", {1, 0, 1, 0}},
	{"5 3 1 1", TCL_OK, "", {5, 3, 1, 1}},
	{" 7 8\t9 10 ", TCL_OK, "", {7, 8, 9, 10}},
	{"2147483647 1 1 2147483647", TCL_OK, "",
	    {2147483647, 1, 1, 2147483647}},
	{"1 0 1 0", TCL_ERROR, "bad range", {2, 3, 4, 5}},
	{"2 9 3", TCL_ERROR, "bad range", {2, 3, 4, 5}},
	{"1 2 3 4 5", TCL_ERROR, "bad range", {2, 3, 4, 5}},
	{"-1 2 3 4", TCL_ERROR, "bad range", {2, 3, 4, 5}},
	{"1 2 3 2147483648", TCL_ERROR, "bad range", {2, 3, 4, 5}},
	{"1 2 3 -4294967295", TCL_ERROR, "bad range", {2, 3, 4, 5}},
	{"0 x 1 1", TCL_ERROR, "bad range", {2, 3, 4, 5}},
	{"a b c d", TCL_ERROR, "expected integer but got \"a\"",
	    {2, 3, 4, 5}},
	{"1 2 3 4x", TCL_ERROR, "expected integer but got \"4x\"",
	    {2, 3, 4, 5}},
	{"{1", TCL_ERROR, "unmatched open brace in list", {2, 3, 4, 5}},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;
	std::string message;

	EXPECT_EQ(Parse({"-range", "2 3 4 5", "-range", c.value},
		opts.get(), &message), c.code) << c.value;
	EXPECT_EQ(message, c.message) << c.value;
	EXPECT_EQ(Range(opts.get()), c.range) << c.value;
    }
}

// Each number becomes value - first + 1, so the caller's first line turns into 1: with first 5,
// the value 5 6 7 8 gives 1 2 3 4. The result must lie between 1 and 2147483647. With first 5 a 4
// gives 0, and with first -1 a 2147483646 gives 2147483648; both are refused. The last two rows
// would leave even the 64-bit range when rebased.
TEST(Options, RangeRebasesFromTheCallersFirstLine)
{
    static const struct {
	const char *value;
	int first;
	int code;
	std::vector<int> range;
    } cases[] = {
	{"0 4 1 9", 0, TCL_OK, {1, 5, 2, 10}},
	{"5 6 7 8", 5, TCL_OK, {1, 2, 3, 4}},
	{"1 1 1 1", -1, TCL_OK, {3, 3, 3, 3}},
	{"5 6 4 8", 5, TCL_ERROR, {1, 0, 1, 0}},
	{"1 1 1 2147483646", -1, TCL_ERROR, {1, 0, 1, 0}},
	{"-9223372036854775808 1 1 1", 2, TCL_ERROR, {1, 0, 1, 0}},
	{"9223372036854775807 1 1 1", 0, TCL_ERROR, {1, 0, 1, 0}},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;
	ObjRef value = Str(c.value);

	// Called directly because the option loop counts lines from 1 and so never shifts a value.
	EXPECT_EQ(SetOptsRange(TestInterp(), value, c.first, opts.engine()),
		c.code) << c.value;
	EXPECT_EQ(Range(opts.get()), c.range) << c.value;
    }
}

// Pairs are ordered by left line, then by right line, and duplicates stay: 5 9 5 7 becomes 5 7 5
// 9. A later -align replaces the earlier pairs. An odd count or a malformed list is refused while
// 7 7 is still in place; a bad number is found only after the new length has been set.
TEST(Options, AlignPairsAreSorted)
{
    static const struct {
	const char *value;
	int code;
	const char *message;
	std::vector<int> align;
    } cases[] = {
	{"", TCL_OK, "", {}},
	{"4 9", TCL_OK, "", {4, 9}},
	{"3 4 1 2", TCL_OK, "", {1, 2, 3, 4}},
	{"5 9 5 7", TCL_OK, "", {5, 7, 5, 9}},
	{"9 1 2 8 2 3 1 1 9 1", TCL_OK, "", {1, 1, 2, 3, 2, 8, 9, 1, 9, 1}},
	{"1 2147483647", TCL_OK, "", {1, 2147483647}},
	{"1 2 3", TCL_ERROR, "bad align", {7, 7}},
	{"0 1", TCL_ERROR, "bad align", {}},
	{"1 -1", TCL_ERROR, "bad align", {}},
	{"1 2147483648", TCL_ERROR, "bad align", {}},
	{"1 x", TCL_ERROR, "expected integer but got \"x\"", {}},
	{"{1", TCL_ERROR, "unmatched open brace in list", {7, 7}},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;
	std::string message;

	EXPECT_EQ(Parse({"-align", "7 7", "-align", c.value}, opts.get(),
		&message), c.code) << c.value;
	EXPECT_EQ(message, c.message) << c.value;
	if (c.code == TCL_OK || !c.align.empty()) {
	    /* Accepted, or refused before the earlier pairs were given up. */
	    EXPECT_EQ(Align(opts.get()), c.align) << c.value;
	} else {
	    /* The new storage stays for the release. */
	    EXPECT_EQ(opts->alignLength, 2) << c.value;
	}
	// No value here has more than ten integers, so none needs a heap block.
	EXPECT_EQ(opts->align, opts->alignInline);
    }
}

TEST(Options, LongAlignListsMoveToTheHeapAndBack)
{
    // Twelve integers are two more than the record holds inline. The right lines fall as the left
    // lines rise, so a sort that moved single integers instead of pairs would show.
    const std::string twelve = "12 1 11 2 10 3 9 4 8 5 7 6";
    const std::vector<int> sorted = {7, 6, 8, 5, 9, 4, 10, 3, 11, 2, 12, 1};

    {
	DiffOptsScope opts;

	ASSERT_EQ(Parse({"-align", twelve}, opts.get()), TCL_OK);
	EXPECT_NE(opts->align, opts->alignInline);
	EXPECT_EQ(Align(opts.get()), sorted);

	/* An odd list is refused before the block is touched. */
	EXPECT_EQ(Parse({"-align", "1 2 3"}, opts.get()), TCL_ERROR);
	EXPECT_EQ(Align(opts.get()), sorted);

	// A short list after a long one must return to the inline array, and the heap block has to be
	// freed on the way.
	ASSERT_EQ(Parse({"-align", "1 1"}, opts.get()), TCL_OK);
	EXPECT_EQ(opts->align, opts->alignInline);
	EXPECT_EQ(Align(opts.get()), (std::vector<int>{1, 1}));

	/* Ten integers still fit inside the record. */
	ASSERT_EQ(Parse({"-align", "1 2 3 4 5 6 7 8 9 10"}, opts.get()),
		TCL_OK);
	EXPECT_EQ(opts->align, opts->alignInline);
    }
    {
	/* A block still in use, or one left by a failed value, is freed
	 * with the record; the sanitizer build checks for leaks. */
	DiffOptsScope inUse, failed;

	ASSERT_EQ(Parse({"-align", twelve}, inUse.get()), TCL_OK);
	// The 0 near the end is refused once a block for all 14 integers has replaced the first one,
	// so the record must own that new block for its release to free it.
	EXPECT_EQ(Parse({"-align", twelve, "-align", twelve + " 0 1"},
		failed.get()), TCL_ERROR);
	EXPECT_EQ(failed->alignLength, 14);
    }
}

// Lines are rebased to the range starts, then a pair that does not grow on both sides repeats the
// pair before it, or 0 0 if there is none. With ranges starting at 10 and 20, 8 30 gives -1 11 and
// becomes 0 0; 12 25 gives 3 6 and stays; 15 22 gives 6 3, whose right line falls back, and
// becomes 3 6. The number of pairs does not change.
TEST(Options, NormalisingMakesPairsRelativeAndIncreasing)
{
    static const struct {
	std::vector<std::string> words;
	std::vector<int> parsed;
	std::vector<int> normalised;
    } cases[] = {
	{{"-range", "10 50 20 60", "-align", "12 25 8 30 15 22"},
	    {8, 30, 12, 25, 15, 22}, {0, 0, 3, 6, 3, 6}},
	{{"-align", "12 25 8 30 15 22", "-range", "10 50 20 60"},
	    {8, 30, 12, 25, 15, 22}, {0, 0, 3, 6, 3, 6}},
	{{"-align", "1 5 2 3 4 6 4 7"},
	    {1, 5, 2, 3, 4, 6, 4, 7}, {1, 5, 1, 5, 4, 6, 4, 6}},
	{{"-range", "3 100 1 100", "-align", "3 1 9 9 99 2"},
	    {3, 1, 9, 9, 99, 2}, {1, 1, 7, 9, 7, 9}},
	{{"-range", "1 100 4 500", "-align", "1 2 2 4 3 400"},
	    {1, 2, 2, 4, 3, 400}, {0, 0, 2, 1, 3, 397}},
	{{}, {}, {}},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;

	ASSERT_EQ(Parse(c.words, opts.get()), TCL_OK);
	// Parsing leaves the line numbers absolute, which is why -align may come before or after
	// -range.
	EXPECT_EQ(Align(opts.get()), c.parsed);
	NormaliseOpts(opts.engine());
	EXPECT_EQ(Align(opts.get()), c.normalised);
    }
}

// -regsub appends to both sides, the other two to one side each, in the order given. Elements are
// appended as list elements, so {a b} stays a single pattern. An empty value still creates a list
// for its side.
TEST(Options, RewriteListsAccumulateInOrder)
{
    static const struct {
	std::vector<std::string> words;
	const char *left;
	const char *right;
    } cases[] = {
	{{"-regsub", "x y"}, "x y", "x y"},
	{{"-regsub", "a b", "-regsubleft", "c d"}, "a b c d", "a b"},
	{{"-regsubright", "p q", "-regsub", "x y"}, "x y", "p q x y"},
	{{"-regsubleft", "a b", "-regsubright", "c d", "-regsubl", "e f"},
	    "a b e f", "c d"},
	{{"-regsub", "{a b} {c d}"}, "{a b} {c d}", "{a b} {c d}"},
	{{"-regsubleft", ""}, "", "<none>"},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;

	ASSERT_EQ(Parse(c.words, opts.get()), TCL_OK);
	EXPECT_EQ(ListText(opts.get()->regsubLeft), c.left);
	EXPECT_EQ(ListText(opts.get()->regsubRight), c.right);
    }
}

// A value must be a well-formed list of pairs. When it is not, none of it is added, not even the
// complete pair a b in "a b c", while what earlier options gave stays on both sides.
TEST(Options, BadRewriteValuesAreRefusedWhole)
{
    static const struct {
	std::vector<std::string> words;
	const char *message;
	const char *left;
	const char *right;
    } cases[] = {
	{{"-regsub", "x"}, "bad regsub: pattern without substitution",
	    "<none>", "<none>"},
	{{"-regsubleft", "a b", "-regsub", "a b c"},
	    "bad regsub: pattern without substitution", "a b", "<none>"},
	{{"-regsubright", "a b", "-regsubleft", "x"},
	    "bad regsub: pattern without substitution", "<none>", "a b"},
	{{"-regsub", "a b", "-regsubright", "{x"},
	    "unmatched open brace in list", "a b", "a b"},
	{{"-regsubleft", "a {b}c"},
	    "list element in braces followed by \"c\" instead of space",
	    "<none>", "<none>"},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;
	std::string message;

	EXPECT_EQ(Parse(c.words, opts.get(), &message), TCL_ERROR);
	EXPECT_EQ(message, c.message);
	EXPECT_EQ(ListText(opts.get()->regsubLeft), c.left);
	EXPECT_EQ(ListText(opts.get()->regsubRight), c.right);
    }
}

TEST(Options, RewriteValueIsLeftAsGiven)
{
    DiffOptsScope opts;
    ObjRef name = Str("diffFiles"), option = Str("-regsub");
    // The two blanks are the probe: appending to this object in place would rebuild its text as a
    // list with single blanks.
    ObjRef value = Str("a  b"), file = Str("f");
    Tcl_Obj *objv[] = {name, option, value, file, file};

    ASSERT_EQ(ParseOptions(TestInterp(), 5, objv, diffFilesOptions,
	    opts.get()), TCL_OK);
    EXPECT_STREQ(Tcl_GetString(value), "a  b");
    // A count of 1 on each shows that the sides do not share one list, so a later one-sided option
    // cannot change the other side.
    EXPECT_EQ(opts.get()->regsubLeft->refCount, 1);
    EXPECT_EQ(opts.get()->regsubRight->refCount, 1);
}

TEST(Options, ReleasingTheRecordDropsItsLists)
{
    ObjRef left, right;
    {
	DiffOptsScope opts;
	ASSERT_EQ(Parse({"-regsub", "a b", "-regsubright", "c d"},
		opts.get()), TCL_OK);
	// Takes a second reference to each list. It keeps the lists alive past the scope, so that
	// their counts can still be read once the record has dropped its own.
	left.reset(opts.get()->regsubLeft);
	right.reset(opts.get()->regsubRight);
	EXPECT_EQ(left.get()->refCount, 2);
    }
    EXPECT_EQ(left.get()->refCount, 1);
    EXPECT_EQ(right.get()->refCount, 1);
}
