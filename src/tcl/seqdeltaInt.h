/*
 * seqdeltaInt.h --
 *
 *	Declarations shared by the files of the Tcl layer of SeqDelta: the
 *	command procedures, their options, the rewriting of lines, what the
 *	engine is handed by the layer, the line reader of diffFiles, the
 *	results as Tcl lists, and the small owners that let every exit of a
 *	command release what the call took.
 *
 *	Nothing in here is exported from the shared library; only the two
 *	initialisation entry points are (see init.cpp).
 */

#ifndef SEQDELTA_INT_H
#define SEQDELTA_INT_H

#include "tclcompat.h"
#include "../core/engine.h"

#define SEQDELTA_VERSION "0.3"

#if defined(__GNUC__)
#   define SEQDELTA_EXPORT extern "C" __attribute__((visibility("default")))
#else
#   define SEQDELTA_EXPORT extern "C"
#endif

/*
 *----------------------------------------------------------------------
 * Owners.
 *----------------------------------------------------------------------
 */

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
 *----------------------------------------------------------------------
 * Options.
 *----------------------------------------------------------------------
 */

/*
 * The options of one command call: what the engine reads, and the rewrite
 * lists that the Tcl layer applies to every line before the engine sees
 * it.
 */

struct CallOptions {
    DiffOpts engine;
    Tcl_Obj *regsubLeft;	/* Pattern/substitution list for input 1, or
				 * null; one reference owned by the record. */
    Tcl_Obj *regsubRight;	/* As regsubLeft, for input 2. */

    CallOptions();
    ~CallOptions();
    CallOptions(const CallOptions &) = delete;
    CallOptions &operator=(const CallOptions &) = delete;

    bool Rewrites() const {
	return regsubLeft != nullptr || regsubRight != nullptr;
    }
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

/* The tables of the commands, also read by their tests. */
extern const DiffOptionSpec diffFilesOptions[];
extern const DiffOptionSpec diffListsOptions[];
extern const DiffOptionSpec diffStringsOptions[];

int		ParseOptions(Tcl_Interp *interp, int objc,
		    Tcl_Obj *const objv[], const DiffOptionSpec *table,
		    CallOptions *opts);
int		SetOptsRange(Tcl_Interp *interp, Tcl_Obj *value, int first,
		    DiffOpts *opts);
int		SetOptsAlign(Tcl_Interp *interp, Tcl_Obj *value, int first,
		    DiffOpts *opts);

/*
 *----------------------------------------------------------------------
 * Lines as Tcl objects: rewriting, hashing, comparison.
 *----------------------------------------------------------------------
 */

int		DiffOptsRegsub(Tcl_Interp *interp, Tcl_Obj *line,
		    Tcl_Obj *pattern, Tcl_Obj *subst, Tcl_Obj **resultPtr,
		    const DiffOpts *opts);
void		ApplyRewriteList(ObjRef &current, Tcl_Obj *list,
		    const DiffOpts *opts);
void		Hash(Tcl_Obj *line, const CallOptions *opts, int side,
		    LineHashes *hashes);
int		CompareObjects(Tcl_Obj *line1, Tcl_Obj *line2,
		    const CallOptions *opts);

/*
 *----------------------------------------------------------------------
 * What the engine is handed, and how its failures read.
 *----------------------------------------------------------------------
 */

extern const CharRules tclCharRules;

/*
 * The host of an engine call inside a command: it asks the interpreter's
 * limits (and pending asynchronous events, and cancellation) whether to
 * stop. A stop leaves the limit's message in the interpreter.
 */

struct InterpHost : SdHost {
    explicit InterpHost(Tcl_Interp *interp);
};

int		EngineError(Tcl_Interp *interp, SdStatus status,
		    const char *what);
int		NoMemoryError(Tcl_Interp *interp, const char *what);

/*
 * The memory kept between calls (memory.cpp): an interpreter that loads
 * the package lets its thread keep blocks of at least KEPT_BLOCK_MIN bytes
 * handed back, up to KEPT_BYTES_MAX in KEPT_BLOCKS_MAX blocks, until the
 * thread's last such interpreter is deleted or the thread exits.
 * KeptMemory says how many bytes the calling thread keeps. The builds that
 * take the C library's allocator keep nothing.
 */

enum : std::size_t {
    KEPT_BLOCK_MIN = 64 * 1024,
    KEPT_BYTES_MAX = 96 * 1024 * 1024,
    KEPT_BLOCKS_MAX = 24
};

#ifdef SEQDELTA_SYSTEM_ALLOC
inline void KeepMemoryForInterp(Tcl_Interp *) {}
inline std::size_t KeptMemory() { return 0; }
#else
void		KeepMemoryForInterp(Tcl_Interp *interp);
std::size_t	KeptMemory();
#endif

/*
 *----------------------------------------------------------------------
 * Reading files line by line (reader.cpp).
 *----------------------------------------------------------------------
 */

/*
 * A file being read line by line in one pass, its lines exactly as
 * Tcl_GetsObj gives them through a channel with its default settings; see
 * reader.cpp for how. A line is handed out in text and length, valid
 * until the next read from the same reader.
 */

struct LineReader {
    LineReader(Tcl_Interp *interp, Tcl_Channel chan, Tcl_Obj *path,
	    Tcl_WideInt fileSize, Tcl_Obj *lineObj, bool useGets,
	    const char *what);
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    Tcl_Interp *interp;		/* Receives the message of a read error. */
    Tcl_Channel chan;		/* The open file. */
    Tcl_Obj *path;		/* The file as the caller named it. */
    Tcl_WideInt fileSize;	/* Its size, for a regular file; else 0. */
    const char *what;		/* What the command compares, for the
				 * message of a failed allocation. */
    const char *text = nullptr;	/* The line read last, without its end of */
    std::size_t length = 0;	/* line. */
    Tcl_Obj *line;		/* The line as an object: the one
				 * Tcl_GetsObj reads into, or for the
				 * rewrite lists a copy of a raw line.
				 * Unshared; the caller owns it. */

