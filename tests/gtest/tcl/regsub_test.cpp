/*
 * regsub_test.cpp --
 *
 *	Rewriting one line with one pattern/substitution pair: the plain
 *	string and the expression paths, the substitution escapes, empty
 *	matches, and who holds which reference afterwards.
 */

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

// Runs DiffOptsRegsub on small lines and checks both the text it produces and the references it
// leaves behind. The tests built on tables of rows go through CheckRewrites, which compares
// strings. The others call the function directly, because they look at object identity, reference
// counts or the error path. After TCL_OK the result carries one reference for the caller, so each
// successful call is paired with a Tcl_DecrRefCount.
struct RewriteCase {
    const char *line, *pattern, *subst;
    bool nocase;
    const char *result;
};

// Objects and options are made anew for each row, so nothing held in them carries over to the
// next. ASSERT_EQ returns from the function, which must therefore stay void, and a failed call
// skips the remaining rows.
void
CheckRewrites(const RewriteCase *cases, std::size_t count)
{
    for (std::size_t k = 0; k < count; k++) {
	const RewriteCase &c = cases[k];
	DiffOptsScope opts;
	ObjRef line = Str(c.line), pattern = Str(c.pattern);
	ObjRef subst = Str(c.subst);
	Tcl_Obj *result = nullptr;

	opts->ignore = c.nocase ? IGNORE_CASE : 0;
	ASSERT_EQ(DiffOptsRegsub(nullptr, line, pattern, subst, &result,
		opts.engine()), TCL_OK) << c.line << " " << c.pattern;
	EXPECT_STREQ(Tcl_GetString(result), c.result)
		<< c.line << " " << c.pattern << " " << c.subst;
	EXPECT_STREQ(Tcl_GetString(line), c.line);
	EXPECT_STREQ(Tcl_GetString(pattern), c.pattern);
	EXPECT_STREQ(Tcl_GetString(subst), c.subst);
	// The result may be the line object itself. This drops only the reference the call added, and
	// the holder still has its own.
	Tcl_DecrRefCount(result);
    }
}

} // namespace

