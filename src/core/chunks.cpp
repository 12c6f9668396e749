/*
 * chunks.cpp --
 *
 *	The chunk list of a J vector: one chunk for every stretch between two
 *	matched pairs that is not empty on both sides, and one for what
 *	follows the last match.
 */

#include "engine.h"

/*
 *----------------------------------------------------------------------
 *
 * BuildChunksFromJ --
 *
 *	Appends to chunks the chunks of the J vector of m + 1 entries over
 *	a second sequence of n lines, in the engine's numbering (from 1).
 *
 * Results:
 *	SD_OK, or SD_NO_MEMORY.
 *
 *----------------------------------------------------------------------
 */

SdStatus
BuildChunksFromJ(Uint m, Uint n, const Uint *J, ChunkList *chunks)
{
    Uint a = 0, b = 0;

    for (Uint i = 1; i <= m; i++) {
	const Uint j = J[i];
	if (j == 0) {
	    continue;
	}
	if ((i - a > 1 || j - b > 1)
		&& !chunks->Push(Chunk{a + 1, i - a - 1, b + 1, j - b - 1})) {
	    return SD_NO_MEMORY;
	}
	a = i;
	b = j;
    }
    if ((m > a || n > b)
	    && !chunks->Push(Chunk{a + 1, m - a, b + 1, n - b})) {
	return SD_NO_MEMORY;
    }
    return SD_OK;
}
