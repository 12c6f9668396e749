/*
 * memory_test.cpp --
 *
 *	The engine's memory: its owners, and every routine that allocates,
 *	told that each of its allocations in turn is refused. Each must say
 *	so and leave nothing behind (the sanitizer build reports a leak), and
 *	give its whole result once memory is there.
 */

#include <gtest/gtest.h>

#include "coresupport.h"

#include <functional>
#include <random>

namespace {

/*
 * Runs body with its first, second, ... allocation refused, until a run
 * refuses nothing; every refusing run must report SD_NO_MEMORY. Returns
 * the number of allocations of the run that succeeded.
 */

long
RefuseEachAllocation(const std::function<SdStatus()> &body)
{
    for (long nth = 1; ; nth++) {
	FailAllocations(nth);
	const SdStatus status = body();
	const long made = AllocationsMade();
	FailAllocations(0);
	if (made < nth) {
	    EXPECT_EQ(status, SD_OK) << "with allocation " << nth
		    << " refused and only " << made << " made";
	    return made;
	}
	EXPECT_EQ(status, SD_NO_MEMORY) << "allocation " << nth;
    }
}

std::vector<Uint>
RandomLines(std::mt19937 &random, std::size_t count, Uint values)
{
    std::vector<Uint> lines;
    for (std::size_t t = 0; t < count; t++) {
	lines.push_back(Uint(random() % values));
    }
    return lines;
}

}  // namespace

TEST(Memory, OwnersGrowAndFree)
{
    Block<Uint> block;
    ASSERT_TRUE(block.Allocate(4));
    for (Uint i = 0; i < 4; i++) {
	block[i] = i;
    }
    ASSERT_TRUE(block.Resize(1000));
    block[999] = 7;
    EXPECT_EQ(block[3], 3u);
    EXPECT_EQ(block[999], 7u);

    /* A failed resize keeps the block as it was. */
    FailAllocations(1);
    EXPECT_FALSE(block.Resize(2000));
    FailAllocations(0);
    EXPECT_EQ(block[999], 7u);

    SmallBuffer<Uint, 4> buffer;
    for (Uint i = 0; i < 100; i++) {
	ASSERT_TRUE(buffer.Push(i));
    }
    EXPECT_EQ(buffer.size(), 100u);
    EXPECT_EQ(buffer[99], 99u);

    /* Beyond what a size_t holds, nothing is asked of the allocator. */
    Block<Candidate> huge;
    EXPECT_FALSE(huge.Allocate(SIZE_MAX / 8));
}

TEST(Memory, TheEngineReportsEveryRefusal)
{
    std::mt19937 random(11);
    for (int round = 0; round < 6; round++) {
	const std::vector<Uint> first = RandomLines(random, 300, 4 + round);
	std::vector<Uint> second = first;
	for (int t = 0; t < 30; t++) {
	    second[random() % second.size()] = Uint(random() % 20);
	}
	Classified c;
	ClassifyHashes(first, second, &c);
	const Opts opts({}, round % 2);
	const std::vector<Uint> want = RunLcs(c, opts);

	/* Searched whole, and split beyond a bound lowered to force it. */
	for (std::uint64_t bound : {std::uint64_t(MATCHING_PAIR_BOUND),
		std::uint64_t(500)}) {
	    Block<Uint> J;
	    const long made = RefuseEachAllocation([&] {
		J.reset();
		return LcsCoreBounded(c.m, c.n, c.P.data(), c.E.get(),
			&opts.opts, nullptr, bound, SCORING_STEP_BOUND, &J);
	    });
	    EXPECT_GT(made, 0);
	    if (bound == MATCHING_PAIR_BOUND) {
		EXPECT_EQ(std::vector<Uint>(J.get(), J.get() + c.m + 1), want);
	    }
	}
    }
}

TEST(Memory, ClassesAndChunksReportEveryRefusal)
{
    std::mt19937 random(12);
    const std::vector<Uint> hashes = RandomLines(random, 2000, 50);
    std::vector<VEntry> V0(hashes.size() + 1);
    std::vector<std::uint64_t> keys(hashes.size() + 1);
    for (Uint k = 1; k <= hashes.size(); k++) {
	V0[k] = VEntry{k, hashes[k - 1], hashes[k - 1]};
	keys[k] = hashes[k - 1] % 3;		/* Some collide. */
    }
    RefuseEachAllocation([&] {
	std::vector<VEntry> V = V0;
	SecondClasses classes;
	return ClassifySecond(V.data(), keys.data(), Uint(hashes.size()),
		nullptr, nullptr, &classes);
    });

    std::vector<Uint> J(1001);
    for (Uint i = 1; i <= 1000; i++) {
	J[i] = (i % 3 == 0) ? i : 0;
    }
    RefuseEachAllocation([&] {
	ChunkList chunks;
	return BuildChunksFromJ(1000, 1000, J.data(), &chunks);
    });
}

TEST(Memory, TheStringMatchersReportEveryRefusal)
{
    std::string a, b;
    std::mt19937 random(13);
    for (int t = 0; t < 600; t++) {
	a += char("ab c"[random() % 4]);
	b += char("ab c"[random() % 4]);
    }
    const auto *s1 = reinterpret_cast<const unsigned char *>(a.data());
    const auto *s2 = reinterpret_cast<const unsigned char *>(b.data());
    for (bool words : {false, true}) {
	/* Searched directly, and every part through the index. */
	for (std::uint64_t direct : {std::uint64_t(STRING_DIRECT_LIMIT),
		std::uint64_t(0)}) {
	    StringOptions options = {false, false, words};
	    options.directLimit = direct;
	    RefuseEachAllocation([&] {
		PieceList pieces;
		return DiffStringPieces(s1, a.size(), s2, b.size(), options,
			testRules, nullptr, &pieces);
	    });
	}
	Opts opts;
	opts.opts.words = words;
	RefuseEachAllocation([&] {
	    PieceList pieces;
	    return LcsStringPieces(s1, a.size(), s2, b.size(), &opts.opts,
		    testRules, nullptr, &pieces);
	});
    }
}

TEST(Memory, AHostThatSaysStopIsHeard)
{
    std::mt19937 random(14);
    const std::vector<Uint> first = RandomLines(random, 20000, 30);
    const std::vector<Uint> second = RandomLines(random, 20000, 30);
    Classified c;
    ClassifyHashes(first, second, &c);
    const Opts opts;

    int asked = 0;
    SdHost host = {[](void *clientData) {
	return ++*static_cast<int *>(clientData) >= 3;
    }, &asked};
    for (std::uint64_t bound : {std::uint64_t(MATCHING_PAIR_BOUND),
	    std::uint64_t(1000)}) {
	asked = 0;
	Block<Uint> J;
	EXPECT_EQ(LcsCoreBounded(c.m, c.n, c.P.data(), c.E.get(), &opts.opts,
		&host, bound, SCORING_STEP_BOUND, &J), SD_STOPPED);
	EXPECT_FALSE(J);
	EXPECT_EQ(asked, 3);
    }
}
