/*
 * lcs_test.cpp --
 *
 *	The equivalence classes, the candidate search, the scoring and the J
 *	vector, the empty-line pass and the chunk list, each on its own, on
 *	small sequences whose every intermediate state is known.
 */

#include <gtest/gtest.h>

#include "coresupport.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

namespace {

/*
 * Two sequences of lines classified as a command does it. Lines are raw
 * text, hashed without options; "" is an empty line.
 */

void
Classify(const std::vector<std::string> &first,
	const std::vector<std::string> &second, Classified *out)
{
    std::vector<Uint> hashes1, hashes2;
    for (const std::string &line : first) {
	hashes1.push_back(RawHash(line));
    }
    for (const std::string &line : second) {
	hashes2.push_back(RawHash(line));
    }
    ClassifyHashes(hashes1, hashes2, out);
}

std::vector<std::string>
Letters(const std::string &letters)
{
    std::vector<std::string> lines;
    for (char c : letters) {
	lines.push_back(c == '_' ? std::string() : std::string(1, c));
    }
    return lines;
}

std::string
Pair(const Candidate *c)
{
    std::ostringstream out;
    out << '(' << c->line1 << ',' << c->line2 << ')';
    return out.str();
}

/*
 * The K vector as "(0,0) | (1,3) > (1,5) | F": slots from 0, each slot's
 * peer chain from its head, the fence as F.
 */

std::string
DescribeK(const LcsSearch &search)
{
    std::ostringstream out;
    for (Uint s = 0; s <= search.k; s++) {
	out << (s > 0 ? " | " : "");
	for (const Candidate *c = search.K[s]; c != nullptr; c = c->peer) {
	    out << (c != search.K[s] ? " > " : "") << Pair(c);
	}
    }
    out << " | F";
    return out.str();
}

std::vector<Uint>
JVector(const std::vector<std::string> &first,
	const std::vector<std::string> &second, const Opts &opts = Opts())
{
    Classified c;
    Classify(first, second, &c);
    return RunLcs(c, opts);
}

}  // namespace

/* ---- Equivalence classes ---------------------------------------------- */

TEST(EquivalenceClasses, WorkedExample)
{
    Classified c;
    Classify(Letters("abcabba"), Letters("cbabac"), &c);

    struct Row { Uint serial; int last, count; Uint hash; };
    const Row rows[] = {
	{3, 0, 2, 97}, {5, 1, 0, 97}, {2, 0, 2, 98},
	{4, 1, 0, 98}, {1, 0, 2, 99}, {6, 1, 0, 99},
    };
    EXPECT_EQ(c.E[0].serial, 0u);
    EXPECT_EQ(c.E[0].last, 1);
    EXPECT_EQ(c.E[0].count, 0);
    for (Uint k = 1; k <= 6; k++) {
	const Row &row = rows[k - 1];
	EXPECT_EQ(c.E[k].serial, row.serial) << "entry " << k;
	EXPECT_EQ(c.E[k].last, row.last) << "entry " << k;
	EXPECT_EQ(c.E[k].count, row.count) << "entry " << k;
	EXPECT_EQ(c.E[k].hash, row.hash) << "entry " << k;
    }
    const Uint eclass[] = {1, 3, 5, 1, 3, 3, 1};
    for (Uint i = 1; i <= 7; i++) {
	EXPECT_EQ(c.P[i].eclass, eclass[i - 1]) << "line " << i;
    }
}

TEST(EquivalenceClasses, EmptySecondSequence)
{
    VEntry V[1] = {};
    Block<EEntry> E;
    ASSERT_EQ(BuildEVector(V, 0, &E), SD_OK);
    EXPECT_EQ(E[0].last, 1);
    EXPECT_EQ(BSearchVVector(V, 0, 42), 1u);
    EXPECT_EQ(FindEClass(V, 0, E.get(), 42), 0u);
}

