/*
 * fastpaths_test.cpp --
 *
 *	The quick ways the engine takes must give what the plain ways give:
 *	the folded hash loop against one step a byte, the V vector sort
 *	against qsort with CompareV, the class table against FindEClass, and
 *	the comparison of lines given as bytes that are not NUL-terminated.
 */

#include <gtest/gtest.h>

#include "coresupport.h"

#include <cstring>
#include <random>
#include <sstream>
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

TEST(FastPaths, FoldedHashIsTheStepwiseHash)
{
    std::mt19937 random(1);
    for (int length = 0; length < 40; length++) {
	std::string bytes;
	for (int i = 0; i < length; i++) {
	    bytes += (char) (random() % 256);
	}
	LineHashes hashes;
	HashText(bytes.data(), bytes.size(), 0, testRules, &hashes);
	EXPECT_EQ(hashes.realhash, StepwiseHash(bytes)) << length;
	EXPECT_EQ(hashes.hash, hashes.realhash);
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
	    ASSERT_EQ(SortVVector(V.data(), n), SD_OK);
	    EXPECT_TRUE(SameV(V, want)) << n << " lines, range " << range;
	}
    }

    /* Serials out of order still give the order of CompareV. */
    std::vector<VEntry> V = {{0, 0, 0}, {3, 7, 0}, {1, 7, 0}, {2, 5, 0},
	    {4, 0x80000000u, 0}};
    ASSERT_EQ(SortVVector(V.data(), 4), SD_OK);
    EXPECT_EQ(V[1].serial, 2u);
    EXPECT_EQ(V[2].serial, 1u);
    EXPECT_EQ(V[3].serial, 3u);
    EXPECT_EQ(V[4].serial, 4u);
}

TEST(FastPaths, ClassTableAnswersAsFindEClass)
{
    /* Lines whose keys all agree make the classes of their hashes. */
    std::mt19937 random(3);
    for (Uint n : {0u, 1u, 5u, 300u, 5000u}) {
	for (Uint range : {1u, 50u, 0u}) {
	    std::vector<VEntry> V = RandomV(random, n, range);
	    std::vector<VEntry> sorted = V;
	    ASSERT_EQ(SortVVector(sorted.data(), n), SD_OK);
	    const std::vector<std::uint64_t> keys(n + 1, 42);
	    SecondClasses classes;
	    ASSERT_EQ(ClassifySecond(V.data(), keys.data(), n, nullptr,
		    nullptr, &classes), SD_OK);
	    EXPECT_TRUE(SameV(V, sorted));

	    std::vector<Uint> probes = {0u, 1u, 49u, 50u, 0xFFFFFFFFu};
	    for (Uint k = 1; k <= n; k++) {
		probes.push_back(V[k].hash);
		probes.push_back(V[k].hash + 1);
	    }
	    for (Uint h : probes) {
		const Uint want = (n == 0) ? 0 : FindEClass(V.data(), n,
			classes.E.get(), h);
		EXPECT_EQ(LookupClass(&classes, h, 42, 1, nullptr), want)
			<< n << " lines, hash " << h;
		if (want != 0) {
		    EXPECT_EQ(LookupClass(&classes, h, 43, 1, nullptr), 0u);
		}
	    }
	}
    }
}

TEST(FastPaths, LookupOfAllLinesAnswersAsOneLookupEach)
{
    /*
     * The lookup of a whole first sequence, which fetches ahead, gives
     * every line the class that a lookup of that line alone gives, near
     * the end of the sequence too; lines of other keys find nothing.
     */
    std::mt19937 random(5);
    for (Uint n : {1u, 7u, 40u, 3000u}) {
	std::vector<VEntry> V = RandomV(random, n, 60);
	std::vector<std::uint64_t> keys(n + 1);
	for (Uint k = 1; k <= n; k++) {
	    keys[k] = V[k].hash % 3;	/* A hash may hold several keys. */
	}
	SecondClasses classes;
	ASSERT_EQ(ClassifySecond(V.data(), keys.data(), n, nullptr, nullptr,
		&classes), SD_OK);
	for (Uint m : {1u, 2u, 17u, 500u}) {
	    std::vector<PEntry> P(m + 1);
	    std::vector<std::uint64_t> keys1(m + 1);
	    for (Uint i = 1; i <= m; i++) {
		P[i] = PEntry{12345, Uint(random() % 70), 0};
		keys1[i] = (i % 5 == 0) ? 7 : P[i].hash % 3;
	    }
	    ASSERT_EQ(LookupClasses(&classes, P.data(), keys1.data(), m,
		    nullptr, nullptr), SD_OK);
	    for (Uint i = 1; i <= m; i++) {
		EXPECT_EQ(P[i].eclass, LookupClass(&classes, P[i].hash,
			keys1[i], i, nullptr)) << n << " " << m << " " << i;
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
	std::size_t length1;
	const char *text2;
	std::size_t length2;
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
	{"-nodigit", "x1 2\n", 4, "x3", 2, false},
    };
    for (const Case &c : cases) {
	unsigned ignore = 0;
	std::istringstream words(c.words);
	for (std::string w; words >> w; ) {
	    ignore |= (w == "-w") ? IGNORE_ALL_SPACE : (w == "-b")
		    ? IGNORE_SPACE_CHANGE : (w == "-i") ? IGNORE_CASE
		    : IGNORE_DIGIT;
	}
	EXPECT_EQ(CompareText(c.text1, c.length1, c.text2, c.length2,
		ignore) == 0, c.equal) << c.words << " " << c.text1;

	/* The key says what the comparison says. */
	LineHashes hashes1, hashes2;
	HashText(c.text1, c.length1, ignore, testRules, &hashes1);
	HashText(c.text2, c.length2, ignore, testRules, &hashes2);
	EXPECT_EQ(hashes1.key == hashes2.key, c.equal)
		<< c.words << " " << c.text1;
    }
}
