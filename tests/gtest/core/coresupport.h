/*
 * coresupport.h --
 *
 *	Helpers shared by the tests of the engine core, which run without
 *	Tcl: default options, the vectors of two hashed sequences, plain
 *	character rules, and an allocator that can be told to fail.
 */

#ifndef SEQDELTA_CORESUPPORT_H
#define SEQDELTA_CORESUPPORT_H

#include <gtest/gtest.h>

#include "engine.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

/*
 * Default options as the commands start from them, with align pairs.
 */

struct Opts {
    DiffOpts opts;
    explicit Opts(std::vector<int> align = {}, int noempty = 0,
	    unsigned ignore = 0) {
	InitDiffOpts(&opts);
	opts.noempty = noempty;
	opts.ignore = ignore;
	EXPECT_LE(align.size(), std::size_t(ALIGN_INLINE));
	opts.alignLength = int(align.size());
	for (std::size_t t = 0; t < align.size(); t++) {
	    opts.alignInline[t] = align[t];
	}
    }
    ~Opts() { FreeDiffOpts(&opts); }
};

/* The hash of a line without ignore options: h = h * 129 + byte. */
inline Uint
RawHash(const std::string &line)
{
    Uint h = 0;
    for (unsigned char c : line) {
	h = h * 129 + c;
    }
    return h;
}

/*
 * Character rules for the tests: ASCII as the engine answers it inline,
 * and Latin-1 letters above it lowered as Unicode lowers them. The bytes
 * of a string are its characters.
 */

extern const CharRules testRules;

/*
 * Two hashed sequences reduced to the engine's vectors as a command does
 * it: V sorted, E built from it, and each line of the first given its
 * class. hashes1 and hashes2 hold the lines' hashes from their first line
 * on; realhash equals hash.
 */

struct Classified {
    Uint m = 0, n = 0;
    std::vector<VEntry> V;
    Block<EEntry> E;
    std::vector<PEntry> P;
};

void		ClassifyHashes(const std::vector<Uint> &hashes1,
		    const std::vector<Uint> &hashes2, Classified *out);

/*
 * The engine's J vector of a classified problem, or of one whose search
 * is bounded as given.
 */

std::vector<Uint>	RunLcs(const Classified &c, const Opts &opts);
std::vector<Uint>	RunLcsBounded(const Classified &c, const Opts &opts,
			    std::uint64_t bound,
			    std::uint64_t stepBound = SCORING_STEP_BOUND);

/*
 * A whole candidate search of a classified problem, its class entries
 * counted first as the engine counts them.
 */

void		SearchAll(const Classified &c, const Opts &opts,
		    LcsSearch *search);

/* The scoring without bounds; true when it scored every candidate. */
bool		ScoreAll(const LcsSearch *search, const PEntry *P);

/*
 * The allocator of the core tests: the C library's, which the nth
 * allocation from now on (counting from 1) refuses, and every one after
 * it while failing stays set. FailAllocations(0) lets all through.
 */

void		FailAllocations(long nth, bool failing = false);
long		AllocationsMade();

/* The blocks the allocator has handed out and not yet seen freed. */
long		LiveAllocations();

#endif /* SEQDELTA_CORESUPPORT_H */