TEST(EquivalenceClasses, OneClassAndAllDistinct)
{
    Classified same;
    Classify({}, Letters("xxxx"), &same);
    EXPECT_EQ(same.E[1].count, 4);
    for (Uint k = 1; k <= 4; k++) {
	EXPECT_EQ(same.E[k].serial, k);
	EXPECT_EQ(same.E[k].last, k == 4 ? 1 : 0);
    }

    Classified distinct;
    Classify({}, Letters("dcba"), &distinct);
    for (Uint k = 1; k <= 4; k++) {
	EXPECT_EQ(distinct.E[k].last, 1);
	EXPECT_EQ(distinct.E[k].count, 1);
    }
}

TEST(EquivalenceClasses, LookupOutsideAndBetweenHashes)
{
    /* Hashes 10, 20, 20, 0x90000000: unsigned order puts the last one on top. */
    VEntry V[5] = {{0, 0, 0}, {4, 0x90000000u, 1}, {1, 20, 2}, {2, 10, 3},
	    {3, 20, 4}};
    std::qsort(V + 1, 4, sizeof(VEntry), CompareV);
    EXPECT_EQ(V[1].hash, 10u);
    EXPECT_EQ(V[2].serial, 1u);
    EXPECT_EQ(V[3].serial, 3u);
    EXPECT_EQ(V[4].hash, 0x90000000u);

    Block<EEntry> E;
    ASSERT_EQ(BuildEVector(V, 4, &E), SD_OK);
    EXPECT_EQ(FindEClass(V, 4, E.get(), 5), 0u);
    EXPECT_EQ(FindEClass(V, 4, E.get(), 15), 0u);
    EXPECT_EQ(FindEClass(V, 4, E.get(), 0xA0000000u), 0u);
    EXPECT_EQ(FindEClass(V, 4, E.get(), 10), 1u);
    EXPECT_EQ(FindEClass(V, 4, E.get(), 20), 2u);
    EXPECT_EQ(FindEClass(V, 4, E.get(), 0x90000000u), 4u);
}

/* ---- Candidate search -------------------------------------------------- */

TEST(CandidateSearch, TraceOfTheWorkedExample)
{
    Classified c;
    Classify(Letters("abcabba"), Letters("cbabac"), &c);
    Opts opts;

    const char *const after[] = {
	"(0,0) | (1,3) > (1,5) | F",
	"(0,0) | (2,2) > (1,3) > (1,5) | (2,4) | F",
	"(0,0) | (3,1) > (2,2) > (1,3) > (1,5) | (2,4) | (3,6) | F",
	"(0,0) | (3,1) > (2,2) > (1,3) > (1,5) | (4,3) > (2,4)"
		" | (4,5) > (3,6) | F",
	"(0,0) | (3,1) > (2,2) > (1,3) > (1,5) | (5,2) > (4,3) > (2,4)"
		" | (5,4) > (4,5) > (3,6) | F",
	"(0,0) | (3,1) > (2,2) > (1,3) > (1,5)"
		" | (6,2) > (5,2) > (4,3) > (2,4) | (5,4) > (4,5) > (3,6) | F",
	"(0,0) | (3,1) > (2,2) > (1,3) > (1,5)"
		" | (6,2) > (5,2) > (4,3) > (2,4)"
		" | (7,3) > (5,4) > (4,5) > (3,6) | (7,5) | F",
    };

    LcsSearch search;
    ASSERT_EQ(StartCandidateSearch(c.m, c.n, CountMatchingPairs(c.m,
	    c.P.data(), c.E.get(), &opts.opts), &search), SD_OK);
    for (Uint i = 1; i <= c.m; i++) {
	SearchLine(&search, c.m, i, c.P.data(), c.E.get(), &opts.opts);
	EXPECT_EQ(DescribeK(search), after[i - 1]) << "after line " << i;
    }
    EXPECT_EQ(search.k, 4u);
    EXPECT_EQ(Pair(search.K[5]), "(8,7)");

    /* The prev links that the trace names. */
    std::string chain;
    for (const Candidate *q = search.K[4]; q != nullptr; q = q->prev) {
	chain += Pair(q);
    }
    EXPECT_EQ(chain, "(7,5)(5,4)(4,3)(3,1)(0,0)");
    EXPECT_EQ(Pair(search.K[2]->prev), "(3,1)");		/* (6,2) */
    EXPECT_EQ(Pair(search.K[3]->prev), "(6,2)");		/* (7,3) */
}

