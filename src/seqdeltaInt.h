/*
 * seqdeltaInt.h --
 *
 *	Declarations shared by the source files of the SeqDelta package: the
 *	options record of the sequence commands, the vectors of the difference
 *	engine, the engine's routines, and the small owners that let every
 *	exit of a command release what the call took.
 *
 *	Nothing in here is exported from the shared library; only the two
 *	initialisation entry points are (see seqdelta.cpp).
 */

#ifndef SEQDELTA_INT_H
#define SEQDELTA_INT_H

#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

/*
 * Version differences of the Tcl headers are absorbed here, once.
 */

#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#endif

#define SEQDELTA_VERSION "0.3"

#if defined(__GNUC__)
#   define SEQDELTA_EXPORT extern "C" __attribute__((visibility("default")))
#else
#   define SEQDELTA_EXPORT extern "C"
#endif

typedef std::uint32_t Uint;	/* Line numbers, counts and hashes. */

/*
 *----------------------------------------------------------------------
 * Memory.
 *
 *	The package takes its memory from Tcl's allocator, which panics on
 *	exhaustion. Tcl pools small blocks, which hides overruns and leaks
 *	from AddressSanitizer and valgrind, so the sanitizer build defines
 *	SEQDELTA_SYSTEM_ALLOC and the same calls go to the C library.
 *----------------------------------------------------------------------
 */

void *		SdAlloc(std::size_t size);
void *		SdRealloc(void *ptr, std::size_t size);
void		SdFree(void *ptr);

/*
 * Allocates room for count records of type T; count times the record size
 * must not overflow, which SdAllocArray checks.
 */

template <typename T>
inline T *
SdAllocArray(std::size_t count)
{
    if (count != 0 && count > SIZE_MAX / sizeof(T)) {
	Tcl_Panic("SeqDelta: allocation of %lu records overflows",
		(unsigned long) count);
    }
    return static_cast<T *>(SdAlloc(count * sizeof(T)));
}

template <typename T>
inline T *
SdReallocArray(T *ptr, std::size_t count)
{
    if (count != 0 && count > SIZE_MAX / sizeof(T)) {
	Tcl_Panic("SeqDelta: allocation of %lu records overflows",
		(unsigned long) count);
    }
    return static_cast<T *>(SdRealloc(ptr, count * sizeof(T)));
}

/*
 *----------------------------------------------------------------------
 * Owners.
 *
 *	Tiny RAII holders for what a command call takes, so that every exit
 *	path, successful or not, gives it back.
 *----------------------------------------------------------------------
 */

/*
 * A block of records from SdAlloc. Empty when get() is null.
 */

template <typename T>
class SdBlock {
public:
    SdBlock() = default;
    explicit SdBlock(T *ptr) : ptr_(ptr) {}
    explicit SdBlock(std::size_t count) : ptr_(SdAllocArray<T>(count)) {}
    ~SdBlock() { reset(); }
    SdBlock(const SdBlock &) = delete;
    SdBlock &operator=(const SdBlock &) = delete;
    SdBlock(SdBlock &&other) noexcept : ptr_(other.release()) {}
    SdBlock &operator=(SdBlock &&other) noexcept {
	if (this != &other) {
	    reset(other.release());
	}
	return *this;
    }

    T *get() const { return ptr_; }
    T &operator[](std::size_t i) const { return ptr_[i]; }
    explicit operator bool() const { return ptr_ != nullptr; }

    /* Takes ownership of ptr, freeing the block held before. */
    void reset(T *ptr = nullptr) {
	if (ptr_ != nullptr) {
	    SdFree(ptr_);
	}
	ptr_ = ptr;
    }
    /* Gives the block up to the caller. */
    T *release() {
	T *ptr = ptr_;
	ptr_ = nullptr;
	return ptr;
    }
    /* Grows or shrinks the block to count records. */
    void resize(std::size_t count) {
	ptr_ = SdReallocArray<T>(ptr_, count);
    }

private:
    T *ptr_ = nullptr;
};

