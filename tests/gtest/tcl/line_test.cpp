/*
 * line_test.cpp --
 *
 *	Line identity under the options: the hash and realhash of a line and
 *	the direct comparison of two lines, after the rewrite lists.
 */

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

/* Fills opts from option words, as diffFiles would. */
void
ParseInto(const std::vector<std::string> &words, CallOptions *opts)
{
    std::vector<ObjRef> refs;

    refs.push_back(Str("diffFiles"));
    for (const std::string &word : words) {
	refs.push_back(Str(word));
    }
    refs.push_back(Str("f1"));
    refs.push_back(Str("f2"));

    std::vector<Tcl_Obj *> objv;

    for (const ObjRef &ref : refs) {
	objv.push_back(ref.get());
    }
    ASSERT_EQ(ParseOptions(TestInterp(), (int) objv.size(), objv.data(),
	    diffFilesOptions, opts), TCL_OK);
}

const unsigned B = IGNORE_SPACE_CHANGE, W = IGNORE_ALL_SPACE,
	I = IGNORE_CASE, D = IGNORE_DIGIT;

struct Hashes {
    Uint hash, realhash;
};

Hashes
HashOf(const std::string &text, unsigned ignore, int side = 1)
{
    DiffOptsScope opts;
    ObjRef line = Str(text);
    Hashes h = {0xdeadbeef, 0xdeadbeef};

    opts->ignore = ignore;
    LineHashes hashes;
    Hash(line, opts.get(), side, &hashes);
    h.hash = hashes.hash;
    h.realhash = hashes.realhash;
    return h;
}

int
Sign(int value)
{
    return (value > 0) - (value < 0);
}

int
CompareSign(const std::string &a, const std::string &b, unsigned ignore)
{
    DiffOptsScope opts;
    ObjRef line1 = Str(a), line2 = Str(b);

    opts->ignore = ignore;
    return Sign(CompareObjects(line1, line2, opts.get()));
}

} // namespace

TEST(Hash, Values)
{
    static const struct {
	const char *line;
	unsigned ignore;
	Uint hash, realhash;
    } cases[] = {
	{"", 0, 0, 0},
	{"", W | B | I | D, 0, 0},
	{"ab", 0, 12611, 12611},
	{"ab", B, 12611, 12611},
	{"ab", W, 12611, 12611},
	{"ab", I, 12611, 12611},
	{"ab", D, 12611, 12611},
	{"a b", 0, 1618403, 1618403},
	{" a  b ", 0, 1837306947, 1837306947},
	{" a  b ", B, 208774019, 1837306947},	/* as "a b " */
	{" a  b ", W, 12611, 1837306947},
	{" a  b ", W | B, 12611, 1837306947},
	{"AB", I, 12611, 8451},
	{"A B", I, 1618403, 1085859},		/* white space counts */
	{" \t  ", W, 0, 68847977},
	{" \t  ", B, 0, 68847977},
	{"x12y", D, 2003233, 258424660},	/* as "x0y" */
	{"1 2", D, 802944, 819587},		/* as "0 0" */
	{"1 2", W | D, 48, 819587},		/* one run: "0" */
	{"a\nb", B, 97, 1615565},		/* ends at the newline */
	{"a\nb", 0, 1615565, 1615565},
	{"\xc3\x84", I, 228, 25287},		/* U+00C4 lowered */
	{"a\xc2\xa0" "b", W, 12611, 211477925},	/* U+00A0 is space */
	{"abcdefghij", 0, 4250617463u, 4250617463u},
    };

    for (const auto &c : cases) {
	const Hashes h = HashOf(c.line, c.ignore);

	EXPECT_EQ(h.hash, c.hash) << '"' << c.line << "\" " << c.ignore;
	EXPECT_EQ(h.realhash, c.realhash) << '"' << c.line << "\" "
		<< c.ignore;
    }
}

TEST(Hash, LinesThatShareAHash)
{
    static const struct {
	const char *line1, *line2;
	unsigned ignore;
	bool sameHash;
    } cases[] = {
	{"a", "a ", B, false},
	{"  a b", "a  b", B, true},
	{"  a b", "a b", B, true},
	{"ABC", "abc", I, true},
	{"x12y", "x7y", D, true},
	{"1 2", "3", W | D, true},
	{"a\nb", "a\nc", B, true},
	{"a\nb", "a\nc", I, true},
	{"1 2x", "1x", W | D, true},
	{"ab", "a b", B, false},
	{"ab", "ba", 0, false},
    };

    for (const auto &c : cases) {
	EXPECT_EQ(HashOf(c.line1, c.ignore).hash == HashOf(c.line2,
		c.ignore).hash, c.sameHash) << '"' << c.line1 << "\" \""
		<< c.line2 << "\" " << c.ignore;
    }
}