TEST(CandidateSearch, IdenticalDistinctLinesMakeOneCandidateEach)
{
    Classified c;
    Classify(Letters("abcdef"), Letters("abcdef"), &c);
    Opts opts;
    LcsSearch search;
    SearchAll(c, opts, &search);
    EXPECT_EQ(DescribeK(search),
	    "(0,0) | (1,1) | (2,2) | (3,3) | (4,4) | (5,5) | (6,6) | F");
}

TEST(CandidateSearch, OneLineAgainstRepeatsBecomesAPeerChain)
{
    Classified c;
    Classify(Letters("x"), Letters("xxxxx"), &c);
    Opts opts;
    LcsSearch search;
    SearchAll(c, opts, &search);
    EXPECT_EQ(DescribeK(search),
	    "(0,0) | (1,1) > (1,2) > (1,3) > (1,4) > (1,5) | F");
}

TEST(CandidateSearch, IdenticalRunRaisesTheFloor)
{
    /* The second b continues the run a b and so makes no peers. */
    Classified c;
    Classify(Letters("ab"), Letters("abbb"), &c);
    Opts opts;
    LcsSearch search;
    SearchAll(c, opts, &search);
    EXPECT_EQ(DescribeK(search), "(0,0) | (1,1) | (2,2) | F");
}

TEST(CandidateSearch, AlignPairsForbidCrossingMatches)
{
    const std::vector<std::string> first = Letters("xabc");
    const std::vector<std::string> second = Letters("abcx");
    EXPECT_EQ(JVector(first, second), (std::vector<Uint>{0, 0, 1, 2, 3}));
    EXPECT_EQ(JVector(first, second, Opts({1, 4})),
	    (std::vector<Uint>{0, 4, 0, 0, 0}));

    /* (2, 3): line 2 only with line 3, nothing across the pair. */
    Classified c;
    Classify(Letters("aaaa"), Letters("aaaaa"), &c);
    Opts opts({2, 3});
    LcsSearch search;
    SearchAll(c, opts, &search);
    for (std::uint64_t t = 0; t < search.used; t++) {
	const Candidate &q = search.candidates[t];
	if (q.line1 == 0 || q.line1 > c.m) {
	    continue;
	}
	EXPECT_FALSE(q.line1 == 2 && q.line2 != 3) << Pair(&q);
	EXPECT_FALSE(q.line1 < 2 && q.line2 >= 3) << Pair(&q);
	EXPECT_FALSE(q.line1 > 2 && q.line2 <= 3) << Pair(&q);
    }
}

TEST(CandidateSearch, AlignPairsBeyondTheEnds)
{
    /* Past the first sequence: still no match at or after line 3 of the second. */
    EXPECT_EQ(JVector(Letters("abcd"), Letters("abcd"), Opts({9, 3})),
	    (std::vector<Uint>{0, 1, 2, 0, 0}));
    /* Past the second sequence: nothing from line 2 of the first on. */
    EXPECT_EQ(JVector(Letters("abcd"), Letters("abcd"), Opts({2, 9})),
	    (std::vector<Uint>{0, 1, 0, 0, 0}));
}

TEST(CandidateSearch, NoemptyLeavesEmptyLinesOut)
{
    Classified c;
    Classify(Letters("a_b"), Letters("a_b"), &c);
    Opts opts({}, 1);
    LcsSearch search;
    SearchAll(c, opts, &search);
    EXPECT_EQ(DescribeK(search), "(0,0) | (1,1) | (3,3) | F");

    Opts plain;
    LcsSearch all;
    SearchAll(c, plain, &all);
    EXPECT_EQ(all.k, 3u);
}

