/*
 * match_lines_test.cpp --
 *
 *	MatchLines, the road of two sequences of lines in memory: matches
 *	as long as a longest common subsequence (a dynamic programme of the
 *	test's own says how long), the same for lines given as views and as
 *	offsets into one buffer, pairs only of lines that are equal by their
 *	text, empty inputs, the options, refused memory and a host that asks
 *	to stop.
 */

#include <gtest/gtest.h>

#include "coresupport.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

std::vector<LineView>
Views(const std::vector<std::string> &lines)
{
    std::vector<LineView> views;
    for (const std::string &line : lines) {
	views.push_back(LineView{line.data(), line.size()});
    }
    return views;
}

/*
 * The J vector of MatchLines over the lines, or {} when it failed.
 */

SdStatus
Match(const std::vector<std::string> &first,
	const std::vector<std::string> &second, const Opts &opts,
	std::vector<Uint> *J, const SdHost *host = nullptr)
{
    const std::vector<LineView> views1 = Views(first), views2 = Views(second);
    Block<Uint> block;
    const SdStatus status = MatchLines(views1.data(), Uint(first.size()),
	    views2.data(), Uint(second.size()), &opts.opts, testRules, host,
	    &block);
    J->clear();
    if (status == SD_OK) {
	J->assign(block.get(), block.get() + first.size() + 1);
    } else {
	EXPECT_FALSE(block);
    }
    return status;
}

/*
 * The J vector of MatchLines over the lines laid out in one buffer, as a
 * table of offsets.
 */

std::vector<Uint>
MatchTable(const std::vector<std::string> &first,
	const std::vector<std::string> &second, const Opts &opts)
{
    std::string buffer;
    std::vector<LineRef> refs1, refs2;
    for (const auto *lines : {&first, &second}) {
	for (const std::string &line : *lines) {
	    (lines == &first ? refs1 : refs2).push_back(
		    LineRef{Uint(buffer.size()), Uint(line.size())});
	    buffer += line;
	    buffer += '\n';
	}
    }
    Block<Uint> block;
    EXPECT_EQ(MatchLines(LineTable{buffer.data(), refs1.data()},
	    Uint(first.size()), LineTable{buffer.data(), refs2.data()},
	    Uint(second.size()), &opts.opts, testRules, nullptr, &block), SD_OK);
    if (!block) {
	return {};
    }
    return std::vector<Uint>(block.get(), block.get() + first.size() + 1);
}

/*
 * The length of a longest common subsequence of lines under a rule of
 * equality, by dynamic programming.
 */

template <typename Equal>
std::size_t
LcsLength(const std::vector<std::string> &a, const std::vector<std::string> &b,
	Equal equal)
{
    std::vector<std::vector<std::size_t>> L(a.size() + 1,
	    std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); i++) {
	for (std::size_t j = 1; j <= b.size(); j++) {
	    L[i][j] = equal(a[i - 1], b[j - 1]) ? L[i - 1][j - 1] + 1
		    : std::max(L[i - 1][j], L[i][j - 1]);
	}
    }
    return L[a.size()][b.size()];
}

/*
 * Checks that J is a matching of first and second under equal: entry 0
 * is 0, the pairs increase and pair equal lines. Returns its pairs.
 */

template <typename Equal>
std::size_t
CheckMatching(const std::vector<Uint> &J, const std::vector<std::string> &first,
	const std::vector<std::string> &second, Equal equal)
{
    EXPECT_EQ(J.size(), first.size() + 1);
    EXPECT_EQ(J[0], 0u);
    std::size_t pairs = 0;
    Uint last = 0;
    for (std::size_t i = 1; i < J.size(); i++) {
	if (J[i] == 0) {
	    continue;
	}
	EXPECT_GT(J[i], last) << "line " << i;
	EXPECT_LE(J[i], second.size()) << "line " << i;
	if (J[i] <= second.size()) {
	    EXPECT_TRUE(equal(first[i - 1], second[J[i] - 1])) << "line " << i;
	}
	last = J[i];
	pairs++;
    }
    return pairs;
}

bool
SameBytes(const std::string &a, const std::string &b)
{
    return a == b;
}

/* Equal without regard to ASCII case, which is all that -i folds in the
 * text comparison. */
bool
SameFolded(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) {
	return false;
    }
    for (std::size_t k = 0; k < a.size(); k++) {
	const unsigned char x = (unsigned char) a[k], y = (unsigned char) b[k];
	if (x != y && !(x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y))) {
	    return false;
	}
    }
    return true;
}

std::vector<std::string>
RandomLines(std::mt19937 &random, std::size_t count, const char *alphabet)
{
    const std::size_t size = std::strlen(alphabet);
    std::vector<std::string> lines;
    for (std::size_t t = 0; t < count; t++) {
	lines.emplace_back(1, alphabet[random() % size]);
    }
    return lines;
}

bool
AlwaysStop(void *)
{
    return true;
}

}  // namespace

