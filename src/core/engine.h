/*
 * engine.h --
 *
 *	The engine core of SeqDelta: line identity under the options, exact
 *	equivalence classes, the longest-common-subsequence engine with its
 *	bounded splitting, chunk lists and the character matchers of the two
 *	string commands, all over plain arrays.
 *
 *	The core never includes tcl.h. What it needs of its host is handed in:
 *	memory through the three functions declared below, which the program
 *	that links the core defines (the Tcl layer with Tcl's allocator; tests
 *	and tools with the C library's); Unicode classes, case mapping and
 *	UTF-8 decoding as a CharRules table; and a question, asked every so
 *	often in long loops, whether to stop (SdHost). Every routine that can
 *	run out of memory or be stopped says so in its result: the core
 *	neither panics nor throws, and leaves nothing allocated behind a
 *	failure.
 */

#ifndef SEQDELTA_ENGINE_H
#define SEQDELTA_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

typedef std::uint32_t Uint;	/* Line numbers, counts and hashes. */

/*
 * Marks the functions that every comparison runs, down to the string
 * commands' calls on two short lines. GCC and clang place such functions
 * side by side, so that a short call, which is over in a microsecond,
 * finds its code in a few cache lines instead of spread over the library
 * by the order of the source files (a few per cent on 80-character lines).
 */

#if defined(__GNUC__)
#define SD_HOT __attribute__((hot))
#else
#define SD_HOT
#endif

/*
 * Asks for the cache line at address ahead of its use: the loops over
 * vectors far larger than the caches that read them at places of their
 * own (class slots, keys, candidate slots) fetch some lines ahead.
 */

inline void
FetchAhead(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void) address;
#endif
}

/*
 *----------------------------------------------------------------------
 * Memory.
 *----------------------------------------------------------------------
 */

/*
 * Defined by the host. SdAttemptAlloc and SdAttemptRealloc return null
 * when the memory is not there (a failed realloc leaves the block as it
 * was); SdFree takes null.
 */

void *		SdAttemptAlloc(std::size_t size);
void *		SdAttemptRealloc(void *ptr, std::size_t size);
void		SdFree(void *ptr);

/*
 * Room for count records of type T, or null when it is not there or when
 * its size would not fit in a size_t.
 */

template <typename T>
inline T *
SdAttemptArray(std::size_t count)
{
    if (count > SIZE_MAX / sizeof(T)) {
	return nullptr;
    }
    return static_cast<T *>(SdAttemptAlloc(count * sizeof(T)));
}

/*
 * An owned block of records from the host's allocator, freed when the
 * owner goes. Allocation can fail, and says so.
 */

template <typename T>
class Block {
public:
    Block() = default;
    explicit Block(T *ptr) : ptr_(ptr) {}
    ~Block() { reset(); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    Block(Block &&other) noexcept : ptr_(other.release()) {}
    Block &operator=(Block &&other) noexcept {
	if (this != &other) {
	    reset(other.release());
	}
	return *this;
    }

    T *get() const { return ptr_; }
    T &operator[](std::size_t i) const { return ptr_[i]; }
    explicit operator bool() const { return ptr_ != nullptr; }

    /* Replaces the block with a new one of count records; false when
     * there is no memory for it (the owner then holds nothing). */
    bool Allocate(std::size_t count) {
	reset(SdAttemptArray<T>(count));
	return ptr_ != nullptr;
    }
    /* Allocate, with every byte 0. */
    bool AllocateZeroed(std::size_t count) {
	if (!Allocate(count)) {
	    return false;
	}
	std::memset(static_cast<void *>(ptr_), 0, count * sizeof(T));
	return true;
    }
    /* Grows or shrinks the block to count records, keeping what fits;
     * false, with the block as it was, when there is no memory. */
    bool Resize(std::size_t count) {
	if (count > SIZE_MAX / sizeof(T)) {
	    return false;
	}
	void *moved = SdAttemptRealloc(ptr_, count * sizeof(T));
	if (moved == nullptr) {
	    return false;
	}
	ptr_ = static_cast<T *>(moved);
	return true;
    }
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

private:
    T *ptr_ = nullptr;
};

/*
 * A growable array of plain records that keeps its first N in place and
 * moves to a heap block beyond them, doubling. Push fails, and says so,
 * only when the heap block cannot grow.
 */

template <typename T, std::size_t N>
class SmallBuffer {
public:
    SmallBuffer() = default;
    SmallBuffer(const SmallBuffer &) = delete;
    SmallBuffer &operator=(const SmallBuffer &) = delete;