TEST(CandidateSearch, MatchingPairsBoundTheCandidates)
{
    /*
     * The search's arena is sized to its class entries: it makes at most
     * one candidate per entry besides the origin and the fence, whether
     * the arena lies inside the search or was allocated, and all of them
     * are reachable.
     */
    std::vector<std::string> numbers;
    for (int t = 0; t < 3000; t++) {
	numbers.push_back(std::to_string(t));
    }
    const std::vector<std::pair<std::vector<std::string>,
	    std::vector<std::string>>> cases = {
	{Letters("aaaaaaaa"), Letters("aaaaaaaaaa")},	/* every pair */
	{Letters("abcabba"), Letters("cbabac")},
	{Letters("ab_ab_ab"), Letters("_ba_ba")},
	{Letters("xyz"), Letters("abc")},		/* none */
	{Letters(std::string(45, 'a')), Letters(std::string(50, 'a'))},
	{numbers, numbers},			/* beyond the inline arena */
    };
    for (const auto &pair : cases) {
	Classified c;
	Classify(pair.first, pair.second, &c);
	Opts opts;
	const std::uint64_t pairs = CountMatchingPairs(c.m, c.P.data(),
		c.E.get(), &opts.opts);
	LcsSearch search;
	SearchAll(c, opts, &search);
	EXPECT_LE(search.used, pairs + 2) << pair.first.size();
	EXPECT_EQ(search.capacity, pairs + 2) << pair.first.size();
    }
    Classified c;
    Classify(numbers, numbers, &c);
    Opts opts;
    LcsSearch search;
    SearchAll(c, opts, &search);
    EXPECT_EQ(search.k, 3000u);
    EXPECT_TRUE(search.arena);
}

/*
 * Two letter sequences that differ only at their start share a long common
 * end, which every longest chain holds: the search leaves out the
 * candidates that could only lie on shorter chains (it made one for about
 * every other class entry, over a million here), and what it keeps gives
 * a longest chain, of the length that dynamic programming gives.
 */

TEST(CandidateSearch, OnlyCandidatesThatCanLieOnALongestChain)
{
    std::mt19937 random(5);
    std::string common;
    for (int t = 0; t < 3000; t++) {
	common += char('a' + random() % 4);
    }
    const std::pair<std::string, std::string> cases[] = {
	{common, "x" + common},
	{"y" + common.substr(1), "x" + common.substr(1)},
	{common.substr(2), "xy" + common},
    };
    for (const auto &letters : cases) {
	const std::vector<std::string> first = Letters(letters.first);
	const std::vector<std::string> second = Letters(letters.second);
	Classified c;
	Classify(first, second, &c);
	Opts opts;
	ASSERT_GE(CountMatchingPairs(c.m, c.P.data(), c.E.get(), &opts.opts),
		std::uint64_t(1) << 20);
	LcsSearch search;
	SearchAll(c, opts, &search);
	EXPECT_LE(search.used, 4u * c.m) << letters.second.substr(0, 3);

	/* The length of a longest common subsequence, row by row. */
	std::vector<Uint> row(c.n + 1, 0), next(c.n + 1, 0);
	for (Uint i = 1; i <= c.m; i++) {
	    for (Uint j = 1; j <= c.n; j++) {
		next[j] = (first[i - 1] == second[j - 1]) ? row[j - 1] + 1
			: std::max(row[j], next[j - 1]);
	    }
	    row.swap(next);
	}
	EXPECT_EQ(search.k, row[c.n]);
	const std::vector<Uint> J = RunLcs(c, opts);
	EXPECT_EQ(Uint(std::count_if(J.begin() + 1, J.end(),
		[](Uint j) { return j != 0; })), row[c.n]);

    }
}

/* ---- Scoring and the J vector ------------------------------------------ */

TEST(Scoring, WorkedExample)
{
    Classified c;
    Classify(Letters("abcabba"), Letters("cbabac"), &c);
    Opts opts;
    LcsSearch search;
    SearchAll(c, opts, &search);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(ScoreAll(&search, c.P.data()));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const Candidate *top = search.K[4];
    const Candidate *q54 = top->prev, *q43 = q54->prev, *q31 = q43->prev;
    EXPECT_EQ(Pair(q54) + Pair(q43) + Pair(q31), "(5,4)(4,3)(3,1)");
    EXPECT_EQ(top->score, 5);
    EXPECT_EQ(q54->score, 3);
    EXPECT_EQ(q43->score, 3);
    EXPECT_EQ(q31->score, 1);
    EXPECT_EQ(search.K[1]->peer->score, 1);		/* (2,2) */

    const Candidate *best = ChooseBestCandidate(&search, c.m, c.n, c.P.data());
    Block<Uint> J;
    ASSERT_EQ(BuildJVector(best, c.m, &J), SD_OK);
    EXPECT_EQ(std::vector<Uint>(J.get(), J.get() + 8),
	    (std::vector<Uint>{0, 0, 0, 1, 3, 4, 0, 5}));
}

