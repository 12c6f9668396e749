/*
 * myers_match_test.cpp --
 *
 *	MatchByMiddleSnake against a plain dynamic-programming table of the
 *	longest common subsequence on small inputs: the pairs it makes must
 *	be a common subsequence (ascending, equal elements, no 0 of the first
 *	sequence paired), as long as the table's whenever the cost limit is
 *	not reached, and still a common subsequence when it is; it says that
 *	its result is a longest one only when it is.
 */

#include <gtest/gtest.h>

#include "engine.h"

#include <random>
#include <vector>

namespace {

typedef std::vector<std::uint32_t> Seq;

/* The length of a longest common subsequence, 0 in a matching nothing. */
std::uint32_t
TableLength(const Seq &a, const Seq &b)
{
    std::vector<std::uint32_t> row(b.size() + 1, 0), prev(b.size() + 1, 0);
    for (std::size_t x = 1; x <= a.size(); x++) {
	for (std::size_t y = 1; y <= b.size(); y++) {
	    if (a[x - 1] != 0 && a[x - 1] == b[y - 1]) {
		row[y] = prev[y - 1] + 1;
	    } else {
		row[y] = std::max(prev[y], row[y - 1]);
	    }
	}
	std::swap(row, prev);
    }
    return prev[b.size()];
}

/*
 * Runs the matcher with room to spare around its workspace and checks the
 * pairs it makes. Returns their number; *longestPtr, when given, receives
 * what the matcher says of them.
 */
std::uint32_t
Match(const Seq &a, const Seq &b, std::uint32_t limit,
	bool *longestPtr = nullptr)
{
    const std::uint32_t n = std::uint32_t(a.size());
    const std::uint32_t m = std::uint32_t(b.size());
    const std::size_t words = MiddleSnakeWorkspace(n, m, limit);
    const std::int64_t guard = 0x5A5A5A5A5A5A5A5A;
    std::vector<std::int64_t> work(words + 2, guard);
    std::vector<std::uint32_t> match(n + 2, 0xFFFFFFFF);
    std::uint32_t pairs = 0;
    bool longest = false;
    EXPECT_EQ(MatchByMiddleSnake(a.data(), n, b.data(), m, limit,
	    work.data() + 1, match.data() + 1, nullptr, &pairs, &longest),
	    SD_OK);
    if (longestPtr != nullptr) {
	*longestPtr = longest;
    }
    EXPECT_EQ(work.front(), guard);
    EXPECT_EQ(work.back(), guard);
    EXPECT_EQ(match.front(), 0xFFFFFFFF);
    EXPECT_EQ(match.back(), 0xFFFFFFFF);

    std::uint32_t counted = 0, lastY = 0;
    for (std::uint32_t x = 0; x < n; x++) {
	const std::uint32_t y = match[x + 1];
	if (y == 0) {
	    continue;
	}
	EXPECT_LE(y, m);
	EXPECT_GT(y, lastY) << "pairs do not ascend at " << x;
	EXPECT_NE(a[x], 0u);
	EXPECT_EQ(a[x], b[y - 1]);
	lastY = y;
	counted++;
    }
    EXPECT_EQ(counted, pairs);
    return pairs;
}

Seq
Random(std::mt19937 &rng, std::size_t length, std::uint32_t values,
	bool zeros)
{
    Seq s(length);
    for (auto &v : s) {
	v = 1 + rng() % values;
	if (zeros && rng() % 7 == 0) {
	    v = 0;
	}
    }
    return s;
}

/* b made from a with some elements replaced, dropped and inserted. */
Seq
Edited(std::mt19937 &rng, const Seq &a, std::uint32_t values, int percent)
{
    Seq b;
    for (std::uint32_t v : a) {
	const int r = int(rng() % 100);
	if (r < percent / 3) {
	    b.push_back(1 + rng() % values);
	} else if (r < 2 * percent / 3) {
	    continue;
	} else if (r < percent) {
	    b.push_back(1 + rng() % values);
	    b.push_back(v == 0 ? 1 : v);
	} else {
	    b.push_back(v == 0 ? 1 + rng() % values : v);
	}
    }
    return b;
}

TEST(MyersMatch, EdgeCases)
{
    const std::uint32_t unbounded = 1000;
    struct Case {
	Seq a, b;
	std::uint32_t length;
    } cases[] = {
	{{}, {}, 0},
	{{1, 2, 3}, {}, 0},
	{{}, {1, 2, 3}, 0},
	{{1, 2, 3}, {1, 2, 3}, 3},
	{{1, 2, 3}, {4, 5, 6}, 0},
	{{0, 0}, {0, 0}, 0},		/* 0 in a matches nothing... */
	{{1, 0, 2}, {1, 0, 2}, 2},
	{{1}, {2, 2, 1, 2}, 1},
	{{1, 2, 1, 2, 1}, {2, 1, 2, 1, 2}, 4},
	{{1, 1, 1, 1}, {1, 1}, 2},
	{{3, 1, 2, 3}, {1, 2, 3, 1}, 3},
    };
    for (const Case &c : cases) {
	EXPECT_EQ(Match(c.a, c.b, unbounded), c.length);
	EXPECT_EQ(TableLength(c.a, c.b), c.length);
    }
}

TEST(MyersMatch, LongestWithinTheLimit)
{
    std::mt19937 rng(15);
    for (int round = 0; round < 3000; round++) {
	const std::uint32_t values = 1 + rng() % (round % 3 == 0 ? 3 : 12);
	const Seq a = Random(rng, rng() % 60, values, round % 4 == 0);
	const Seq b = (round % 2 == 0)
		? Edited(rng, a, values, 5 + int(rng() % 40))
		: Random(rng, rng() % 60, values, false);
	const std::uint32_t unbounded = std::uint32_t(a.size() + b.size());
	bool longest = false;
	ASSERT_EQ(Match(a, b, unbounded, &longest), TableLength(a, b))
		<< "round " << round;
	EXPECT_TRUE(longest);
    }
}

TEST(MyersMatch, CommonSubsequenceOverTheLimit)
{
    std::mt19937 rng(16);
    int shorter = 0;
    for (int round = 0; round < 2000; round++) {
	const std::uint32_t values = 1 + rng() % 6;
	const Seq a = Random(rng, 20 + rng() % 200, values, round % 5 == 0);
	const Seq b = Edited(rng, a, values, 10 + int(rng() % 50));
	const std::uint32_t limit = 1 + rng() % 8;
	bool longest = false;
	const std::uint32_t got = Match(a, b, limit, &longest);
	const std::uint32_t best = TableLength(a, b);
	ASSERT_LE(got, best);
	if (longest) {
	    ASSERT_EQ(got, best) << "round " << round;
	}
	shorter += (got < best);
    }
    /* The limit is low enough to cut some searches short. */
    EXPECT_GT(shorter, 0);
}

TEST(MyersMatch, LargeInputsStayNearTheLongest)
{
    /* Few values, a few edits: the cost is small beside the length, so a
     * limit well below the length still finds the longest. */
    std::mt19937 rng(17);
    const Seq a = Random(rng, 3000, 3, false);
    const Seq b = Edited(rng, a, 3, 2);
    EXPECT_EQ(Match(a, b, 200), TableLength(a, b));
}

/* A host that says stop is obeyed, and nothing is claimed then. */
TEST(MyersMatch, StopsWhenTheHostSaysSo)
{
    std::mt19937 rng(18);
    const Seq a = Random(rng, 20000, 4, false);
    const Seq b = Random(rng, 20000, 4, false);
    SdHost host = {[](void *) { return true; }, nullptr};
    StopCheck stop(&host);
    std::vector<std::int64_t> work(MiddleSnakeWorkspace(20000, 20000, 64));
    std::vector<std::uint32_t> match(20000);
    std::uint32_t pairs = 1;
    bool longest = true;
    EXPECT_EQ(MatchByMiddleSnake(a.data(), 20000, b.data(), 20000, 64,
	    work.data(), match.data(), &stop, &pairs, &longest), SD_STOPPED);
    EXPECT_FALSE(longest);
}

}  // namespace