    /*
     * Reading raw blocks; all unused when the reader reads with
     * Tcl_GetsObj.
     */

    bool raw = false;		/* Reading raw blocks. */
    const char *next = nullptr;	/* The bytes of the block not yet cut into */
    const char *end = nullptr;	/* lines. */
    bool atEnd = false;		/* The channel has nothing more to give. */
    std::size_t blockSize;	/* Bytes of the next block. */
    Block<char> carry;		/* A line put together from two blocks or
				 * more, or one holding a NUL byte. */
    std::size_t carryLength = 0;
    std::size_t carryCapacity = 0;
    Block<char> block;		/* The bytes of the last block. */
    std::size_t blockCapacity = 0;
    char pending[4];		/* The start of a character that the last */
    int pendingLength = 0;	/* block cut off. */
    bool skipNewline = false;	/* The last block ended with a carriage
				 * return, so a newline that starts the next
				 * one is part of the same end of line. */
    bool blockHasCr = false;	/* The block holds a carriage return, so
				 * lines end at either byte. */
    bool latin1 = false;	/* The channel reads ISO 8859-1: every byte
				 * is the character of its number, so raw
				 * blocks are always read, and a line with
				 * bytes outside ASCII is converted. */
    bool blockConverts = false;	/* Lines of the block may hold bytes that
				 * Tcl converts, always in the same way (a
				 * NUL, which it reads as U+0000, two bytes
				 * in its UTF-8; under ISO 8859-1 a byte
				 * outside ASCII; under UTF-8 a byte that
				 * begins no character): those lines are
				 * converted as Tcl converts them. */
    Tcl_WideInt blockOffset = 0;	/* Offset in the file of the block's
				 * first byte. */
    Tcl_WideInt readOffset = 0;	/* Offset of the first byte of the next
				 * block, that of pending[0]. */
    Tcl_WideInt carryOffset = 0;	/* Offset of the first byte of the line
				 * in the carry buffer. */
    bool getsFromStart = false;	/* Read with Tcl_GetsObj from the start of
				 * the file, not only from a line on. */
    bool switched = false;	/* Reading with Tcl_GetsObj from a line on,
				 * until plain lines come again. */
    int plainLines = 0;		/* Plain lines read in a row since. */
    int plainLinesBack;		/* Plain lines in a row after which it
				 * reads raw blocks again: doubled at every
				 * return to raw blocks, so that a file
				 * whose stray bytes keep coming is read
				 * again only a few times. */
    bool dropFirst = false;	/* The next raw block starts with the last
				 * byte of an end of line read before. */
    bool getsChecked = false;	/* The file's lines were found short enough
				 * for Tcl_GetsObj. */
};

/*
 * What ReadLine returns when a reader has to start again from the start
 * of its file with Tcl_GetsObj (see RestartWithGets): only when the
 * channel cannot be placed for the switch to it.
 */

enum { READ_AGAIN = TCL_CONTINUE };

Tcl_Obj *	NewLineObject();
int		ReadLine(LineReader *reader, int *gotLinePtr);
int		SkipLines(LineReader *reader, std::int64_t count);
int		RestartWithGets(LineReader *reader, bool useGets);
Tcl_Obj *	LineObject(LineReader *reader);

/*
 *----------------------------------------------------------------------
 * Results.
 *----------------------------------------------------------------------
 */

Tcl_Obj *	NewChunk(const DiffOpts *opts, const Chunk &chunk);
void		SetOneSidedResult(Tcl_Interp *interp, const DiffOpts *opts,
		    Uint m, Uint n);
int		BuildResultFromJ(Tcl_Interp *interp, const DiffOpts *opts,
		    Uint m, Uint n, const Uint *J, const char *what);

/*
 * The list of a string command's result, its pieces cut from s1 and s2:
 * the bytes of two ASCII strings, or Tcl's characters of two strings.
 */

template <typename Ch>
Tcl_Obj *	NewPieceList(const PieceList &pieces, const Ch *s1,
		    const Ch *s2);

/*
 * Whether every byte of a string is ASCII, so that each byte is one
 * character of the same value: the string commands then work on the
 * bytes, without Tcl's array of characters. (Tcl's UTF-8 never holds a
 * zero byte: U+0000 is two bytes.)
 */

bool		IsAsciiText(const char *bytes, Tcl_Size length);

/*
 * The result of a string command: match(s1, len1, s2, len2, &pieces) runs
 * the command's matcher over the characters of line1 and line2, and the
 * pieces it cuts become the interpreter's result. Two strings whose bytes
 * are all ASCII are their own arrays of characters; any other pair is read
 * as Tcl's arrays of characters, which Tcl keeps in the objects, so that
 * every character is decoded once. The matchers never decode UTF-8
 * themselves: Tcl 8.6 decodes a four-byte sequence as two 16-bit
 * characters, the second from what the first call left behind, so
 * decoding from a position between them would read the bytes of the
 * sequence as characters of their own; and Tcl's characters are what the
 * character counts and the pieces go by.
 */

template <typename Match>
int
SetStringPiecesResult(
    Tcl_Interp *interp,
    Tcl_Obj *line1,
    Tcl_Obj *line2,
    Match match)
{
    static const char strings[] = "the strings";
    Tcl_Size bytes1, bytes2;
    const char *utf1 = Tcl_GetStringFromObj(line1, &bytes1);
    const char *utf2 = Tcl_GetStringFromObj(line2, &bytes2);
    PieceList pieces;
    SdStatus status;
    Tcl_Obj *result = nullptr;

    if (IsAsciiText(utf1, bytes1) && IsAsciiText(utf2, bytes2)) {
	const unsigned char *s1 = reinterpret_cast<const unsigned char *>(utf1);
	const unsigned char *s2 = reinterpret_cast<const unsigned char *>(utf2);
	status = match(s1, std::size_t(bytes1), s2, std::size_t(bytes2),
		&pieces);
	if (status == SD_OK) {
	    result = NewPieceList(pieces, s1, s2);
	}
    } else {
	Tcl_Size len1, len2;
	const Tcl_UniChar *s1 = Tcl_GetUnicodeFromObj(line1, &len1);
	const Tcl_UniChar *s2 = Tcl_GetUnicodeFromObj(line2, &len2);
	status = match(EngineChars(s1), std::size_t(len1), EngineChars(s2),
		std::size_t(len2), &pieces);
	if (status == SD_OK) {
	    result = NewPieceList(pieces, s1, s2);
	}
    }
    if (status != SD_OK) {
	return EngineError(interp, status, strings);
    }
    if (result == nullptr) {
	return NoMemoryError(interp, strings);
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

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