TEST(MatchLines, LongestOnRandomLines)
{
    std::mt19937 random(16);
    for (int round = 0; round < 200; round++) {
	const auto first = RandomLines(random, random() % 30, "abcdE");
	const auto second = RandomLines(random, random() % 30, "abcde");
	std::vector<Uint> J;
	ASSERT_EQ(Match(first, second, Opts(), &J), SD_OK);
	EXPECT_EQ(CheckMatching(J, first, second, SameBytes),
		LcsLength(first, second, SameBytes)) << "round " << round;

	ASSERT_EQ(Match(first, second, Opts({}, 0, IGNORE_CASE), &J), SD_OK);
	EXPECT_EQ(CheckMatching(J, first, second, SameFolded),
		LcsLength(first, second, SameFolded)) << "round " << round;

	/* Lines in one buffer, as offsets, are matched the same. */
	EXPECT_EQ(MatchTable(first, second, Opts({}, 0, IGNORE_CASE)), J)
		<< "round " << round;
    }
}

TEST(MatchLines, EmptySequences)
{
    const std::vector<std::string> none, some = {"a", "b"};
    std::vector<Uint> J;
    ASSERT_EQ(Match(none, none, Opts(), &J), SD_OK);
    EXPECT_EQ(J, std::vector<Uint>({0}));
    ASSERT_EQ(Match(none, some, Opts(), &J), SD_OK);
    EXPECT_EQ(J, std::vector<Uint>({0}));
    ASSERT_EQ(Match(some, none, Opts(), &J), SD_OK);
    EXPECT_EQ(J, std::vector<Uint>({0, 0, 0}));
}

/*
 * The hash goes over characters with the host's rules, the comparison
 * over bytes: lines that the rules fold together but whose bytes differ
 * beyond what the comparison ignores are never paired.
 */

TEST(MatchLines, PairsOnlyLinesEqualByText)
{
    struct Case {
	unsigned ignore;
	std::vector<std::string> first, second;
	std::vector<Uint> J;
    } cases[] = {
	/* The test rules lower Latin-1 letters; the comparison does not. */
	{IGNORE_CASE, {"x\xC9y", "AbC"}, {"x\xE9y", "abc"}, {0, 0, 2}},
	/* U+00A0 is white space to the test rules only. */
	{IGNORE_ALL_SPACE, {"a\xA0" "b", "a b"}, {"ab"}, {0, 0, 1}},
	{IGNORE_SPACE_CHANGE, {"  a  b", "a b "}, {"a b", "a    b "},
	    {0, 1, 2}},
	{IGNORE_DIGIT, {"v12", "v1x"}, {"v3", "v2y"}, {0, 1, 0}},
	{0, {"same", "Same"}, {"Same"}, {0, 0, 1}},
    };
    for (const Case &c : cases) {
	std::vector<Uint> J;
	ASSERT_EQ(Match(c.first, c.second, Opts({}, 0, c.ignore), &J), SD_OK);
	EXPECT_EQ(J, c.J) << "ignore " << c.ignore << ", first line "
		<< c.first[0];
    }
}

TEST(MatchLines, AlignAndNoempty)
{
    const std::vector<std::string> first = {"a", "b", "", "c"};
    const std::vector<std::string> second = {"b", "a", "", "c"};
    std::vector<Uint> J;

    /* Line 1 of the first must go with line 2 of the second. */
    ASSERT_EQ(Match(first, second, Opts({1, 2}), &J), SD_OK);
    EXPECT_EQ(J, std::vector<Uint>({0, 2, 0, 3, 4}));

    /* An empty line anchors nothing, yet fills a gap of empty lines. */
    ASSERT_EQ(Match({"", "x", ""}, {"x", "", ""}, Opts({}, 1), &J), SD_OK);
    EXPECT_EQ(J, std::vector<Uint>({0, 0, 1, 2}));
}

TEST(MatchLines, ReportsEveryRefusalAndAStop)
{
    std::mt19937 random(7);
    const auto first = RandomLines(random, 40, "abcdef");
    const auto second = RandomLines(random, 40, "abcdef");
    std::vector<Uint> expected;
    ASSERT_EQ(Match(first, second, Opts(), &expected), SD_OK);
    for (long nth = 1; ; nth++) {
	FailAllocations(nth);
	std::vector<Uint> J;
	const SdStatus status = Match(first, second, Opts(), &J);
	const long made = AllocationsMade();
	FailAllocations(0);
	if (made < nth) {
	    EXPECT_EQ(status, SD_OK);
	    EXPECT_EQ(J, expected);
	    break;
	}
	EXPECT_EQ(status, SD_NO_MEMORY) << "allocation " << nth;
    }

    const SdHost stopping = {AlwaysStop, nullptr};
    std::vector<std::string> many(5000, "line");
    std::vector<Uint> J;
    EXPECT_EQ(Match(many, many, Opts(), &J, &stopping), SD_STOPPED);
}
