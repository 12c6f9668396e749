/*
 * split_test.cpp --
 *
 *	The bound on the candidate search and the splitting of problems
 *	beyond it: the count of matching pairs, the common ends, the anchors,
 *	the linear method, the align pairs and -noempty carried into the
 *	pieces, the J vector's invariants, and inputs within the bound giving
 *	exactly the result of the whole search. The bound is lowered through
 *	LcsCoreBounded's parameter so that small inputs are split.
 */

#include <gtest/gtest.h>

#include "coresupport.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

namespace {

/*
 * Two sequences of one-letter lines ("_" is an empty line) reduced to the
 * engine's vectors as a command does it.
 */

struct Problem : Classified {
    std::vector<Uint> hash2;	/* hash of each line of the second, by
				 * line number. */

    Problem(const std::string &first, const std::string &second) {
	std::vector<Uint> hashes1;
	for (char c : first) {
	    hashes1.push_back(LineHash(c));
	}
	hash2.assign(1, 0);
	for (char c : second) {
	    hash2.push_back(LineHash(c));
	}
	ClassifyHashes(hashes1,
		std::vector<Uint>(hash2.begin() + 1, hash2.end()), this);
    }

    static Uint LineHash(char c) {
	return c == '_' ? 0 : RawHash(std::string(1, c));
    }
};

const std::uint64_t UNBOUNDED = UINT64_MAX;

std::vector<Uint>
Match(const Problem &p, const Opts &opts, std::uint64_t bound)
{
    return RunLcsBounded(p, opts, bound);
}

std::vector<Uint>
Match(const std::string &first, const std::string &second,
	std::uint64_t bound, const Opts &opts = Opts())
{
    return Match(Problem(first, second), opts, bound);
}

/*
 * The rule of the align pairs: a pair (f, g) lets line f match line g
 * only, and no match may cross it, so a match (i, j) with i < f must have
 * j < g and one with i > f must have j > g. The pair (0, 0), which
 * normalisation makes of a pair it drops, allows everything. Every pair
 * is asked on its own.
 */

bool
Allowed(const std::vector<int> &align, Uint i, Uint j)
{
    for (std::size_t t = 0; t + 1 < align.size(); t += 2) {
	const Uint f = Uint(align[t]), g = Uint(align[t + 1]);
	const bool allowed = (f == 0 && g == 0) || (i < f && j < g)
		|| (i == f && j == g) || (i > f && j > g);
	if (!allowed) {
	    return false;
	}
    }
    return true;
}

/*
 * What every J vector must satisfy: entry 0 is 0, the non-zero entries
 * strictly increase, stay within the second sequence and pair lines of
 * equal hash, and the pairs that the search made (all but the empty
 * lines that the empty-line pass adds under -noempty) are allowed by the
 * align pairs. Returns a description of the first fault, or "".
 */

std::string
InvariantFault(const Problem &p, const std::vector<Uint> &J,
	const std::vector<int> &align, int noempty)
{
    std::ostringstream out;
    if (J.size() != p.m + 1 || J[0] != 0) {
	return "bad size or entry 0";
    }
    Uint last = 0;
    for (Uint i = 1; i <= p.m; i++) {
	if (J[i] == 0) {
	    continue;
	}
	if (J[i] <= last || J[i] > p.n) {
	    out << "entry " << i << " = " << J[i] << " after " << last;
	    return out.str();
	}
	if (p.P[i].hash != p.hash2[J[i]]) {
	    out << "entry " << i << " pairs lines of different hash";
	    return out.str();
	}
	if (!(noempty && p.P[i].hash == 0) && !Allowed(align, i, J[i])) {
	    out << "entry " << i << " = " << J[i] << " crosses an align pair";
	    return out.str();
	}
	last = J[i];
    }
    return "";
}

Uint
Matched(const std::vector<Uint> &J)
{
    Uint count = 0;
    for (std::size_t i = 1; i < J.size(); i++) {
	count += J[i] != 0;
    }
    return count;
}

std::string
RandomLines(std::mt19937 &random, const std::string &alphabet,
	std::size_t length)
{
    std::string lines;
    for (std::size_t t = 0; t < length; t++) {
	lines += alphabet[random() % alphabet.size()];
    }
    return lines;
}

/* A seeded edit of lines: changes, deletions and insertions. */
std::string
EditLines(std::mt19937 &random, std::string lines, const std::string &alphabet,
	int edits)
{
    for (int e = 0; e < edits && !lines.empty(); e++) {
	const std::size_t at = random() % lines.size();
	switch (random() % 3) {
	case 0:
	    lines[at] = alphabet[random() % alphabet.size()];
	    break;
	case 1:
	    lines.erase(at, 1 + random() % 3);
	    break;
	default:
	    lines.insert(at, RandomLines(random, alphabet, 1 + random() % 3));
	}
    }
    return lines;
}

std::vector<Uint>
J(std::initializer_list<Uint> entries)
{
    return std::vector<Uint>(entries);
}

}  // namespace