TEST(Scoring, AlternativeHeadNearTheEndWins)
{
    Classified c;
    Classify(Letters("bb"), Letters("cbbb"), &c);
    Opts opts;
    LcsSearch search;
    SearchAll(c, opts, &search);
    EXPECT_EQ(DescribeK(search),
	    "(0,0) | (2,2) > (1,2) > (1,3) > (1,4) | (2,3) > (2,4) | F");
    EXPECT_EQ(Pair(search.K[2]->peer->prev), "(1,2)");

    EXPECT_TRUE(ScoreAll(&search, c.P.data()));
    const Candidate *q23 = search.K[2], *q24 = q23->peer;
    EXPECT_EQ(q23->score, 1);
    EXPECT_EQ(q24->score, 1);
    EXPECT_EQ(Pair(q24->prev), "(1,3)");
    EXPECT_EQ(ChooseBestCandidate(&search, c.m, c.n, c.P.data()), q24);

    EXPECT_EQ(JVector(Letters("bb"), Letters("cbbb")),
	    (std::vector<Uint>{0, 3, 4}));
}

TEST(Scoring, EarlyStopIsSilentAndStillChooses)
{
    Classified c;
    Classify(Letters("x"), Letters("xxxxx"), &c);
    Opts opts;
    LcsSearch search;
    SearchAll(c, opts, &search);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ScoreAll(&search, c.P.data()));
    std::fflush(stdout);
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    /* (1,5) was scored; (1,1) to (1,4) kept score 0 and (1,1) is nearest. */
    const Candidate *head = search.K[1];
    EXPECT_EQ(head->score, 0);
    EXPECT_EQ(head->peer->peer->peer->peer->score, 1);
    const Candidate *best = ChooseBestCandidate(&search, c.m, c.n, c.P.data());
    EXPECT_EQ(Pair(best), "(1,1)");
}

TEST(Scoring, NoCommonLineGivesAnEmptyJVector)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(JVector(Letters("abc"), Letters("xyz")),
	    (std::vector<Uint>{0, 0, 0, 0}));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Scoring, IdenticalSequencesScoreOneAndMatchInOrder)
{
    Classified c;
    Classify(Letters("abcdefgh"), Letters("abcdefgh"), &c);
    Opts opts;
    LcsSearch search;
    SearchAll(c, opts, &search);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ScoreAll(&search, c.P.data()));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (const Candidate *q = search.K[8]; q->line1 > 0; q = q->prev) {
	EXPECT_EQ(q->score, 1) << Pair(q);
    }
}

TEST(Scoring, TextPenaltiesForPairsEqualOnlyUnderOptions)
{
    /*
     * Line 1 of the first sequence equals both lines of the second under
     * the options but is identical in text only to line 2: the penalty of
     * 100 in the final choice moves the match there.
     */
    PEntry P[2] = {{0, 0, 0}, {1, 7, 70}};
    VEntry V[3] = {{0, 0, 0}, {1, 7, 71}, {2, 7, 70}};
    Block<EEntry> E;
    ASSERT_EQ(BuildEVector(V, 2, &E), SD_OK);
    Opts opts;
    LcsSearch search;
    ASSERT_EQ(SearchCandidates(1, 2, P, E.get(), &opts.opts,
	    CountMatchingPairs(1, P, E.get(), &opts.opts), nullptr, &search),
	    SD_OK);
    ASSERT_TRUE(ScoreAll(&search, P));
    EXPECT_EQ(search.K[1]->score, 1 + 5);
    EXPECT_EQ(search.K[1]->peer->score, 1);
    EXPECT_EQ(Pair(ChooseBestCandidate(&search, 1, 2, P)), "(1,2)");
}

