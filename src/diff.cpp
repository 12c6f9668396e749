/*
 * diff.cpp --
 *
 *	The sequence difference engine shared by diffFiles, diffLists and
 *	diffStrings2: the options record and its parsers, the rewriting,
 *	hashing and comparison of lines, the equivalence classes of the
 *	second sequence, the longest-common-subsequence core and the chunk
 *	list built from its result.
 */

#include "seqdeltaInt.h"

#include <cstring>


/* ---- Options record ----------------------------------------------- */



/* ---- Rewriting lines ---------------------------------------------- */



/* ---- Hashing and comparing lines ---------------------------------- */



/* ---- Equivalence classes ------------------------------------------ */



/* ---- Candidate search --------------------------------------------- */



/* ---- Candidate scoring and the J vector --------------------------- */



/* ---- Empty-line re-matching --------------------------------------- */



/* ---- Chunk list --------------------------------------------------- */