/* ---- The count and the bound ------------------------------------------ */

TEST(MatchingPairs, CountIsTheSumOfTheClassSizesOfTheSearchedLines)
{
    const Opts plain, noempty({}, 1);

    /* Each of a, b, c occurs twice in the second sequence. */
    Problem worked("abcabba", "cbabac");
    EXPECT_EQ(CountMatchingPairs(worked.m, worked.P.data(), worked.E.get(),
	    &plain.opts), 14u);

    /* x has no class; under -noempty the empty lines are skipped. */
    Problem empties("a_x__", "__a_");
    EXPECT_EQ(CountMatchingPairs(empties.m, empties.P.data(),
	    empties.E.get(), &plain.opts), 1u + 3 * 3);
    EXPECT_EQ(CountMatchingPairs(empties.m, empties.P.data(),
	    empties.E.get(), &noempty.opts), 1u);
}

TEST(MatchingPairs, TheBoundKeepsTheWorstSearchWithinAFewHundredMegabytes)
{
    /* One candidate at most per class entry visited. */
    EXPECT_LE(MATCHING_PAIR_BOUND * sizeof(Candidate), 300u << 20);
}

TEST(MatchingPairs, WithinTheBoundTheResultIsThatOfTheWholeSearch)
{
    std::mt19937 random(20261222);
    const char *alphabets[] = {"ab", "abc", "ab_", "abcdefgh", "a_"};
    int split = 0;

    for (int round = 0; round < 400; round++) {
	const std::string alphabet = alphabets[round % 5];
	const std::string first = RandomLines(random, alphabet,
		random() % 60);
	const std::string second = (round % 2)
		? EditLines(random, first, alphabet, 1 + round % 6)
		: RandomLines(random, alphabet, random() % 60);
	const int noempty = (round / 5) % 2;
	std::vector<int> align;
	if (round % 7 == 0 && !first.empty() && !second.empty()) {
	    align = std::vector<int>{int(1 + random() % first.size()),
		int(1 + random() % second.size())};
	}
	const Opts opts(align, noempty);
	const Problem p(first, second);
	const std::uint64_t pairs = CountMatchingPairs(p.m, p.P.data(),
		p.E.get(), &opts.opts);
	SCOPED_TRACE(first + " / " + second);

	const std::vector<Uint> whole = Match(p, opts, UNBOUNDED);
	EXPECT_EQ(Match(p, opts, pairs), whole);
	EXPECT_EQ(RunLcs(p, opts), whole);
	if (pairs > 0) {
	    /* One below: split, and still a valid J vector. */
	    EXPECT_EQ(InvariantFault(p, Match(p, opts, pairs - 1), align,
		    noempty), "");
	    split++;
	}
    }
    EXPECT_GT(split, 300);
}

/* ---- The pieces -------------------------------------------------------- */

