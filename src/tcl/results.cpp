/*
 * results.cpp --
 *
 *	The engine's plain results as Tcl lists: chunk lists for the line
 *	commands, lists of pieces for the string commands.
 */

#include "seqdeltaInt.h"

/*
 *----------------------------------------------------------------------
 *
 * NewChunk --
 *
 *	Makes the chunk {start1 count1 start2 count2}, the start lines moved
 *	from the engine's numbering (from 1 at the range starts) to the
 *	inputs' own.
 *
 * Results:
 *	A new list object with no reference.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
NewChunk(const DiffOpts *opts, const Chunk &chunk)
{
    Tcl_Obj *values[4] = {
	Tcl_NewWideIntObj(Tcl_WideInt(chunk.start1) + opts->rangeFrom1 - 1),
	Tcl_NewWideIntObj(Tcl_WideInt(chunk.count1)),
	Tcl_NewWideIntObj(Tcl_WideInt(chunk.start2) + opts->rangeFrom2 - 1),
	Tcl_NewWideIntObj(Tcl_WideInt(chunk.count2))
    };
    return Tcl_NewListObj(4, values);
}

/*
 * The chunk list of two inputs one of which has no lines: nothing when
 * neither has any, else one chunk of everything.
 */

void
SetOneSidedResult(Tcl_Interp *interp, const DiffOpts *opts, Uint m, Uint n)
{
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    if (m != 0 || n != 0) {
	Tcl_ListObjAppendElement(nullptr, result,
		NewChunk(opts, Chunk{1, m, 1, n}));
    }
    Tcl_SetObjResult(interp, result);
}

/*
 *----------------------------------------------------------------------
 *
 * BuildResultFromJ --
 *
 *	Sets the chunk list of a J vector as the interpreter result: one
 *	chunk for every stretch between two matched pairs that is not empty
 *	on both sides, and one for what follows the last match. m and n are
 *	1 or more.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when the chunks do not fit in memory ("not
 *	enough memory to compare WHAT").
 *
 *----------------------------------------------------------------------
 */

int
BuildResultFromJ(Tcl_Interp *interp, const DiffOpts *opts, Uint m, Uint n,
	const Uint *J, const char *what)
{
    ChunkList chunks;
    if (BuildChunksFromJ(m, n, J, &chunks) != SD_OK
	    || chunks.size() > std::size_t(TCL_SIZE_MAX)) {
	return NoMemoryError(interp, what);
    }
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    for (std::size_t t = 0; t < chunks.size(); t++) {
	Tcl_ListObjAppendElement(nullptr, result, NewChunk(opts, chunks[t]));
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * NewPieceList --
 *
 *	The list of a string command's result: the pieces of its pairs,
 *	cut from the two strings. One empty object serves as every empty
 *	piece, and the two pieces of an equal pair (every second pair, from
 *	the first) are one object when they are the same text, which they
 *	most often are; under -nocase or with white space left out they may
 *	differ.
 *
 * Results:
 *	A new list object with no reference, or null when there is no
 *	memory for it (nothing is then made).
 *
 *----------------------------------------------------------------------
 */

static Tcl_Obj *
NewPiece(const unsigned char *s, std::size_t start, std::size_t length)
{
    return Tcl_NewStringObj(reinterpret_cast<const char *>(s) + start,
	    Tcl_Size(length));
}

static Tcl_Obj *
NewPiece(const Tcl_UniChar *s, std::size_t start, std::size_t length)
{
    return Tcl_NewUnicodeObj(s + start, Tcl_Size(length));
}

template <typename Ch>
Tcl_Obj *
NewPieceList(const PieceList &pieces, const Ch *s1, const Ch *s2)
{
    const std::size_t count = 2 * pieces.size();
    SmallBuffer<Tcl_Obj *, 2 * PIECES_INLINE> items;
    if (count > std::size_t(TCL_SIZE_MAX) || !items.Reserve(count)) {
	return nullptr;
    }
    ObjRef empty;

    auto piece = [&](const Ch *s, std::size_t start, std::size_t length) {
	if (length > 0) {
	    return NewPiece(s, start, length);
	}
	if (empty.get() == nullptr) {
	    empty.reset(Tcl_NewObj());
	}
	return empty.get();
    };

    for (std::size_t t = 0; t < pieces.size(); t++) {
	const PiecePair &pair = pieces[t];
	Tcl_Obj *piece1 = piece(s1, pair.start1, pair.length1);
	Tcl_Obj *piece2;
	if (t % 2 == 0 && pair.length1 == pair.length2 && pair.length1 > 0
		&& std::memcmp(s1 + pair.start1, s2 + pair.start2,
			pair.length1 * sizeof(Ch)) == 0) {
	    piece2 = piece1;
	} else {
	    piece2 = piece(s2, pair.start2, pair.length2);
	}
	items.Push(piece1);
	items.Push(piece2);
    }
    return Tcl_NewListObj(Tcl_Size(count), items.data());
}

template Tcl_Obj *NewPieceList(const PieceList &, const unsigned char *,
	const unsigned char *);
template Tcl_Obj *NewPieceList(const PieceList &, const Tcl_UniChar *,
	const Tcl_UniChar *);

bool
IsAsciiText(const char *bytes, Tcl_Size length)
{
    std::uint64_t any = 0;
    Tcl_Size i = 0;
    for (; i + 8 <= length; i += 8) {
	std::uint64_t word;
	std::memcpy(&word, bytes + i, sizeof(word));
	any |= word;
    }
    for (; i < length; i++) {
	any |= (unsigned char) bytes[i];
    }
    return (any & UINT64_C(0x8080808080808080)) == 0;
}