    T *data() { return items_; }
    const T *data() const { return items_; }
    std::size_t size() const { return count_; }
    std::size_t Capacity() const { return capacity_; }
    T &operator[](std::size_t i) { return items_[i]; }
    const T &operator[](std::size_t i) const { return items_[i]; }
    T &back() { return items_[count_ - 1]; }

    bool Push(const T &item) {
	if (count_ == capacity_ && !Reserve(2 * capacity_)) {
	    return false;
	}
	items_[count_++] = item;
	return true;
    }
    void Pop() { count_--; }
    void Clear() { count_ = 0; }
    /* Makes room for count records in all. */
    bool Reserve(std::size_t count) {
	if (count <= capacity_) {
	    return true;
	}
	if (items_ == inline_) {
	    if (!heap_.Allocate(count)) {
		return false;
	    }
	    std::memcpy(static_cast<void *>(heap_.get()), inline_,
		    count_ * sizeof(T));
	} else if (!heap_.Resize(count)) {
	    return false;
	}
	items_ = heap_.get();
	capacity_ = count;
	return true;
    }
    /* Holds count records, their values unset. */
    bool Resize(std::size_t count) {
	if (!Reserve(count)) {
	    return false;
	}
	count_ = count;
	return true;
    }

private:
    T inline_[N];
    Block<T> heap_;
    T *items_ = inline_;
    std::size_t count_ = 0;
    std::size_t capacity_ = N;
};

/*
 *----------------------------------------------------------------------
 * What the host is asked, and how the core's work can end.
 *----------------------------------------------------------------------
 */

enum SdStatus {
    SD_OK = 0,
    SD_NO_MEMORY,		/* An allocation failed; nothing is kept. */
    SD_STOPPED			/* The host asked to stop. */
};

/*
 * The host of one call. interrupted, when set, is asked every so often in
 * the long loops and answers true to stop the work (the Tcl layer checks
 * the interpreter's limits there).
 */

struct SdHost {
    bool (*interrupted)(void *clientData);
    void *clientData;
};

/*
 * Counts the work of a loop and asks the host every POLL_WORK units: often
 * enough that a stop is seen within a millisecond or so of work, rarely
 * enough that the question costs nothing measurable. Once the host has
 * said stop, the answer stays.
 */

class StopCheck {
public:
    enum : std::uint64_t { POLL_WORK = 1 << 12 };

    explicit StopCheck(const SdHost *host) : host_(host) {}

    bool Due(std::uint64_t work = 1) {
	count_ += work;
	if (count_ < POLL_WORK) {
	    return false;
	}
	count_ = 0;
	return Now();
    }
    bool Now() {
	if (!stopped_ && host_ != nullptr && host_->interrupted != nullptr) {
	    stopped_ = host_->interrupted(host_->clientData);
	}
	return stopped_;
    }
    bool Stopped() const { return stopped_; }

private:
    const SdHost *host_;
    std::uint64_t count_ = 0;
    bool stopped_ = false;
};

/*
 *----------------------------------------------------------------------
 * Character rules.
 *
 *	Unicode classes, case mapping and the decoding of the host's UTF-8,
 *	for characters beyond ASCII; ASCII is answered inline, where the
 *	host's tables say what the expressions below say (the tests check
 *	every ASCII character against Tcl's), since the string commands and
 *	the hashing ask for every character they pass.
 *----------------------------------------------------------------------
 */

struct CharRules {
    /*
     * Decodes one character of the host's UTF-8 at src into *ch and
     * returns the number of bytes read. *ch carries over between calls:
     * Tcl 8.6 decodes a character beyond U+FFFF in two steps.
     */
    int (*decodeUtf8)(const char *src, std::uint32_t *ch);
    int (*isSpace)(std::uint32_t ch);
    int (*isDigit)(std::uint32_t ch);
    int (*isWordChar)(std::uint32_t ch);
    std::uint32_t (*toLower)(std::uint32_t ch);
};

inline bool
IsSpaceChar(const CharRules &rules, std::uint32_t ch)
{
    return (ch < 0x80) ? (ch == ' ' || (ch >= '\t' && ch <= '\r'))
	    : rules.isSpace(ch) != 0;
}

inline bool
IsDigitChar(const CharRules &rules, std::uint32_t ch)
{
    return (ch < 0x80) ? (ch >= '0' && ch <= '9') : rules.isDigit(ch) != 0;
}

inline bool
IsWordChar(const CharRules &rules, std::uint32_t ch)
{
    return (ch < 0x80) ? ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')
	    || (ch >= '0' && ch <= '9') || ch == '_')
	    : rules.isWordChar(ch) != 0;
}