TEST(Splitting, CommonStartAndEndArePaired)
{
    /* x, y and z are in no common class: only the ends can match. */
    EXPECT_EQ(Match("abcxyde", "abczde", 0), J({0, 1, 2, 3, 0, 0, 5, 6}));

    /*
     * The ends are paired first, even where the whole search would rather
     * match the a with the second a, right before the b.
     */
    EXPECT_EQ(Match("ab", "aab", 0), J({0, 1, 3}));
    EXPECT_EQ(Match("ab", "aab", UNBOUNDED), J({0, 2, 3}));
    EXPECT_EQ(Match("bab", "abab", 0), J({0, 2, 3, 4}));
}

TEST(Splitting, CommonEndsStopAtAlignPairsAndEmptyLines)
{
    /* Line 1 may match line 3 only: nothing can match. */
    const Opts align({1, 3});
    EXPECT_EQ(Match("xab", "xab", 0, align), J({0, 0, 0, 0}));
    EXPECT_EQ(Match("xab", "xab", UNBOUNDED, align), J({0, 0, 0, 0}));

    /* (2, 2) is forced; the start pairs up to it and the end after it. */
    const Opts through({2, 2});
    EXPECT_EQ(Match("abcd", "abcd", 0, through), J({0, 1, 2, 3, 4}));

    /*
     * Under -noempty the common start ends at the empty line; the empty
     * lines, in a gap that holds nothing else, are paired by the
     * empty-line pass afterwards.
     */
    const Opts noempty({}, 1);
    EXPECT_EQ(Match("a_b", "a_b", 0, noempty), J({0, 1, 2, 3}));
    EXPECT_EQ(Match("a__xb", "a_yb", 0, noempty), J({0, 1, 0, 0, 0, 4}));
}

TEST(Splitting, LinesUniqueOnBothSidesAnchorThePieces)
{
    /*
     * The whole search keeps x x x (or y y y); split at U, the only line
     * that occurs once on each side, the gaps have nothing in common.
     */
    EXPECT_EQ(Matched(Match("xxxUyyy", "yyyUxxx", UNBOUNDED)), 3u);
    EXPECT_EQ(Match("xxxUyyy", "yyyUxxx", 10),
	    J({0, 0, 0, 0, 4, 0, 0, 0}));

    /*
     * The anchors are kept only along a longest increasing chain: U V
     * against V U keeps one of them, and each gap is matched again.
     */
    const std::vector<Uint> crossed = Match("aUbVa", "bVaUb", 3);
    EXPECT_EQ(Matched(crossed), 3u);
    EXPECT_EQ(InvariantFault(Problem("aUbVa", "bVaUb"), crossed, {}, 0), "");
}

TEST(Splitting, WithoutUniqueLinesTheRarestAnchorInOrder)
{
    /*
     * k occurs twice on each side, x four times: the copies of k are
     * paired in order and the gaps between them matched whole.
     */
    EXPECT_EQ(Match("kxxkxxy", "xkxxkxz", 5),
	    J({0, 2, 3, 4, 5, 6, 0, 0}));
}

TEST(Splitting, WithoutAnchorsTheLinearMethodPairsEqualLines)
{
    /*
     * x occurs twenty times on each side, too often to anchor; p, q, r,
     * s and y are on one side only. The walk pairs the x in order and
     * skips y, the line that breaks the run on the second side.
     */
    const std::string first = "p" + std::string(20, 'x') + "q";
    const std::string second = "r" + std::string(10, 'x') + "y"
	    + std::string(10, 'x') + "s";
    std::vector<Uint> expected(first.size() + 1, 0);
    for (Uint i = 2; i <= 11; i++) {
	expected[i] = i;
    }
    for (Uint i = 12; i <= 21; i++) {
	expected[i] = i + 1;
    }
    EXPECT_EQ(Match(first, second, 100), expected);

    /* Runs of a few lines with edits: valid, and all but a few matched. */
    std::mt19937 random(7);
    std::string runs;
    for (int t = 0; t < 300; t++) {
	runs += "ab_b_"[t % 5];
    }
    const std::string edited = "z" + EditLines(random, runs, "ab_", 6) + "z";
    const Problem p("y" + runs + "y", edited);
    const std::vector<Uint> greedy = Match(p, Opts(), 1000);
    EXPECT_EQ(InvariantFault(p, greedy, {}, 0), "");
    EXPECT_GE(Matched(greedy), 280u);
}

