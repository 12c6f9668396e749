/*
 * fastpaths_test.cpp --
 *
 *	The quick ways the engine takes must give what the plain ways give:
 *	the ASCII answers of the character classes against Tcl's, the folded
 *	hash loop against one step a byte, the V vector sort against qsort
 *	with CompareV, the class table against FindEClass, and the comparison
 *	of lines given as bytes that are not NUL-terminated.
 */

#include <gtest/gtest.h>

#include "testsupport.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

Uint
StepwiseHash(const std::string &bytes)
{
    Uint h = 0;
    for (unsigned char c : bytes) {
	h = h * 129u + c;
    }
    return h;
}

/*
 * A V vector of n lines, serials in order, hashes drawn from range values
 * (0: the whole 32-bit range).
 */

std::vector<VEntry>
RandomV(std::mt19937 &random, Uint n, Uint range)
{
    std::vector<VEntry> V(n + 1);
    for (Uint k = 1; k <= n; k++) {
	const Uint h = (range == 0) ? (Uint) random() : (Uint) (random() % range);
	V[k] = VEntry{k, h, h ^ 0x5A5A5A5Au};
    }
    return V;
}

bool
SameV(const std::vector<VEntry> &a, const std::vector<VEntry> &b)
{
    for (std::size_t k = 1; k < a.size(); k++) {
	if (a[k].serial != b[k].serial || a[k].hash != b[k].hash
		|| a[k].realhash != b[k].realhash) {
	    return false;
	}
    }
    return true;
}

} // namespace

TEST(FastPaths, AsciiClassesAgreeWithTcl)
{
    for (int ch = 0; ch < 0x80; ch++) {
	EXPECT_EQ(SdIsSpace(ch) != 0, Tcl_UniCharIsSpace(ch) != 0) << ch;
	EXPECT_EQ(SdIsDigit(ch) != 0, Tcl_UniCharIsDigit(ch) != 0) << ch;
	EXPECT_EQ(SdIsWordChar(ch) != 0, Tcl_UniCharIsWordChar(ch) != 0) << ch;
	EXPECT_EQ(SdToLower(ch), Tcl_UniCharToLower(ch)) << ch;
    }
    for (int ch : {0x85, 0xA0, 0xC9, 0x2028, 0x3000, 0xFF21}) {
	EXPECT_EQ(SdIsSpace(ch), Tcl_UniCharIsSpace(ch)) << ch;
	EXPECT_EQ(SdToLower(ch), Tcl_UniCharToLower(ch)) << ch;
    }
}

TEST(FastPaths, FoldedHashIsTheStepwiseHash)
{
    std::mt19937 random(1);
    DiffOptsScope opts;
    for (int length = 0; length < 40; length++) {
	std::string bytes;
	for (int i = 0; i < length; i++) {
	    bytes += (char) (random() % 256);
	}
	Uint hash, realhash;
	HashText(bytes.data(), (Tcl_Size) bytes.size(), opts.get(), &hash,
		&realhash);
	EXPECT_EQ(realhash, StepwiseHash(bytes)) << length;
	EXPECT_EQ(hash, realhash);
    }
}

TEST(FastPaths, SortVVectorIsQsortWithCompareV)
{
    std::mt19937 random(2);
    for (Uint n : {0u, 1u, 2u, 17u, 63u, 64u, 65u, 1000u, 20000u}) {
	for (Uint range : {1u, 3u, 1000u, 0u}) {
	    std::vector<VEntry> V = RandomV(random, n, range);
	    std::vector<VEntry> want = V;
	    if (n > 0) {
		std::qsort(want.data() + 1, n, sizeof(VEntry), CompareV);
	    }
	    SortVVector(V.data(), n);
	    EXPECT_TRUE(SameV(V, want)) << n << " lines, range " << range;
	}
    }

    /* Serials out of order still give the order of CompareV. */
    std::vector<VEntry> V = {{0, 0, 0}, {3, 7, 0}, {1, 7, 0}, {2, 5, 0},
	    {4, 0x80000000u, 0}};
    SortVVector(V.data(), 4);
    EXPECT_EQ(V[1].serial, 2u);
    EXPECT_EQ(V[2].serial, 1u);
    EXPECT_EQ(V[3].serial, 3u);
    EXPECT_EQ(V[4].serial, 4u);
}