/*
 * One reference to a Tcl object, dropped when the holder goes. Taking a
 * null object is allowed and holds nothing.
 */

class ObjRef {
public:
    ObjRef() = default;
    explicit ObjRef(Tcl_Obj *obj) : obj_(obj) {
	if (obj_ != nullptr) {
	    Tcl_IncrRefCount(obj_);
	}
    }
    ~ObjRef() { reset(); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    ObjRef(ObjRef &&other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }

    Tcl_Obj *get() const { return obj_; }
    operator Tcl_Obj *() const { return obj_; }

    /* Drops the reference held and takes one to obj. */
    void reset(Tcl_Obj *obj = nullptr) {
	if (obj != nullptr) {
	    Tcl_IncrRefCount(obj);
	}
	if (obj_ != nullptr) {
	    Tcl_DecrRefCount(obj_);
	}
	obj_ = obj;
    }
    /*
     * Takes over a reference that the caller already owns (an object
     * handed back through an out-parameter with one reference).
     */
    void adopt(Tcl_Obj *obj) {
	if (obj_ != nullptr) {
	    Tcl_DecrRefCount(obj_);
	}
	obj_ = obj;
    }

private:
    Tcl_Obj *obj_ = nullptr;
};

/*
 * An open channel, closed when the holder goes. The result of the close is
 * not looked at; a caller that needs it closes with close() itself.
 */

class ChannelOwner {
public:
    ChannelOwner() = default;
    explicit ChannelOwner(Tcl_Channel chan) : chan_(chan) {}
    ~ChannelOwner() { close(nullptr); }
    ChannelOwner(const ChannelOwner &) = delete;
    ChannelOwner &operator=(const ChannelOwner &) = delete;

    Tcl_Channel get() const { return chan_; }
    explicit operator bool() const { return chan_ != nullptr; }

    int close(Tcl_Interp *interp) {
	int code = TCL_OK;
	if (chan_ != nullptr) {
	    code = Tcl_Close(interp, chan_);
	    chan_ = nullptr;
	}
	return code;
    }

private:
    Tcl_Channel chan_ = nullptr;
};

/*
 * The elements of a result list, gathered before the list is made, so that
 * the list is made once at its full length instead of being grown by one
 * append after another. Each element is held by one reference until the
 * list takes it over; elements still held when the holder goes are
 * released.
 */

class PieceList {
public:
    PieceList() = default;
    ~PieceList() { ReleaseAll(); }
    PieceList(const PieceList &) = delete;
    PieceList &operator=(const PieceList &) = delete;

    void append(Tcl_Obj *obj) {
	if (count_ == capacity_) {
	    grow();
	}
	Tcl_IncrRefCount(obj);
	items_[count_++] = obj;
    }
    /* A new list of the elements in order, with no reference on it. */
    Tcl_Obj *NewList() {
	Tcl_Obj *list = Tcl_NewListObj((int) count_, items_);
	ReleaseAll();
	return list;
    }

private:
    enum { INLINE_PIECES = 32 };

    void ReleaseAll() {
	for (std::size_t i = 0; i < count_; i++) {
	    Tcl_DecrRefCount(items_[i]);
	}
	count_ = 0;
    }
    void grow() {
	const std::size_t capacity = 2 * capacity_;
	if (heap_) {
	    heap_.resize(capacity);
	} else {
	    heap_.reset(SdAllocArray<Tcl_Obj *>(capacity));
	    for (std::size_t i = 0; i < count_; i++) {
		heap_[i] = inline_[i];
	    }
	}
	items_ = heap_.get();
	capacity_ = capacity;
    }