TEST(Splitting, WithoutAnchorsAlignPairsCutThePiece)
{
    /*
     * Line 16 of the first sequence may match line 6 of the second only.
     * With no anchors the piece is cut there: x x x x before it on the
     * second side, fifteen after it. Within the bound the parts are
     * searched whole, beyond it walked by the linear method; either way
     * the pair holds and nothing crosses it.
     */
    const std::string first = "p" + std::string(20, 'x') + "q";
    const std::string second = "r" + std::string(20, 'x') + "s";
    const std::vector<int> align = {16, 6};
    const Opts opts(align);
    const Problem p(first, second);

    for (std::uint64_t bound : {100, 10}) {
	SCOPED_TRACE(bound);
	const std::vector<Uint> matched = Match(p, opts, bound);
	EXPECT_EQ(InvariantFault(p, matched, align, 0), "");
	EXPECT_EQ(matched[16], 6u);
	EXPECT_EQ(Matched(matched), 4u + 1 + 5);
    }
}

TEST(Splitting, PiecesWithinTheBoundGetTheWholeSearchOfThePiece)
{
    /*
     * first = A U B and second = C U D, U the only line unique on both
     * sides, with align pairs inside the pieces and -noempty on or off.
     * With the bound at the larger piece's own count the problem is split
     * at U and each piece searched whole: its matches are those of the
     * whole search over that piece alone, with the align pairs made
     * relative to it.
     */
    std::mt19937 random(1222);
    int checked = 0;

    for (int round = 0; round < 300; round++) {
	const std::string abc = "ab_";
	const std::string A = "p" + RandomLines(random, abc, 4 + random() % 12)
		+ "r";
	const std::string C = "q" + RandomLines(random, abc, 4 + random() % 12)
		+ "s";
	const std::string B = "t" + RandomLines(random, abc, 4 + random() % 12)
		+ "w";
	/*
	 * Half the time the second side gets a long run of a line that the
	 * first side lacks, so that the pieces are classified both ways:
	 * sorted again when small beside the whole, filtered out of the
	 * whole E vector when large.
	 */
	const std::string D = "v" + std::string(round % 2 ? 0 : 400, 'Z')
		+ RandomLines(random, abc, 4 + random() % 12) + "z";
	const std::string first = A + "U" + B, second = C + "U" + D;
	const int noempty = (round / 2) % 2;
	const Uint u1 = Uint(A.size()) + 1, u2 = Uint(C.size()) + 1;

	/* a and b must not be unique on both sides. */
	const auto occurs = [](const std::string &s, char c) {
	    return std::count(s.begin(), s.end(), c);
	};
	bool otherAnchor = false;
	for (char c : std::string("ab") + (noempty ? "" : "_")) {
	    otherAnchor |= occurs(first, c) == 1 && occurs(second, c) == 1;
	}
	if (otherAnchor) {
	    continue;
	}

	std::vector<int> alignAC, alignBD, align;
	if (round % 3 != 0) {
	    /*
	     * Move-assigned: GCC 12 at -O3 warns, wrongly, of a null
	     * argument when an initializer list is assigned to an empty
	     * vector.
	     */
	    alignAC = std::vector<int>{int(2 + random() % (A.size() - 2)),
		int(2 + random() % (C.size() - 2))};
	    alignBD = std::vector<int>{int(2 + random() % (B.size() - 2)),
		int(2 + random() % (D.size() - 2))};
	    align = std::vector<int>{alignAC[0], alignAC[1],
		int(u1) + alignBD[0], int(u2) + alignBD[1]};
	}
	const Opts optsAC(alignAC, noempty), optsBD(alignBD, noempty);
	const Opts opts(align, noempty);
	const Problem pAC(A, C), pBD(B, D), whole(first, second);
	const std::uint64_t bound = std::max(
		CountMatchingPairs(pAC.m, pAC.P.data(), pAC.E.get(),
			&optsAC.opts),
		CountMatchingPairs(pBD.m, pBD.P.data(), pBD.E.get(),
			&optsBD.opts));
	if (CountMatchingPairs(whole.m, whole.P.data(), whole.E.get(),
		&opts.opts) <= bound) {
	    continue;
	}
	SCOPED_TRACE(first + " / " + second);

	std::vector<Uint> expected = Match(pAC, optsAC, UNBOUNDED);
	expected.push_back(u2);
	const std::vector<Uint> jBD = Match(pBD, optsBD, UNBOUNDED);
	for (std::size_t k = 1; k < jBD.size(); k++) {
	    expected.push_back(jBD[k] != 0 ? u2 + jBD[k] : 0);
	}
	EXPECT_EQ(Match(whole, opts, bound), expected);
	checked++;
    }
    EXPECT_GT(checked, 100);
}