/* ---- Empty-line re-matching -------------------------------------------- */

TEST(EmptyLines, GapsWhereOneSideIsAllEmpty)
{
    const Opts noempty({}, 1);
    struct Case {
	const char *first, *second;
	std::vector<Uint> J;
    };
    const Case cases[] = {
	{"a_b", "a__b", {0, 1, 2, 4}},
	{"a_xb", "a_yb", {0, 1, 0, 0, 4}},
	{"a_", "a__", {0, 1, 2}},
	{"a_x", "a_", {0, 1, 2, 0}},
	{"a_b", "____a_b", {0, 5, 6, 7}},
	{"abc", "a_b_c", {0, 1, 3, 5}},
    };
    for (const Case &c : cases) {
	EXPECT_EQ(JVector(Letters(c.first), Letters(c.second), noempty), c.J)
		<< c.first << " against " << c.second;
    }
}

TEST(EmptyLines, SixtyEmptyLinesGrowTheLists)
{
    std::vector<std::string> lines{"a"};
    lines.insert(lines.end(), 60, "");
    lines.push_back("b");
    const std::vector<Uint> J = JVector(lines, lines, Opts({}, 1));
    for (Uint i = 0; i < J.size(); i++) {
	EXPECT_EQ(J[i], i);
    }
}

TEST(EmptyLines, WithoutNoemptyEmptyLinesMatchLikeAnyOther)
{
    EXPECT_EQ(JVector(Letters("a_xb"), Letters("a_yb")),
	    (std::vector<Uint>{0, 1, 2, 0, 4}));
}

/* ---- Chunk list -------------------------------------------------------- */

namespace {

/*
 * The chunks of a J vector as a Tcl list would print them, the start lines
 * moved to ranges that start at from1 and from2 as the commands move them.
 */

std::string
Chunks(const std::vector<Uint> &J, Uint n, int from1 = 1, int from2 = 1)
{
    ChunkList chunks;
    EXPECT_EQ(BuildChunksFromJ(Uint(J.size() - 1), n, J.data(), &chunks),
	    SD_OK);
    std::ostringstream out;
    for (std::size_t t = 0; t < chunks.size(); t++) {
	const Chunk &chunk = chunks[t];
	out << (t > 0 ? " " : "") << '{'
		<< std::int64_t(chunk.start1) + from1 - 1 << ' ' << chunk.count1
		<< ' ' << std::int64_t(chunk.start2) + from2 - 1 << ' '
		<< chunk.count2 << '}';
    }
    return out.str();
}

}  // namespace

TEST(ChunkList, WorkedExamples)
{
    EXPECT_EQ(Chunks({0, 1, 0, 3}, 3), "{2 1 2 1}");
    EXPECT_EQ(Chunks({0, 1, 3}, 3), "{2 0 2 1}");
    EXPECT_EQ(Chunks({0, 1, 0, 2}, 2), "{2 1 2 0}");
    EXPECT_EQ(Chunks({0, 1, 0}, 1), "{2 1 2 0}");
    EXPECT_EQ(Chunks({0, 1}, 2), "{2 0 2 1}");
    EXPECT_EQ(Chunks({0, 0}, 1), "{1 1 1 1}");
    EXPECT_EQ(Chunks({0, 1, 2, 3}, 3), "");
    EXPECT_EQ(Chunks({0, 1, 0, 3}, 3, 10, 30), "{11 1 31 1}");
}

TEST(ChunkList, StartsEndsAndGaps)
{
    EXPECT_EQ(Chunks({0, 0, 2}, 2), "{1 1 1 1}");
    EXPECT_EQ(Chunks({0, 1, 2}, 4), "{3 0 3 2}");
    EXPECT_EQ(Chunks({0, 1, 2, 5}, 5), "{3 0 3 2}");
    EXPECT_EQ(Chunks({0, 0, 0, 0}, 2), "{1 3 1 2}");
    /* Element numbering from 0, as diffLists sets the range starts. */
    EXPECT_EQ(Chunks({0, 1, 0, 3}, 3, 0, 0), "{1 1 1 1}");
}