    Tcl_Obj *inline_[INLINE_PIECES];
    SdBlock<Tcl_Obj *> heap_;
    Tcl_Obj **items_ = inline_;
    std::size_t count_ = 0;
    std::size_t capacity_ = INLINE_PIECES;
};

/*
 *----------------------------------------------------------------------
 * Character classes.
 *
 *	Tcl's Unicode classes and case mapping, answered inline for ASCII,
 *	where Tcl's tables say what the C expressions below say (the engine
 *	tests check every ASCII character against Tcl): the string commands
 *	and the hashing ask for every character they pass, and a call through
 *	the stubs table for each costs more than the rest of the work.
 *----------------------------------------------------------------------
 */

inline int
SdIsSpace(int ch)
{
    return (ch < 0x80) ? (ch == ' ' || (ch >= '\t' && ch <= '\r'))
	    : Tcl_UniCharIsSpace(ch);
}

inline int
SdIsDigit(int ch)
{
    return (ch < 0x80) ? (ch >= '0' && ch <= '9') : Tcl_UniCharIsDigit(ch);
}

inline int
SdIsWordChar(int ch)
{
    return (ch < 0x80) ? ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')
	    || (ch >= '0' && ch <= '9') || ch == '_')
	    : Tcl_UniCharIsWordChar(ch);
}

inline int
SdToLower(int ch)
{
    return (ch < 0x80) ? ((ch >= 'A' && ch <= 'Z') ? ch + ('a' - 'A') : ch)
	    : Tcl_UniCharToLower(ch);
}

/*
 *----------------------------------------------------------------------
 * Options of the sequence commands.
 *----------------------------------------------------------------------
 */

enum {
    IGNORE_ALL_SPACE = 1,	/* -w: white space is dropped. */
    IGNORE_SPACE_CHANGE = 2,	/* -b: a run of white space is one blank. */
    IGNORE_CASE = 4,		/* -i, -nocase. */
    IGNORE_DIGIT = 8		/* -nodigit: a run of digits is one "0". */
};

enum { ALIGN_INLINE = 10 };	/* Align integers kept inside the record. */

struct DiffOpts {
    unsigned ignore;		/* IGNORE_* bits. */
    int noempty;		/* Empty lines may not anchor the match. */
    int words;			/* diffStrings2 -words. */
    int rangeFrom1;		/* First line of input 1 taking part, from 1. */
    int rangeTo1;		/* Last line of input 1 taking part; 0: all. */
    int rangeFrom2;		/* As rangeFrom1, for input 2. */
    int rangeTo2;		/* As rangeTo1, for input 2. */
    Tcl_Obj *regsubLeft;	/* Pattern/substitution list for input 1, or
				 * null; one reference owned by the record. */
    Tcl_Obj *regsubRight;	/* As regsubLeft, for input 2. */
    int alignLength;		/* Integers in align: two per pair. */
    int *align;			/* Align pairs, flat: line1, line2, ... */
    int alignInline[ALIGN_INLINE];	/* Storage for align while
				 * alignLength <= ALIGN_INLINE. */
};

/*
 * Option identifiers of the shared option loop. Each command has its own
 * table of DiffOptionSpec naming the options it accepts, in the order
 * that Tcl's message for a bad option lists them.
 */

enum DiffOptionId {
    DIFFOPT_B,			/* -b */
    DIFFOPT_W,			/* -w */
    DIFFOPT_I,			/* -i, -nocase */
    DIFFOPT_ALIGN,		/* -align value */
    DIFFOPT_RANGE,		/* -range value */
    DIFFOPT_NOEMPTY,		/* -noempty */
    DIFFOPT_NODIGIT,		/* -nodigit */
    DIFFOPT_REGSUB,		/* -regsub value */
    DIFFOPT_REGSUBLEFT,		/* -regsubleft value */
    DIFFOPT_REGSUBRIGHT,	/* -regsubright value */
    DIFFOPT_WORDS		/* -words */
};

struct DiffOptionSpec {
    const char *name;		/* First, as Tcl_GetIndexFromObjStruct
				 * wants; a null name ends the table. */
    DiffOptionId id;
};

/* The tables of the engine commands, also read by their tests. */
extern const DiffOptionSpec diffFilesOptions[];
extern const DiffOptionSpec diffListsOptions[];
extern const DiffOptionSpec diffStrings2Options[];