TEST(Splitting, JVectorInvariantsHoldForEveryBound)
{
    std::mt19937 random(31);
    const char *alphabets[] = {"ab", "abc_", "abcdefghij", "a_", "abcdefU_"};
    const std::uint64_t bounds[] = {0, 1, 4, 16, 64, 256};

    for (int round = 0; round < 300; round++) {
	const std::string alphabet = alphabets[round % 5];
	const std::string first = RandomLines(random, alphabet,
		random() % 200);
	const std::string second = (round % 3)
		? EditLines(random, first, alphabet, 1 + round % 9)
		: RandomLines(random, alphabet, random() % 200);
	const int noempty = (round / 5) % 2;
	std::vector<int> align;
	for (int t = 0; t < int(round % 4) && !first.empty()
		&& !second.empty(); t++) {
	    align.push_back(int(1 + random() % first.size()));
	    align.push_back(int(1 + random() % second.size()));
	}
	/* As normalisation leaves them: sorted, never decreasing. */
	std::vector<std::pair<int, int>> pairs;
	for (std::size_t t = 0; t < align.size(); t += 2) {
	    pairs.emplace_back(align[t], align[t + 1]);
	}
	std::sort(pairs.begin(), pairs.end());
	align.clear();
	int prev1 = 0, prev2 = 0;
	for (auto &pair : pairs) {
	    if (pair.first <= prev1 || pair.second <= prev2) {
		pair = {prev1, prev2};
	    }
	    align.push_back(pair.first);
	    align.push_back(pair.second);
	    prev1 = pair.first;
	    prev2 = pair.second;
	}

	const Opts opts(align, noempty);
	const Problem p(first, second);
	SCOPED_TRACE(first + " / " + second);
	for (std::uint64_t bound : bounds) {
	    EXPECT_EQ(InvariantFault(p, Match(p, opts, bound), align,
		    noempty), "") << "bound " << bound;
	}
    }
}

/* ---- The bound on the scoring ------------------------------------------ */

/*
 * The search and the splitting ask AlignAllows, which walks the pairs in
 * order and stops at the first one that decides; the invariant above
 * asks every pair. On any list that normalisation can leave (sorted,
 * strictly increasing but for copies of the pair before, (0, 0) at the
 * front) the two must agree on every pair of lines, and the cases below
 * show where a pair forbids.
 */