TEST(Hash, RewritesOfItsSideComeFirst)
{
    static const struct {
	std::vector<std::string> words;
	const char *line;
	int side;
	const char *as;			/* The line hashed after rewriting. */
    } cases[] = {
	{{"-regsubleft", "a b", "-regsubright", "b c"}, "a", 1, "b"},
	{{"-regsubleft", "a b", "-regsubright", "b c"}, "a", 0, "a"},
	{{"-regsubleft", "a b", "-regsubright", "b c"}, "b", 0, "c"},
	{{"-regsub", "a b b c"}, "xa", 1, "xc"},	/* pairs in order */
	{{"-regsub", "( x a y"}, "a(", 0, "y("},	/* bad pair passed */
	{{"-regsub", "{\\s+} {}", "-b"}, " a b ", 1, "ab"},
	{{"-regsub", "X Y", "-i"}, "xx", 1, "YY"},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;

	ParseInto(c.words, opts.get());

	ObjRef line = Str(c.line), as = Str(c.as);
	Hashes got, want;
	DiffOptsScope plain;

	plain->ignore = opts->ignore;
	LineHashes gotHashes, wantHashes;
	Hash(line, opts.get(), c.side, &gotHashes);
	Hash(as, plain.get(), c.side, &wantHashes);
	got = {gotHashes.hash, gotHashes.realhash};
	want = {wantHashes.hash, wantHashes.realhash};
	EXPECT_EQ(got.hash, want.hash) << c.line;
	EXPECT_EQ(got.realhash, want.realhash) << c.line;
	EXPECT_STREQ(Tcl_GetString(line), c.line);
	EXPECT_EQ(line.get()->refCount, 1);
    }
}

TEST(CompareObjects, Results)
{
    static const struct {
	const char *line1, *line2;
	unsigned ignore;
	int sign;
    } cases[] = {
	/* Whole text. */
	{"ab", "abc", 0, 1},
	{"abc", "ab", 0, 1},
	{"ab", "ab", 0, 0},
	{"ab", "ac", 0, -1},
	{"b", "a", 0, 1},
	{"h\xc3\xa9llo", "h\xc3\xa9llo", 0, 0},
	{"", "", 0, 0},
	/* White space dropped. */
	{"a b", "ab  ", W, 0},
	{"a ", "a ", W, 0},		/* both runs reach the end */
	{"a \t", "a  ", W, 0},
	{"a b", "a  b", W, 0},
	{"a ", "a", W, 0},
	{"a ", "ab", W, -1},		/* the run ends the first line */
	{"ab", "a ", W, 1},
	/* White space runs as one blank. */
	{"abc", "abcd", B, -1},	/* what is left of the longer counts */
	{" a", "a", B, 0},
	{"a  b", "a b", B, 0},
	{"a\tb", "a b", B, 0},
	{"a b", "ab", B, -1},
	{"a\nb", "a\nc", B, -1},	/* the newline is white space */
	{"a ", "a b", B, -1},
	/* Case. */
	{"ABC", "abc", I, 0},
	{"\xc3\x84", "\xc3\xa4", I, -1},	/* bytes 0x84 and 0xa4 */
	{"\xc3\xa9", "a", I, -1},	/* bytes compare signed */
	/* Digit runs. */
	{"x12y", "x7y", D, 0},
	{"x12", "x1", D, 0},
	{"x12y", "x7z", D, -1},
	{"1 2x", "1x", W | D, -1},	/* separate runs here */
	{"1 ", "1 2", W | D, -1},
	{"1 2", "1 ", W | D, 1},
	/* An empty line equals only what the options reduce to nothing. */
	{"", "x", B, -1},
	{"x", "", W, 1},
	{"", "x", I, -1},
	{"x", "", D, 1},
	{"", "5", D, -1},
	{"", " \t ", B, 0},		/* a leading run is dropped */
	{" \t ", "", W, 0},
	{"", "\xc0\x80", I, -1},	/* U+0000 in Tcl's UTF-8 */
	/* Both walks must end together. */
	{"a", "a\nb", I, -1},
	{"a", "a\n", B, -1},		/* the newline is a run of its own */
	{"a", "a\n\t", W, 0},
	{"dahn", "dahn\xed\x9e\x9a" "f", B, -1},
	/* What the hash sees alike. */
	{"a\xc2\xa0" "b", "ab", W, -1},
};

    for (const auto &c : cases) {
	EXPECT_EQ(CompareSign(c.line1, c.line2, c.ignore), c.sign) << '"'
		<< c.line1 << "\" \"" << c.line2 << "\" " << c.ignore;
    }
}