void		InitDiffOpts(DiffOpts *opts);
void		FreeDiffOpts(DiffOpts *opts);
int		ParseDiffOpts(Tcl_Interp *interp, int objc,
		    Tcl_Obj *const objv[], const DiffOptionSpec *table,
		    DiffOpts *opts);
int		SetOptsRange(Tcl_Interp *interp, Tcl_Obj *value, int first,
		    DiffOpts *opts);
int		SetOptsAlign(Tcl_Interp *interp, Tcl_Obj *value, int first,
		    DiffOpts *opts);
void		NormaliseOpts(DiffOpts *opts);

/*
 * A DiffOpts record on a command's stack, initialised to its defaults and
 * released on every exit of the command.
 */

class DiffOptsScope {
public:
    DiffOptsScope() { InitDiffOpts(&opts_); }
    ~DiffOptsScope() { FreeDiffOpts(&opts_); }
    DiffOptsScope(const DiffOptsScope &) = delete;
    DiffOptsScope &operator=(const DiffOptsScope &) = delete;

    DiffOpts *get() { return &opts_; }
    DiffOpts *operator->() { return &opts_; }

private:
    DiffOpts opts_;
};

/*
 *----------------------------------------------------------------------
 * Line identity: rewriting, hashing, comparison.
 *----------------------------------------------------------------------
 */

int		DiffOptsRegsub(Tcl_Interp *interp, Tcl_Obj *line,
		    Tcl_Obj *pattern, Tcl_Obj *subst, Tcl_Obj **resultPtr,
		    const DiffOpts *opts);
void		Hash(Tcl_Obj *line, const DiffOpts *opts, int side,
		    Uint *hashPtr, Uint *realhashPtr);
int		CompareObjects(Tcl_Obj *line1, Tcl_Obj *line2,
		    const DiffOpts *opts);

/*
 * Hash and CompareObjects on lines given as text, for callers that hold
 * the lines' bytes and have no rewrite list to apply to them.
 */

void		HashText(const char *string, Tcl_Size length,
		    const DiffOpts *opts, Uint *hashPtr, Uint *realhashPtr);
int		CompareText(const char *string1, Tcl_Size length1,
		    const char *string2, Tcl_Size length2,
		    const DiffOpts *opts);

/*
 *----------------------------------------------------------------------
 * Equivalence classes.
 *----------------------------------------------------------------------
 */

struct VEntry {
    Uint serial;		/* Line of the second sequence, from 1. */
    Uint hash;			/* Hash under the ignore options. */
    Uint realhash;		/* Hash of the rewritten line's bytes. */
};

struct EEntry {
    Uint serial;		/* Line of the second sequence. */
    int last;			/* 1 on the last entry of a class. */
    int count;			/* Class size on its first entry, else 0. */
    Uint hash;
    Uint realhash;
};

struct PEntry {
    Uint eclass;		/* First E entry of the line's class, or 0. */
    Uint hash;
    Uint realhash;
};

extern "C" int	CompareV(const void *a, const void *b);
void		SortVVector(VEntry *V, Uint n);
EEntry *	BuildEVector(const VEntry *V, Uint n);
void		FillEVector(const VEntry *V, Uint n, EEntry *E);
Uint		BSearchVVector(const VEntry *V, Uint n, Uint hash);
Uint		FindEClass(const VEntry *V, Uint n, const EEntry *E, Uint hash);

/*
 * FindEClass by a hash table over the classes of an E vector, for the
 * commands that look up many lines. The table is valid while its E vector
 * is.
 */

struct ClassIndex {
    SdBlock<Uint> slots;	/* E index of a class's first entry; 0 in
				 * an empty slot. */
    Uint mask = 0;		/* Number of slots - 1, a power of 2 - 1. */
    int shift = 31;		/* 32 - log2 of the number of slots. */
};

void		BuildClassIndex(ClassIndex *index, const EEntry *E, Uint n);
Uint		LookupClass(const ClassIndex *index, const EEntry *E,
		    Uint hash);

/*
 *----------------------------------------------------------------------
 * The longest-common-subsequence engine.
 *----------------------------------------------------------------------
 */