TEST(Regsub, PlainStrings)
{
    // An empty plain pattern matches before each character but not at the end, so "ab" gives
    // "-a-b". After a match the search resumes behind it: "aaa" loses its first two letters to "b"
    // and keeps the third.
    static const RewriteCase cases[] = {
	{"banana", "a", "b", false, "bbnbnb"},
	{"ab", "", "-", false, "-a-b"},		/* not after the last */
	{"", "", "-", false, ""},
	{"", "a", "b", false, ""},
	{"aaa", "aa", "b", false, "ba"},	/* no overlaps */
	{"aA", "A", "x", true, "xx"},
	{"aA", "A", "x", false, "ax"},
	{"xa-by", "a-b", "Z", false, "xZy"},
	{"abcab", "ab", "", false, "c"},
	{"ab", "abc", "x", false, "ab"},
	{"h\xc3\xa9llo", "\xc3\xa9", "e", false, "hello"},
	{"\xc3\x89t\xc3\xa9", "\xc3\xa9", "e", true, "ete"},
	{"ABAB", "ba", "-", true, "A-B"},
    };

    CheckRewrites(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(Regsub, Expressions)
{
    // "abc" with "b*" shows the order: empty match, "a" copied, "b" replaced, empty match before
    // "c", "c" copied, empty match at the end, giving "-a--c-".
    static const RewriteCase cases[] = {
	{"ab", "x*", "-", false, "-a-b-"},	/* empty match at the end */
	{"abc", "b*", "-", false, "-a--c-"},
	{"", "x*", "-", false, "-"},
	{"", "^", "-", false, "-"},
	{"a12b3", "(\\d+)", "<\\1>", false, "a<12>b<3>"},
	{"a", "a", "&&", false, "aa"},		/* "&" forces the engine */
	{"abac", "a.", "X", false, "XX"},
	{"ABab", "a.", "-", true, "--"},
	{"ABab", "a.", "-", false, "AB-"},
	{"h\xc3\xa9\xc3\xa9", "\xc3\xa9+", "E", false, "hE"},
	{"aa", "^a", "X", false, "Xa"},		/* not at a later start */
	{"\na", "^a|\n", "X", false, "XX"},	/* but after a newline */
	{"ba", "^a|b", "X", false, "Xa"},
	{"abc", "$", "!", false, "abc!"},
	{"abc", "z", "\\0", false, "abc"},
    };

    CheckRewrites(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(Regsub, SubstitutionEscapes)
{
    // Escapes are read left to right in pairs. In the row for "xy", the double backslash yields
    // one backslash, so the "1" after it is plain text and not a group number.
    static const RewriteCase cases[] = {
	{"a", "a", "\\&x\\\\", false, "&x\\"},
	{"a", "a", "\\q", false, "\\q"},
	{"ab", "b", "x\\", false, "ax\\"},	/* trailing backslash */
	{"ab", "(a)(b)", "[\\5]", false, "[]"},	/* beyond the groups */
	{"b", "(a)?b", "[\\1]", false, "[]"},	/* group not taking part */
	{"ab", "b", "<\\0>", false, "a<b>"},
	{"ab", "(a)(b)", "\\2\\1&", false, "baab"},
	{"xy", "(x)(y)", "1\\\\1\\&2\\", false, "1\\1&2\\"},
	{"ab", "a", "\\\\&", false, "\\ab"},
    };

    CheckRewrites(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(Regsub, UnmatchedLineComesBackItself)
{
    static const struct {
	const char *pattern, *subst;
    } cases[] = {
	{"z", "y"},		/* plain string */
	{"", "y"},		/* empty pattern, empty line below */
	{"z+", "y"},		/* expression */
	{"z", "&"},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;
	// An empty pattern would match in "abc", so only an empty line leaves it without a rewrite.
	ObjRef line = Str(c.pattern[0] == '\0' ? "" : "abc");
	ObjRef pattern = Str(c.pattern), subst = Str(c.subst);
	Tcl_Obj *result = nullptr;

	ASSERT_EQ(DiffOptsRegsub(nullptr, line, pattern, subst, &result,
		opts.engine()), TCL_OK);
	EXPECT_EQ(result, line.get()) << c.pattern;
	// One reference is the holder's, the other was handed out with the result.
	EXPECT_EQ(line.get()->refCount, 2) << c.pattern;
	Tcl_DecrRefCount(result);
    }
}

TEST(Regsub, RewrittenLineHasOneReference)
{
    static const struct {
	const char *pattern, *subst;
    } cases[] = {
	{"b", "x"}, {"b+", "x"}, {"", "x"},
    };

    for (const auto &c : cases) {
	DiffOptsScope opts;
	ObjRef line = Str("abc"), pattern = Str(c.pattern);
	ObjRef subst = Str(c.subst);
	Tcl_Obj *result = nullptr;

	ASSERT_EQ(DiffOptsRegsub(nullptr, line, pattern, subst, &result,
		opts.engine()), TCL_OK);
	EXPECT_NE(result, line.get());
	EXPECT_EQ(result->refCount, 1);
	EXPECT_EQ(line.get()->refCount, 1);
	Tcl_DecrRefCount(result);
    }
}

// A Tcl object holds one internal representation at a time, so using the same object as expression
// and as text can discard a form that is still in use.
TEST(Regsub, PatternThatIsAlsoLineOrSubstitution)
{
    DiffOptsScope opts;
    ObjRef pattern = Str("a+");
    ObjRef subst = Str("<&>");
    ObjRef line = Str("baaca");
    Tcl_Obj *result = nullptr;

    /* The pattern rewrites itself. */
    ASSERT_EQ(DiffOptsRegsub(nullptr, pattern, pattern, subst, &result,
	    opts.engine()), TCL_OK);
    EXPECT_STREQ(Tcl_GetString(result), "<a>+");
    Tcl_DecrRefCount(result);

    /* The pattern is its own substitution: "&" and "+" stay plain. */
    ObjRef both = Str("a.");
    ASSERT_EQ(DiffOptsRegsub(nullptr, line, both, both, &result,
	    opts.engine()), TCL_OK);
    // "aa" becomes "a.", "c" is copied, and the last "a" stays because no character follows it.
    EXPECT_STREQ(Tcl_GetString(result), "ba.ca");
    Tcl_DecrRefCount(result);

    /* All three the same object. */
    ASSERT_EQ(DiffOptsRegsub(nullptr, both, both, both, &result,
	    opts.engine()), TCL_OK);
    EXPECT_STREQ(Tcl_GetString(result), "a.");
    // The text is equal, but a match was replaced, so a new object is due.
    EXPECT_NE(result, both.get());
    Tcl_DecrRefCount(result);

    EXPECT_STREQ(Tcl_GetString(pattern), "a+");
    EXPECT_STREQ(Tcl_GetString(both), "a.");
    EXPECT_EQ(pattern.get()->refCount, 1);
    EXPECT_EQ(both.get()->refCount, 1);
}

TEST(Regsub, BadPatternIsAnError)
{
    DiffOptsScope opts;
    ObjRef line = Str("a(b"), pattern = Str("a("), subst = Str("x");
    // A non-null marker that is compared but never dereferenced; storing either null or an object
    // would show.
    Tcl_Obj *untouched = reinterpret_cast<Tcl_Obj *>(&opts);
    Tcl_Obj *result = untouched;

    EXPECT_EQ(DiffOptsRegsub(nullptr, line, pattern, subst, &result,
	    opts.engine()), TCL_ERROR);
    EXPECT_EQ(result, untouched);
    EXPECT_EQ(line.get()->refCount, 1);

    Tcl_Interp *interp = TestInterp();

    // Tcl's own message for the pattern, whose wording differs between
    // Tcl versions.
    Tcl_ResetResult(interp);
    ASSERT_EQ(Tcl_RegExpCompile(interp, "a("), nullptr);
    // Copied, because the next reset discards the interpreter's string.
    const std::string tclMessage = Tcl_GetStringResult(interp);
    EXPECT_NE(tclMessage.find("parentheses () not balanced"),
	    std::string::npos) << tclMessage;

    // Without this reset, the message left by Tcl_RegExpCompile could satisfy the last comparison.
    Tcl_ResetResult(interp);
    EXPECT_EQ(DiffOptsRegsub(interp, line, pattern, subst, &result,
	    opts.engine()), TCL_ERROR);
    EXPECT_EQ(result, untouched);
    EXPECT_EQ(Tcl_GetStringResult(interp), tclMessage);
}
