/*
 * coresupport.cpp --
 *
 *	The helpers of coresupport.h, and the memory of the core tests: the
 *	C library's allocator, which a test can tell to refuse allocations so
 *	that every path of a failure is walked.
 */

#include "coresupport.h"

#include <algorithm>

namespace {

long failAt = 0;		/* Allocation that fails; 0: none. */
bool keepFailing = false;	/* Every allocation after it fails too. */
long made = 0;			/* Allocations asked for since the last
				 * FailAllocations. */
long live = 0;			/* Blocks handed out and not freed. */

// Requests count from 1. After FailAllocations(3, false) the third request alone is refused; with
// true, the third and all later ones are.
bool
Refused()
{
    made++;
    if (failAt == 0 || made < failAt) {
	return false;
    }
    return made == failAt || keepFailing;
}

// The cast keeps bytes from 0x80 up positive: 0xE9 gives 233 even where char is signed.
int
DecodeLatin1(const char *src, std::uint32_t *ch)
{
    *ch = (unsigned char) *src;
    return 1;
}

int
IsSpace(std::uint32_t ch)
{
    return ch == 0x85 || ch == 0xA0;
}

int
IsDigit(std::uint32_t)
{
    return 0;
}

// 0xD7 and 0xF7 are the multiplication and division signs, in the middle of the Latin-1 letters.
// ASCII letters give 0 here.
int
IsWordChar(std::uint32_t ch)
{
    return (ch >= 0xC0 && ch <= 0xFF && ch != 0xD7 && ch != 0xF7)
	    || ch == 0xAA || ch == 0xB5 || ch == 0xBA;
}

// Capitals lie 0x20 below their small forms, so 0xC9 becomes 0xE9. ASCII capitals come back
// unchanged.
std::uint32_t
ToLower(std::uint32_t ch)
{
    return (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) ? ch + 0x20 : ch;
}

}  // namespace

void *
SdAttemptAlloc(std::size_t size)
{
    // Asking for at least one byte keeps a null result unambiguous: it means failure, not an empty
    // block.
    void *block = Refused() ? nullptr : std::malloc(size != 0 ? size : 1);
    live += (block != nullptr);
    return block;
}

void *
SdAttemptRealloc(void *ptr, std::size_t size)
{
    void *block = Refused() ? nullptr
	    : std::realloc(ptr, size != 0 ? size : 1);
    // Only growth from null adds a block. A refused or failed resize leaves the old block
    // allocated and still counted.
    live += (block != nullptr && ptr == nullptr);
    return block;
}

void
SdFree(void *ptr)
{
    live -= (ptr != nullptr);
    std::free(ptr);
}

void
FailAllocations(long nth, bool failing)
{
    // live is not reset, so blocks handed out earlier stay in the count.
    failAt = nth;
    keepFailing = failing;
    made = 0;
}

long
AllocationsMade()
{
    return made;
}

long
LiveAllocations()
{
    return live;
}

const CharRules testRules = {DecodeLatin1, IsSpace, IsDigit, IsWordChar,
    ToLower};

void
ClassifyHashes(const std::vector<Uint> &hashes1,
	const std::vector<Uint> &hashes2, Classified *out)
{
    out->m = Uint(hashes1.size());
    out->n = Uint(hashes2.size());
    out->V.assign(out->n + 1, VEntry{0, 0, 0});
    for (Uint k = 1; k <= out->n; k++) {
	// Entries start at 1, and each carries its position k, which survives the sort below.
	out->V[k] = VEntry{k, hashes2[k - 1], hashes2[k - 1]};
    }
    std::qsort(out->V.data() + 1, out->n, sizeof(VEntry), CompareV);
    // A failed ASSERT returns from this function at once, leaving P unfilled.
    ASSERT_EQ(BuildEVector(out->V.data(), out->n, &out->E), SD_OK);
    out->P.assign(out->m + 1, PEntry{0, 0, 0});
    for (Uint i = 1; i <= out->m; i++) {
	const Uint h = hashes1[i - 1];
	// The lookup needs V sorted and E built, so this loop comes last.
	out->P[i] = PEntry{FindEClass(out->V.data(), out->n, out->E.get(), h),
		h, h};
    }
}

std::vector<Uint>
RunLcsBounded(const Classified &c, const Opts &opts, std::uint64_t bound,
	std::uint64_t stepBound)
{
    Block<Uint> J;
    EXPECT_EQ(LcsCoreBounded(c.m, c.n, c.P.data(), c.E.get(), &opts.opts,
	    nullptr, bound, stepBound, &J), SD_OK);
    if (!J) {
	return {};
    }
    // Slot 0 is copied too, so indices stay line numbers from 1.
    return std::vector<Uint>(J.get(), J.get() + c.m + 1);
}

std::vector<Uint>
RunLcs(const Classified &c, const Opts &opts)
{
    return RunLcsBounded(c, opts, MATCHING_PAIR_BOUND);
}

void
SearchAll(const Classified &c, const Opts &opts, LcsSearch *search)
{
    const std::uint64_t pairs = CountMatchingPairs(c.m, c.P.data(),
	    c.E.get(), &opts.opts);
    ASSERT_EQ(SearchCandidates(c.m, c.n, c.P.data(), c.E.get(), &opts.opts,
	    pairs, nullptr, search), SD_OK);
}

bool
ScoreAll(const LcsSearch *search, const PEntry *P)
{
    return ScoreCandidates(search, P, UINT64_MAX, nullptr) == SCORING_DONE;
}