Uint *		LcsCore(Tcl_Interp *interp, Uint m, Uint n, const PEntry *P,
		    const EEntry *E, const DiffOpts *opts);

/*
 * The most class entries that one candidate search may visit. Each visit
 * can make a candidate of 40 bytes, so a search within the bound takes at
 * most about 160 MB of candidates (plus a few words per line); a problem
 * beyond it is split into pieces that are within it. Lines that match
 * many lines (blank lines, lone braces) make two versions of a large
 * source tree exceed it by a factor of hundreds, while files of a few
 * thousand lines stay far below it and are searched whole.
 */

enum : std::uint64_t { MATCHING_PAIR_BOUND = 4000000 };

/*
 * The most options the scoring of one search may look at. The scoring
 * looks at each candidate's options, its alternative predecessors, a few
 * times; ordinary inputs give a candidate a handful, but runs of equal
 * lines give every candidate hundreds, and there the scoring of a search
 * within MATCHING_PAIR_BOUND could take a minute. A search whose scoring
 * goes beyond this bound is given up and its problem split, as one beyond
 * MATCHING_PAIR_BOUND is.
 */

enum : std::uint64_t { SCORING_STEP_BOUND = 20000000 };

std::uint64_t	CountMatchingPairs(Uint m, const PEntry *P, const EEntry *E,
		    const DiffOpts *opts);
Uint *		LcsCoreBounded(Uint m, Uint n, const PEntry *P,
		    const EEntry *E, const DiffOpts *opts,
		    std::uint64_t bound,
		    std::uint64_t stepBound = SCORING_STEP_BOUND);

/*
 * The stages of LcsCore, callable on their own so that each can be tested:
 * SearchCandidates fills an LcsSearch (StartCandidateSearch, then
 * SearchLine for each line of the first sequence), ScoreCandidates and
 * ChooseBestCandidate pick one chain of it, BuildJVector writes that chain
 * out, and RematchEmptyLines is the last pass under -noempty.
 */

enum { CANDIDATE_BLOCK_SIZE = 2340 };	/* Candidates per allocation. */

struct Candidate {
    Uint line1;			/* Line of the first sequence. */
    Uint line2;			/* Line of the second sequence. */
    int score;			/* 0 until scored; lower is better. */
    Uint realhash;		/* realhash of line2. */
    Uint k;			/* Length of the chain behind it. */
    bool run;			/* Set by the search on a candidate that
				 * heads a slot: whether it continues a
				 * diagonal run of pairs identical in text. */
    Candidate *prev;		/* Preceding pair of its chain, or null. */
    Candidate *peer;		/* Next alternative in its peer chain. */
};

/*
 * A block of candidates. The first block of a search whose candidates are
 * known to be few is sized to them and lies in the search's arena; every
 * other block holds CANDIDATE_BLOCK_SIZE and has an allocation of its own.
 */

struct CandidateBlock {
    int used;			/* Candidates handed out from this block. */
    int capacity;		/* Candidates it can hold. */
    bool inArena;		/* Part of the search's arena, not freed on
				 * its own. */
    CandidateBlock *next;	/* The block allocated before this one. */
    Candidate *candidates;	/* Right behind the block's header. */
};

/*
 * The state the candidate search leaves: K[0] the origin, K[1..k] the
 * heads of the peer chains of the chains of length 1..k, K[k+1] the fence.
 * Owns the K vector and every candidate block.
 */

/*
 * What the search's tests read of the head of a K vector slot, kept beside
 * the K vector so that they need not follow its pointers.
 */

enum : Uint { NO_SLOT = UINT32_MAX };

struct SlotHead {
    Uint line1;			/* K[s]->line1. */
    Uint line2;			/* K[s]->line2, as in slotLine2. */
    bool run;			/* K[s] continues a diagonal run of lines
				 * identical in text. */
};

/*
 * Bytes of the arena kept inside the search itself: enough for the arrays
 * and the candidates of two lines of source text compared character by
 * character, so that such a search allocates nothing.
 */