TEST(FastPaths, ClassIndexAnswersAsFindEClass)
{
    std::mt19937 random(3);
    for (Uint n : {0u, 1u, 5u, 300u, 5000u}) {
	for (Uint range : {1u, 50u, 0u}) {
	    std::vector<VEntry> V = RandomV(random, n, range);
	    SortVVector(V.data(), n);
	    SdBlock<EEntry> E(BuildEVector(V.data(), n));
	    ClassIndex classes;
	    BuildClassIndex(&classes, E.get(), n);

	    std::vector<Uint> probes = {0u, 1u, 49u, 50u, 0xFFFFFFFFu};
	    for (Uint k = 1; k <= n; k++) {
		probes.push_back(V[k].hash);
		probes.push_back(V[k].hash + 1);
	    }
	    for (Uint h : probes) {
		const Uint want = (n == 0) ? 0 : FindEClass(V.data(), n,
			E.get(), h);
		EXPECT_EQ(LookupClass(&classes, E.get(), h), want)
			<< n << " lines, hash " << h;
	    }
	}
    }
}

TEST(FastPaths, CompareTextReadsNoFurtherThanItsLength)
{
    /*
     * Lines given as views into a larger text: the byte after each view
     * is a newline or other text, never a terminating NUL.
     */

    struct Case {
	const char *words;
	const char *text1;
	int length1;
	const char *text2;
	int length2;
	bool equal;
    } cases[] = {
	{"", "abc\nx", 3, "abcd", 3, true},
	{"", "abc\n", 3, "abd", 3, false},
	{"-w", "a b \nq", 4, "ab", 2, true},
	{"-w", "ab  \n", 4, "ab  x", 4, true},
	{"-b", "a  \nb", 3, "a \nc", 2, true},
	{"-b", "x  y\n", 4, "xy\n", 2, false},
	{"-b", "x  \n", 3, "x\n", 1, false},	/* a trailing run counts */
	{"-b", "x\n", 1, "x  \n", 1, true},
	{"-i -w", "A B\n", 3, "ab", 2, true},
	{"-nodigit", "x12\n", 3, "x3y", 2, true},
    };
    for (const Case &c : cases) {
	DiffOptsScope opts;
	ObjRef words = Str(c.words);
	int objc;
	Tcl_Obj **objv;
	ASSERT_EQ(Tcl_ListObjGetElements(nullptr, words, &objc, &objv), TCL_OK);
	for (int i = 0; i < objc; i++) {
	    const char *w = Tcl_GetString(objv[i]);
	    opts->ignore |= !std::strcmp(w, "-w") ? IGNORE_ALL_SPACE
		    : !std::strcmp(w, "-b") ? IGNORE_SPACE_CHANGE
		    : !std::strcmp(w, "-i") ? IGNORE_CASE : IGNORE_DIGIT;
	}

	/* As objects, the same lines must compare the same way. */
	ObjRef line1(Tcl_NewStringObj(c.text1, c.length1));
	ObjRef line2(Tcl_NewStringObj(c.text2, c.length2));
	EXPECT_EQ(CompareText(c.text1, c.length1, c.text2, c.length2,
		opts.get()) == 0, c.equal) << c.words << " " << c.text1;
	EXPECT_EQ(CompareObjects(line1, line2, opts.get()) == 0, c.equal)
		<< c.words << " " << c.text1;

	Uint hash1, realhash1, hash2, realhash2;
	HashText(c.text1, c.length1, opts.get(), &hash1, &realhash1);
	Hash(line1, opts.get(), 1, &hash2, &realhash2);
	EXPECT_EQ(hash1, hash2);
	EXPECT_EQ(realhash1, realhash2);
    }
}