TEST(CompareObjects, EachLineTakesTheRewritesOfItsSide)
{
    static const struct {
	std::vector<std::string> words;
	const char *line1, *line2;
	bool equal;
    } cases[] = {
	{{"-regsubleft", "foo bar"}, "foo", "bar", true},
	{{"-regsubleft", "foo bar"}, "bar", "foo", false},
	{{"-regsubright", "foo bar"}, "bar", "foo", true},
	{{"-regsub", "{[0-9]+} N"}, "a1", "a22", true},
	{{"-regsub", "{[0-9]+} N", "-w"}, "a 1", "a22", true},
	{{"-regsub", "{[ } N"}, "a1", "a1", true},	/* bad pattern */
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;

	ParseInto(c.words, opts.get());

	ObjRef line1 = Str(c.line1), line2 = Str(c.line2);

	EXPECT_EQ(CompareObjects(line1, line2, opts.get()) == 0, c.equal)
		<< c.line1 << " " << c.line2;
	EXPECT_STREQ(Tcl_GetString(line1), c.line1);
	EXPECT_STREQ(Tcl_GetString(line2), c.line2);
	EXPECT_EQ(line1.get()->refCount, 1);
	EXPECT_EQ(line2.get()->refCount, 1);
    }
}

TEST(LineIdentity, UnheldLinesAreFreedByTheCall)
{
    /* The sanitizer build reports a leak or a use after free here. */
    DiffOptsScope opts;

    ParseInto({"-regsub", "a b", "-w"}, opts.get());
    LineHashes hashes;
    Hash(Tcl_NewStringObj("a a", -1), opts.get(), 1, &hashes);
    EXPECT_EQ(hashes.hash, 98u * 129 + 98);
    EXPECT_EQ(CompareObjects(Tcl_NewStringObj("a", -1),
	    Tcl_NewStringObj("b", -1), opts.get()), 0);
}

TEST(CharRules, AsciiAnswersAgreeWithTcl)
{
    /* The engine answers ASCII inline; Tcl's tables must say the same. */
    for (int ch = 0; ch < 0x80; ch++) {
	EXPECT_EQ(IsSpaceChar(tclCharRules, ch), Tcl_UniCharIsSpace(ch) != 0)
		<< ch;
	EXPECT_EQ(IsDigitChar(tclCharRules, ch), Tcl_UniCharIsDigit(ch) != 0)
		<< ch;
	EXPECT_EQ(IsWordChar(tclCharRules, ch),
		Tcl_UniCharIsWordChar(ch) != 0) << ch;
	EXPECT_EQ(int(ToLowerChar(tclCharRules, ch)), Tcl_UniCharToLower(ch))
		<< ch;
    }
    for (int ch : {0x85, 0xA0, 0xC9, 0x2028, 0x3000, 0xFF21}) {
	EXPECT_EQ(IsSpaceChar(tclCharRules, ch), Tcl_UniCharIsSpace(ch) != 0)
		<< ch;
	EXPECT_EQ(int(ToLowerChar(tclCharRules, ch)), Tcl_UniCharToLower(ch))
		<< ch;
    }
}

TEST(LineIdentity, ObjectsAndViewsAgree)
{
    /*
     * diffFiles hashes and compares raw lines as views into its blocks,
     * the rewrite lists as objects: both must say the same of a line.
     */
    static const struct {
	unsigned ignore;
	const char *text1;
	std::size_t length1;
	const char *text2;
	std::size_t length2;
    } cases[] = {
	{0, "abc\nx", 3, "abcd", 3},
	{W, "a b \nq", 4, "ab", 2},
	{B, "x  \n", 3, "x\n", 1},
	{I | W, "A B\n", 3, "ab", 2},
	{D, "x12\n", 3, "x3y", 2},
	{I, "\xc3\x89t\xc3\xa9", 5, "\xc3\xa9t\xc3\xa9!", 5},
    };
    for (const auto &c : cases) {
	DiffOptsScope opts;
	opts->ignore = c.ignore;
	ObjRef line1(Tcl_NewStringObj(c.text1, Tcl_Size(c.length1)));
	ObjRef line2(Tcl_NewStringObj(c.text2, Tcl_Size(c.length2)));
	EXPECT_EQ(CompareObjects(line1, line2, opts.get()) == 0,
		CompareText(c.text1, c.length1, c.text2, c.length2, c.ignore)
		    == 0) << c.text1;

	LineHashes view, object;
	HashText(c.text1, c.length1, c.ignore, tclCharRules, &view);
	Hash(line1, opts.get(), 1, &object);
	EXPECT_EQ(view.hash, object.hash) << c.text1;
	EXPECT_EQ(view.realhash, object.realhash) << c.text1;
	EXPECT_EQ(view.key, object.key) << c.text1;
    }
}