enum { LCS_INLINE_ARENA = 8192 };

struct LcsSearch {
    /*
     * The arrays below, and the first candidate block when it is sized to
     * the search, share one arena: inlineArena when they fit, otherwise
     * one allocation held by arena.
     */

    Candidate **K = nullptr;
    Uint *slotLine2 = nullptr;	/* K[s]->line2 of every slot in use, in one
				 * array for the slot search. */
    SlotHead *slotHead = nullptr;	/* The rest of what is read of K[s]. */
    Uint *slotOfLine2 = nullptr;	/* For each line j of the second
				 * sequence (0 to n + 1), the slot whose
				 * head has line2 j, or NO_SLOT. */
    Uint k = 0;
    CandidateBlock *blocks = nullptr;	/* Newest first. */
    SdBlock<unsigned char> arena;
    alignas(std::max_align_t) unsigned char inlineArena[LCS_INLINE_ARENA];

    LcsSearch() = default;
    ~LcsSearch() { FreeCandidates(); }
    LcsSearch(const LcsSearch &) = delete;
    LcsSearch &operator=(const LcsSearch &) = delete;

    void FreeCandidates();
};

/*
 * pairs, when known, is CountMatchingPairs of the search: it bounds the
 * candidates, so that a small search can size its memory to it.
 */

enum : std::uint64_t { PAIRS_UNKNOWN = UINT64_MAX };

void		StartCandidateSearch(Uint m, Uint n, LcsSearch *search,
		    std::uint64_t pairs = PAIRS_UNKNOWN);
void		SearchLine(LcsSearch *search, Uint m, Uint i, const PEntry *P,
		    const EEntry *E, const DiffOpts *opts);
void		SearchCandidates(Uint m, Uint n, const PEntry *P,
		    const EEntry *E, const DiffOpts *opts, LcsSearch *search,
		    std::uint64_t pairs = PAIRS_UNKNOWN);
enum ScoringOutcome {
    SCORING_DONE,		/* Every candidate that matters scored. */
    SCORING_STOPPED,		/* The walk stopped early (out of stack). */
    SCORING_OVER_BUDGET		/* The walk gave up at its step bound. */
};

bool		ScoreCandidates(const LcsSearch *search, const PEntry *P);
ScoringOutcome	ScoreCandidatesWithin(const LcsSearch *search,
		    const PEntry *P, std::uint64_t stepBound);
const Candidate *ChooseBestCandidate(const LcsSearch *search, Uint m, Uint n,
		    const PEntry *P);
Uint *		BuildJVector(const Candidate *best, Uint m);
void		RematchEmptyLines(Uint *J, Uint m, Uint n, const PEntry *P,
		    const EEntry *E);

/*
 *----------------------------------------------------------------------
 * Chunk list result.
 *----------------------------------------------------------------------
 */

Tcl_Obj *	NewChunk(Tcl_Interp *interp, const DiffOpts *opts, int start1,
		    int count1, int start2, int count2);
void		AppendChunk(Tcl_Interp *interp, Tcl_Obj *list,
		    const DiffOpts *opts, int start1, int count1, int start2,
		    int count2);
Tcl_Obj *	BuildResultFromJ(Tcl_Interp *interp, const DiffOpts *opts,
		    Uint m, Uint n, const Uint *J);

/*
 *----------------------------------------------------------------------
 * Command procedures.
 *----------------------------------------------------------------------
 */

int		DiffFilesObjCmd(ClientData clientData, Tcl_Interp *interp,
		    int objc, Tcl_Obj *const objv[]);
int		DiffListsObjCmd(ClientData clientData, Tcl_Interp *interp,
		    int objc, Tcl_Obj *const objv[]);
int		DiffStringsObjCmd(ClientData clientData, Tcl_Interp *interp,
		    int objc, Tcl_Obj *const objv[]);
int		DiffStrings2ObjCmd(ClientData clientData, Tcl_Interp *interp,
		    int objc, Tcl_Obj *const objv[]);

#endif /* SEQDELTA_INT_H */