inline std::uint32_t
ToLowerChar(const CharRules &rules, std::uint32_t ch)
{
    return (ch < 0x80) ? ((ch >= 'A' && ch <= 'Z') ? ch + ('a' - 'A') : ch)
	    : rules.toLower(ch);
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

/*
 * The options of one call, as the engine reads them. The rewrite lists
 * of the line commands are applied by the host before a line reaches the
 * engine, so they are not here.
 */

struct DiffOpts {
    unsigned ignore;		/* IGNORE_* bits. */
    int noempty;		/* Empty lines may not anchor the match. */
    int words;			/* The string commands' -words. */
    int rangeFrom1;		/* First line of input 1 taking part, from 1. */
    int rangeTo1;		/* Last line of input 1 taking part; 0: all. */
    int rangeFrom2;		/* As rangeFrom1, for input 2. */
    int rangeTo2;		/* As rangeTo1, for input 2. */
    int alignLength;		/* Integers in align: two per pair. */
    int *align;			/* Align pairs, flat: line1, line2, ... */
    int alignInline[ALIGN_INLINE];	/* Storage for align while
				 * alignLength <= ALIGN_INLINE. */
};

void		InitDiffOpts(DiffOpts *opts);
void		FreeDiffOpts(DiffOpts *opts);
int *		ReserveAlignPairs(DiffOpts *opts, int length);
void		SortAlignPairs(DiffOpts *opts);
void		NormaliseOpts(DiffOpts *opts);
bool		AlignAllows(const DiffOpts *opts, Uint i, Uint j);

/*
 *----------------------------------------------------------------------
 * Line identity.
 *
 *	Two lines are equal under the options when CompareText says so: a
 *	walk over their bytes, each classified on its own with the C
 *	library's classes. The hash that the matching runs on is computed
 *	differently (over Unicode characters, up to the first newline), so
 *	lines of one hash may differ; each line therefore also gets a 64-bit
 *	key of what CompareText sees, and lines share a class only when both
 *	agree.
 *----------------------------------------------------------------------
 */

struct LineHashes {
    Uint hash;			/* Under the ignore options. */
    Uint realhash;		/* Of the bytes. */
    std::uint64_t key;		/* Of the units CompareText compares. */
};

void		HashText(const char *string, std::size_t length,
		    unsigned ignore, const CharRules &rules,
		    LineHashes *hashes);
int		CompareText(const char *string1, std::size_t length1,
		    const char *string2, std::size_t length2,
		    unsigned ignore);

/*
 *----------------------------------------------------------------------
 * Equivalence classes.
 *----------------------------------------------------------------------
 */

struct VEntry {
    Uint serial;		/* Line of the second sequence, from 1. */
    Uint hash;			/* Hash under the ignore options. */
    Uint realhash;		/* Hash of the line's bytes. */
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
SdStatus	SortVVector(VEntry *V, Uint n, StopCheck *stop = nullptr);
SdStatus	BuildEVector(const VEntry *V, Uint n, Block<EEntry> *E);
void		FillEVector(const VEntry *V, Uint n, EEntry *E);
Uint		BSearchVVector(const VEntry *V, Uint n, Uint hash);
Uint		FindEClass(const VEntry *V, Uint n, const EEntry *E, Uint hash);

/*
 * Whether two lines, named by their serial numbers in their sequences,
 * are equal under the options: asked by the class building of a host
 * that still has the text, so that a collision of both hash and key
 * cannot join two lines either.
 */

struct SameLines {
    bool (*second)(void *clientData, Uint serialA, Uint serialB);
    bool (*across)(void *clientData, Uint line1, Uint serial2);
    void *clientData;
};

/*
 * The classes of a second sequence and their lookup by hash and key: a
 * hash table over the first entries of the classes, placed by a
 * multiplicative hash of the class's hash and found again by linear
 * probing. A command looks up every line of its first sequence, and a
 * probe or two is much cheaper than the dozen or more steps of a binary
 * search over a long file.
 */

struct ClassSlot {
    Uint hash;			/* The class's hash. */
    Uint first;			/* E index of its first entry; 0: empty. */
};

struct SecondClasses {
    Block<EEntry> E;		/* The E vector, n + 1 entries. */
    Block<std::uint64_t> key;	/* By E index: the key of a class's first
				 * entry (read there only). */
    Block<ClassSlot> slots;
    Uint mask = 0;		/* Number of slots - 1, a power of 2 - 1. */
    int shift = 31;		/* 32 - log2 of the number of slots. */
};

SdStatus	ClassifySecond(VEntry *V, const std::uint64_t *keys, Uint n,
		    const SameLines *same, StopCheck *stop,
		    SecondClasses *classes);
Uint		LookupClass(const SecondClasses *classes, Uint hash,
		    std::uint64_t key, Uint line1, const SameLines *same);
SdStatus	LookupClasses(const SecondClasses *classes, PEntry *P,
		    const std::uint64_t *keys, Uint m, const SameLines *same,
		    StopCheck *stop);

/*
 *----------------------------------------------------------------------
 * The longest-common-subsequence engine.
 *----------------------------------------------------------------------
 */

SdStatus	LcsCore(Uint m, Uint n, const PEntry *P, const EEntry *E,
		    const DiffOpts *opts, const SdHost *host,
		    Block<Uint> *J);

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
SdStatus	LcsCoreBounded(Uint m, Uint n, const PEntry *P,
		    const EEntry *E, const DiffOpts *opts,
		    const SdHost *host, std::uint64_t bound,
		    std::uint64_t stepBound, Block<Uint> *J);

/*
 * The two ways of LcsCoreBounded. FindBestChain searches, scores and
 * chooses from a problem (or a piece of one) whole, given its
 * CountMatchingPairs; *overBudgetPtr says that its scoring gave up, *J
 * then being empty. MatchBySplitting splits a problem beyond the bounds;
 * searchWhole false says that a whole search of it gave up already.
 */

SdStatus	FindBestChain(Uint m, Uint n, const PEntry *P, const EEntry *E,
		    const DiffOpts *opts, std::uint64_t pairs,
		    std::uint64_t stepBound, StopCheck *stop, Block<Uint> *J,
		    bool *overBudgetPtr);
SdStatus	MatchBySplitting(Uint m, Uint n, const PEntry *P,
		    const EEntry *E, const DiffOpts *opts, std::uint64_t bound,
		    std::uint64_t stepBound, bool searchWhole, StopCheck *stop,
		    Block<Uint> *J);

/*
 * The stages of LcsCore, callable on their own so that each can be tested:
 * SearchCandidates fills an LcsSearch (StartCandidateSearch, then
 * SearchLine for each line of the first sequence), ScoreCandidates and
 * ChooseBestCandidate pick one chain of it, BuildJVector writes that chain
 * out, and RematchEmptyLines is the last pass under -noempty.
 */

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

/*
 * The state the candidate search leaves: K[0] the origin, K[1..k] the
 * heads of the peer chains of the chains of length 1..k, K[k+1] the fence.
 * The arrays and every candidate lie in one arena, sized before the
 * search from the number of class entries it will visit, each of which
 * makes at most one candidate: the search itself allocates nothing.
 */

struct LcsSearch {
    Candidate **K = nullptr;
    Uint *slotLine2 = nullptr;	/* K[s]->line2 of every slot in use, in one
				 * array for the slot search. */
    SlotHead *slotHead = nullptr;	/* The rest of what is read of K[s]. */
    Uint *slotOfLine2 = nullptr;	/* For each line j of the second
				 * sequence (0 to n + 1), the slot whose
				 * head has line2 j, or NO_SLOT. */
    Uint k = 0;
    Uint m = 0, n = 0;		/* The lengths of the two sequences. */
    Uint reached = 0;		/* A length that the longest chains are known
				 * to reach (SearchCandidates); 0 when none is
				 * known. */
    Candidate *candidates = nullptr;	/* Room for capacity candidates, */
    std::uint64_t used = 0;	/* used of them handed out. */
    std::uint64_t capacity = 0;
    Block<unsigned char> arena;
    alignas(std::max_align_t) unsigned char inlineArena[LCS_INLINE_ARENA];

    LcsSearch() = default;
    LcsSearch(const LcsSearch &) = delete;
    LcsSearch &operator=(const LcsSearch &) = delete;
};

SdStatus	StartCandidateSearch(Uint m, Uint n, std::uint64_t pairs,
		    LcsSearch *search);
void		SearchLine(LcsSearch *search, Uint m, Uint i, const PEntry *P,
		    const EEntry *E, const DiffOpts *opts);
SdStatus	SearchCandidates(Uint m, Uint n, const PEntry *P,
		    const EEntry *E, const DiffOpts *opts, std::uint64_t pairs,
		    StopCheck *stop, LcsSearch *search);

enum ScoringOutcome {
    SCORING_DONE,		/* Every candidate that matters scored. */
    SCORING_STOPPED,		/* The walk stopped early (out of stack). */
    SCORING_OVER_BUDGET,	/* The walk gave up at its step bound. */
    SCORING_NO_MEMORY,		/* Its stack could not grow. */
    SCORING_INTERRUPTED		/* The host asked to stop. */
};

ScoringOutcome	ScoreCandidates(const LcsSearch *search, const PEntry *P,
		    std::uint64_t stepBound, StopCheck *stop);
const Candidate *ChooseBestCandidate(const LcsSearch *search, Uint m, Uint n,
		    const PEntry *P);
SdStatus	BuildJVector(const Candidate *best, Uint m, Block<Uint> *J);
SdStatus	RematchEmptyLines(Uint *J, Uint m, Uint n, const PEntry *P,
		    const EEntry *E);

/*
 * Myers' matching of two sequences of class numbers, for the pieces beyond
 * the bound that have no anchors (myers_match.cpp). MatchByMiddleSnake
 * matches a[0..n) against b[0..m): equal numbers are equal elements, but
 * a 0 in a matches nothing (a line that may not be paired). It writes
 * match[x] = y + 1 when a[x] is paired with b[y], else 0; the pairs
 * strictly ascend in both sequences, and their number goes to *pairsPtr.
 *
 * Where a piece would need more than costLimit steps of cost in each
 * direction, it is split where its forward or its reverse search has come
 * furthest: the result is then a common subsequence, not always a longest
 * one; *longestPtr says that no piece was split so, and the result is a
 * longest common subsequence. With a costLimit of at least (n + m + 1) / 2 it is always a longest
 * one. work must hold MiddleSnakeWorkspace(n, m, costLimit) words; stop,
 * when not null, is asked on the way (SD_STOPPED).
 */

std::size_t	MiddleSnakeWorkspace(Uint n, Uint m, Uint costLimit);
SdStatus	MatchByMiddleSnake(const Uint *a, Uint n, const Uint *b,
		    Uint m, Uint costLimit, std::int64_t *work, Uint *match,
		    StopCheck *stop, Uint *pairsPtr, bool *longestPtr);

/*
 *----------------------------------------------------------------------
 * Lines in memory.
 *
 *	The whole road for two sequences of lines whose text the host
 *	holds: hashing under the options with the rules handed in, exact
 *	classes split by the lines' text, the engine, and a last check of
 *	every matched pair by its text. Rewriting lines is the host's: a
 *	host with rewrite lists hands in the rewritten text.
 *----------------------------------------------------------------------
 */

/*
 * A line as its host holds it: length bytes from text, the host's UTF-8
 * where the options look at characters. The rules' decoder looks past
 * the last byte of a line to see whether a character goes on, so a line
 * must be followed by a byte that does not continue one: a newline, say,
 * or the zero that ends a string.
 */

struct LineView {
    const char *text;
    std::size_t length;
};

/*
 * Lines of one buffer as offsets from its start, eight bytes a line: the
 * form for a host that holds the lines of large files.
 */

struct LineRef {
    std::uint32_t offset;
    std::uint32_t length;
};

struct LineTable {
    const char *base;		/* The buffer. */
    const LineRef *lines;	/* Line k is lines[k].length bytes from
				 * base + lines[k].offset. */
};

SdStatus	MatchLines(const LineView *lines1, Uint m,
		    const LineView *lines2, Uint n, const DiffOpts *opts,
		    const CharRules &rules, const SdHost *host,
		    Block<Uint> *J);
SdStatus	MatchLines(const LineTable &lines1, Uint m,
		    const LineTable &lines2, Uint n, const DiffOpts *opts,
		    const CharRules &rules, const SdHost *host,
		    Block<Uint> *J);

/*
 *----------------------------------------------------------------------
 * Chunk lists.
 *----------------------------------------------------------------------
 */

/*
 * count1 lines of the first input from start1 are replaced by count2
 * lines of the second from start2; lines counted from 1.
 */

struct Chunk {
    Uint start1, count1;
    Uint start2, count2;
};

enum { CHUNKS_INLINE = 16 };

typedef SmallBuffer<Chunk, CHUNKS_INLINE> ChunkList;

SdStatus	BuildChunksFromJ(Uint m, Uint n, const Uint *J,
		    ChunkList *chunks);

/*
 *----------------------------------------------------------------------
 * The string commands.
 *
 *	Both cut two strings, given as arrays of characters of type Ch (the
 *	bytes of ASCII text, or 16-bit or 32-bit characters), into aligned
 *	pieces, alternately equal and differing, beginning and ending with
 *	an equal pair. A pair is four numbers: the start and length of its
 *	piece in each string.
 *----------------------------------------------------------------------
 */

struct PiecePair {
    std::size_t start1, length1;
    std::size_t start2, length2;
};

enum { PIECES_INLINE = 32 };

typedef SmallBuffer<PiecePair, PIECES_INLINE> PieceList;

/*
 * diffStrings: the common prefix and suffix, then the middles matched by
 * long common substrings. trim leaves white space at both ends of each
 * string out of the comparison (-b, -w).
 *
 * The work of a call is counted in units of about one character
 * comparison (string_match.cpp says how). A call whose work would pass
 * workBound stops splitting: every part of the middles not yet split
 * becomes one differing pair, so that the pieces still join back to both
 * strings, only coarser than the rule would cut them. Middles that
 * together hold more than STRING_INDEX_MAX_CHARS characters count as past
 * the bound from the start: the index takes 40 to 70 bytes a character
 * (its trees hold a power of two of values each), and up to this many
 * characters stays within about 170 MB. STRING_WORK_BOUND, the bound of
 * the command, is above the work of any ordinary pair of lines
 * (string_match.cpp has the figures) and lets no call take much more than
 * a second.
 */

enum : std::uint64_t {
    STRING_WORK_BOUND = 500000000,
    STRING_DIRECT_LIMIT = 1 << 16	/* Parts with len1 * len2 up to this
				 * are searched directly, longer ones
				 * through the index. */
};

enum : std::size_t { STRING_INDEX_MAX_CHARS = (std::size_t(1) << 22) - 4 };

struct StringOptions {
    bool nocase;
    bool trim;
    bool words;
    std::uint64_t workBound = STRING_WORK_BOUND;
    std::uint64_t directLimit = STRING_DIRECT_LIMIT;	/* Tests set 0 to
				 * send every part through the index. */
};

/*
 * What a diffStrings call spent: its work, and whether it reached the
 * bound (some parts then went out unsplit).
 */

struct StringWork {
    std::uint64_t units;
    bool bounded;
};

template <typename Ch>
SdStatus	DiffStringPieces(const Ch *s1, std::size_t len1, const Ch *s2,
		    std::size_t len2, const StringOptions &options,
		    const CharRules &rules, const SdHost *host,
		    PieceList *pieces, StringWork *work = nullptr);

/*
 * Under 16-bit characters a character beyond U+FFFF is two units, a high
 * and a low surrogate; KeepSurrogatePairsWhole moves every cut of a
 * string command's pairs (count of them from an equal one) that falls
 * between the two, so that the differing piece beside it holds the whole
 * character. Other widths have no such halves and are left alone.
 */

template <typename Ch>
void		KeepSurrogatePairsWhole(const Ch *s1, std::size_t len1,
		    const Ch *s2, std::size_t len2, PiecePair *pairs,
		    std::size_t count);

/*
 * The index behind the long searches of diffStrings (substring_index.cpp):
 * over a text of symbols, string 1 in text[0, n1), the separator 1 at n1,
 * string 2 in text[n1 + 1, n1 + 1 + n2), the end mark 0 last, every
 * symbol of the strings in [2, alphabet), it answers in time logarithmic
 * in the text where a piece of one string first occurs in a stretch of the
 * other, how far two positions go on being equal, and where the next
 * piece of string 1 begins that occurs in string 2 at all. It keeps the
 * rank of every suffix of the text in sorted order and the common prefix
 * of each pair of neighbours in that order: the suffixes that begin with
 * a string form one run of ranks around any one of them, and two
 * suffixes share the least neighbour length between their ranks.
 */

class SubstringIndex {
public:
    /* SD_OK, or SD_NO_MEMORY with nothing kept. The text is read only
     * during the call. */
    SdStatus Build(const std::int32_t *text, std::int32_t n1,
	    std::int32_t n2, std::int32_t alphabet);

    /*
     * The first occurrence of string1[pos1, pos1 + length) that lies
     * wholly in string2[lo2, hi2), its start in *start2; false when there
     * is none (length > 0). The starts of string 2 before lo2 are left out
     * of the calls that follow, so that asking costs the same however
     * many lie there; a call with a smaller lo2 puts them back, at a cost
     * proportional to their number. FirstInFirst is the same the other
     * way round.
     */
    bool FirstInSecond(std::int32_t pos1, std::int32_t length,
	    std::int32_t lo2, std::int32_t hi2, std::int32_t *start2);
    bool FirstInFirst(std::int32_t pos2, std::int32_t length,
	    std::int32_t lo1, std::int32_t hi1, std::int32_t *start1);

    /* How many symbols string 1 from pos1 and string 2 from pos2 have in
     * common, up to the end of either. */
    std::int32_t CommonLength(std::int32_t pos1, std::int32_t pos2) const;

    /* The first position from pos1 on whose piece of the given length of
     * string 1 occurs in string 2; n1 when there is none. */
    std::int32_t NextOccurring(std::int32_t pos1, std::int32_t length) const;

private:
    /* The least value of a range of values, and the first or last index
     * on either side of a position whose value lies below a threshold,
     * each in logarithmic time: a complete binary tree of minima. */
    struct MinTree {
	Block<std::int32_t> nodes;	/* nodes[1] the root, the values
					 * from nodes[size] on. */
	std::int32_t size = 0;		/* Values, a power of two. */

	bool Allocate(std::int32_t count);
	void Set(std::int32_t i, std::int32_t value) {
	    nodes[std::size_t(size + i)] = value;
	}
	std::int32_t Value(std::int32_t i) const {
	    return nodes[std::size_t(size + i)];
	}
	void Finish();
	void Update(std::int32_t i, std::int32_t value);
	std::int32_t Min(std::int32_t first, std::int32_t last) const;
	std::int32_t FirstBelow(std::int32_t from, std::int32_t bound) const;
	std::int32_t LastBelow(std::int32_t upTo, std::int32_t bound) const;
    };

    void Run(std::int32_t pos, std::int32_t length, std::int32_t *first,
	    std::int32_t *last) const;
    void DropBefore(MinTree *starts, std::int32_t *dropped, std::int32_t lo,
	    std::int32_t offset);

    std::int32_t n1_ = 0;
    std::int32_t n2_ = 0;
    Block<std::int32_t> rank_;	/* The rank of each text position. */
    MinTree common_;		/* At rank r > 0: the common prefix of the
				 * suffixes of ranks r - 1 and r. */
    MinTree starts1_;		/* At each rank: the start of that suffix
				 * in string 1, or INT32_MAX. */
    MinTree starts2_;		/* The same for string 2. */
    MinTree longest_;		/* At each position of string 1: minus the
				 * longest prefix of its suffix that occurs
				 * in string 2. */
    std::int32_t dropped1_ = 0;	/* The starts below these are out of */
    std::int32_t dropped2_ = 0;	/* starts1_ and starts2_. */
};

/*
 * The suffix array of text[0, n): SA[r] is the start of the suffix of
 * rank r. text[n - 1] is 0 and occurs nowhere else; all symbols lie in
 * [0, alphabet). Time linear in n.
 */

SdStatus	BuildSuffixArray(const std::int32_t *text, std::int32_t *SA,
		    std::int32_t n, std::int32_t alphabet);

/*
 * diffStrings2: the engine over the characters left after the common
 * start. Both strings are non-empty.
 */

template <typename Ch>
SdStatus	LcsStringPieces(const Ch *s1, std::size_t len1, const Ch *s2,
		    std::size_t len2, const DiffOpts *opts,
		    const CharRules &rules, const SdHost *host,
		    PieceList *pieces);

#endif /* SEQDELTA_ENGINE_H */