TEST(AlignPairs, TheEngineFollowsTheRule)
{
    const struct {
	std::vector<int> align;
	Uint i, j;
	bool allowed;
    } cases[] = {
	{{}, 3, 7, true},
	{{3, 5}, 3, 5, true},
	{{3, 5}, 3, 4, false},		/* Line 3 matches line 5 only. */
	{{3, 5}, 2, 5, false},		/* Line 5 matches line 3 only. */
	{{3, 5}, 2, 4, true},
	{{3, 5}, 2, 6, false},		/* Crosses the pair. */
	{{3, 5}, 4, 4, false},
	{{3, 5}, 4, 6, true},
	{{0, 0, 3, 5}, 1, 1, true},	/* (0, 0) allows everything. */
	{{2, 2, 2, 2, 6, 4}, 4, 3, true},
	{{2, 2, 2, 2, 6, 4}, 7, 3, false},
	{{2, 2, 6, 4}, 6, 4, true},
    };
    for (const auto &c : cases) {
	const Opts opts(c.align);
	EXPECT_EQ(Allowed(c.align, c.i, c.j), c.allowed)
		<< c.i << ", " << c.j;
	EXPECT_EQ(AlignAllows(&opts.opts, c.i, c.j), c.allowed)
		<< c.i << ", " << c.j;
    }

    std::mt19937 random(1222);
    for (int round = 0; round < 400; round++) {
	std::vector<std::pair<int, int>> pairs;
	for (int t = 0; t < 1 + round % 5; t++) {
	    pairs.emplace_back(int(random() % 12), int(random() % 12));
	}
	std::sort(pairs.begin(), pairs.end());
	std::vector<int> align;
	int prev1 = 0, prev2 = 0;
	for (auto &pair : pairs) {
	    if (pair.first <= prev1 || pair.second <= prev2) {
		pair = {prev1, prev2};
	    }
	    align.push_back(pair.first);
	    align.push_back(pair.second);
	    prev1 = pair.first;
	    prev2 = pair.second;
	}
	const Opts opts(align);
	for (Uint i = 1; i <= 13; i++) {
	    for (Uint j = 1; j <= 13; j++) {
		ASSERT_EQ(AlignAllows(&opts.opts, i, j), Allowed(align, i, j))
			<< "round " << round << ": " << i << ", " << j;
	    }
	}
    }
}

TEST(ScoringSteps, RunsOfEqualLinesGoBeyondTheBound)
{
    /* Every candidate of 'a' * 40 against 'a' * 20 has up to 20 options. */
    const Problem p(std::string(40, 'a'), std::string(20, 'a'));
    const Opts opts;
    LcsSearch search;
    SearchAll(p, opts, &search);
    EXPECT_EQ(ScoreCandidates(&search, p.P.data(), 100, nullptr),
	    SCORING_OVER_BUDGET);

    LcsSearch again;
    SearchAll(p, opts, &again);
    EXPECT_EQ(ScoreCandidates(&again, p.P.data(), UINT64_MAX, nullptr),
	    SCORING_DONE);
}

TEST(ScoringSteps, AScoringGivenUpSplitsTheProblem)
{
    std::mt19937 random(1222);
    const char *alphabets[] = {"a", "ab", "aab_", "abcdef"};
    const std::uint64_t stepBounds[] = {0, 10, 100, 1000};

    for (int round = 0; round < 200; round++) {
	const std::string alphabet = alphabets[round % 4];
	const std::string first = RandomLines(random, alphabet,
		random() % 120);
	const std::string second = (round % 2)
		? EditLines(random, first, alphabet, 1 + round % 5)
		: RandomLines(random, alphabet, random() % 120);
	const int noempty = (round / 4) % 2;
	const Opts opts({}, noempty);
	const Problem p(first, second);
	SCOPED_TRACE(first + " / " + second);

	for (std::uint64_t steps : stepBounds) {
	    EXPECT_EQ(InvariantFault(p, RunLcsBounded(p, opts, UNBOUNDED,
		    steps), {}, noempty), "") << "step bound " << steps;
	}
	/* A bound the scoring stays within changes nothing. */
	EXPECT_EQ(RunLcsBounded(p, opts, UNBOUNDED, UINT64_MAX / 2),
		Match(p, opts, UNBOUNDED));
    }
}
