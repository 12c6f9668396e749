/*
 * testsupport.h --
 *
 *	Helpers shared by the engine tests.
 */

#ifndef SEQDELTA_TESTSUPPORT_H
#define SEQDELTA_TESTSUPPORT_H

#include <gtest/gtest.h>

#include "seqdeltaInt.h"

#include <cstdlib>
#include <string>
#include <vector>

/* The interpreter the tests run in; its stubs table is bound. */
Tcl_Interp *TestInterp();

/* A new string object with one reference, owned by the holder. */
inline ObjRef
Str(const std::string &text)
{
    return ObjRef(Tcl_NewStringObj(text.data(), (int) text.size()));
}

/*
 * Default options as the commands start from them, with align pairs.
 */

struct Opts {
    DiffOpts opts;
    explicit Opts(std::vector<int> align = {}, int noempty = 0) {
	InitDiffOpts(&opts);
	opts.noempty = noempty;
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
 * Two hashed sequences reduced to the engine's vectors as a command does
 * it: V sorted, E built from it, and each line of the first given its
 * class. hashes1 and hashes2 hold the lines' hashes from their first line
 * on; realhash equals hash.
 */

struct Classified {
    Uint m = 0, n = 0;
    std::vector<VEntry> V;
    SdBlock<EEntry> E;
    std::vector<PEntry> P;
};

inline void
ClassifyHashes(const std::vector<Uint> &hashes1,
	const std::vector<Uint> &hashes2, Classified *out)
{
    out->m = Uint(hashes1.size());
    out->n = Uint(hashes2.size());
    out->V.assign(out->n + 1, VEntry{0, 0, 0});
    for (Uint k = 1; k <= out->n; k++) {
	out->V[k] = VEntry{k, hashes2[k - 1], hashes2[k - 1]};
    }
    std::qsort(out->V.data() + 1, out->n, sizeof(VEntry), CompareV);
    out->E.reset(BuildEVector(out->V.data(), out->n));
    out->P.assign(out->m + 1, PEntry{0, 0, 0});
    for (Uint i = 1; i <= out->m; i++) {
	const Uint h = hashes1[i - 1];
	out->P[i] = PEntry{FindEClass(out->V.data(), out->n, out->E.get(), h),
		h, h};
    }
}

#endif /* SEQDELTA_TESTSUPPORT_H */
