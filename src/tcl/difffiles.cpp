/*
 * difffiles.cpp --
 *
 *	The command SeqDelta::diffFiles: two files compared line by line.
 *
 *	The text of the lines is never kept. A first pass reads the second
 *	file and then the first, keeping only the hashes of every line of
 *	their ranges; once the engine has matched the hashes, a second pass
 *	reads both files again in step and compares the text of every matched
 *	pair. Memory thus grows with the number of lines, not with the size of
 *	the files, at the price of reading each file twice.
 */

#include "seqdeltaInt.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

enum : std::size_t {
    /*
     * The vectors are sized from the file sizes at one line per this many
     * bytes, which is about the mean line length of source code and prose,
     * so that ordinary files need no reallocation; no larger than a range
     * asks for, and no larger than FIRST_CAPACITY_MAX, beyond which a
     * vector grows as its lines come: a file of many gigabytes may hold
     * few lines, or a range may take only a few of them.
     */
    BYTES_PER_LINE = 40,
    MIN_V_CAPACITY = 5000,	/* Entries of the first V vector at least. */
    MIN_P_CAPACITY = 10000,	/* Entries of the first P vector at least. */
    FIRST_CAPACITY_MAX = 1 << 22,
    MAX_LINES = UINT32_MAX - 2	/* Lines numbered in 32 bits, with room
				 * for the engine's fence above them. */
};

/*
 * What one diffFiles call compares, and how: read by both passes.
 */

struct FileCompare {
    Tcl_Interp *interp;
    const CallOptions *opts;
    Tcl_Obj *file1;
    Tcl_Obj *file2;
    Tcl_WideInt size1;		/* The sizes of regular files; 0 for */
    Tcl_WideInt size2;		/* others. */
    const char *what;		/* The two files, quoted, for messages. */
    StopCheck *stop;
};

/*
 * The number of entries a line vector starts with for a file of the given
 * size, whose lines rangeFrom to rangeTo (0: to the end) are taken.
 */

static std::size_t
FirstCapacity(
    Tcl_WideInt size,
    std::size_t minimum,
    int rangeFrom,
    int rangeTo)
{
    std::uint64_t estimate = std::uint64_t(size) / BYTES_PER_LINE;
    if (rangeTo != 0) {
	const std::uint64_t taken = rangeTo >= rangeFrom
		? std::uint64_t(rangeTo - rangeFrom) + 1 : 1;
	estimate = std::min<std::uint64_t>(estimate, taken + 2);
    }
    estimate = std::min<std::uint64_t>(estimate, FIRST_CAPACITY_MAX);
    return std::max<std::size_t>(std::size_t(estimate), minimum);
}

/*
 * Hashes the line read last: as text when the side has no rewrite list,
 * which spares making an object of it, else through the rewrite list.
 */

static void
HashLine(
    LineReader *reader,
    const CallOptions *opts,
    int side,
    LineHashes *hashes)
{
    if ((side ? opts->regsubLeft : opts->regsubRight) == nullptr) {
	HashText(reader->text, reader->length, opts->engine.ignore,
		tclCharRules, hashes);
    } else {
	Hash(LineObject(reader), opts, side, hashes);
    }
}

/*
 * Where the first pass keeps the lines of file2: the V vector and the key
 * of each line, grown together.
 */

struct SecondLines {
    Block<VEntry> V;
    Block<std::uint64_t> keys;

    bool Reserve(std::size_t capacity) {
	return V.Resize(capacity) && keys.Resize(capacity);
    }
    void Store(Uint k, const LineHashes &hashes) {
	V[k] = VEntry{k, hashes.hash, hashes.realhash};
	keys[k] = hashes.key;
    }
};

/*
 * Where it keeps the lines of file1: the P vector, each line with its
 * class among those of file2.
 */

struct FirstLines {
    Block<PEntry> P;
    const SecondClasses *classes;
    Uint n;

    bool Reserve(std::size_t capacity) {
	return P.Resize(capacity);
    }
    void Store(Uint k, const LineHashes &hashes) {
	P[k] = PEntry{n == 0 ? 0 : LookupClass(classes, hashes.hash,
		hashes.key, k, nullptr), hashes.hash, hashes.realhash};
    }
};

/*
 * The reading of HashRange, which returns READ_AGAIN when the reader has
 * to start again with Tcl_GetsObj.
 */

template <typename Lines>
static int
HashLines(
    const FileCompare *files,
    LineReader *reader,
    int side,
    int rangeFrom,
    int rangeTo,
    Lines *lines,
    std::size_t *capacityPtr,
    Uint *countPtr)
{
    int code = SkipLines(reader, (std::int64_t) rangeFrom - 1);
    if (code != TCL_OK) {
	return code;
    }

    std::int64_t lineNo = rangeFrom;
    for (Uint k = 1; ; k++, lineNo++) {
	int gotLine;

	code = ReadLine(reader, &gotLine);
	if (code != TCL_OK) {
	    return code;
	}
	if (!gotLine) {
	    *countPtr = k - 1;
	    return TCL_OK;
	}
	if (files->stop->Due(1 + reader->length / 16)) {
	    return TCL_ERROR;
	}
	LineHashes hashes;
	HashLine(reader, files->opts, side, &hashes);
	lines->Store(k, hashes);
	if (rangeTo != 0 && lineNo >= rangeTo) {
	    *countPtr = k;
	    return TCL_OK;
	}
	if (k + 1 >= *capacityPtr) {
	    const std::size_t grown = *capacityPtr * 3 / 2;
	    if (k >= MAX_LINES || !lines->Reserve(grown)) {
		return NoMemoryError(files->interp, files->what);
	    }
	    *capacityPtr = grown;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * HashFileRange --
 *
 *	Opens one file and reads the lines of its range, from line rangeFrom
 *	to line rangeTo (0: to the end of the file), hashing each into lines,
 *	k counting the lines taken from 1. A range whose end lies before its
 *	start takes the one line at its start; one that starts after the end
 *	of the file takes nothing. A reader that has to start again with
 *	Tcl_GetsObj does so, and the lines are taken again from the first.
 *
 * Results:
 *	TCL_OK with the number of lines taken in *countPtr and in *getsPtr
 *	whether the file was read with Tcl_GetsObj from its start; TCL_ERROR
 *	with the message of the channel layer, of a read error, of memory
 *	run out or of a limit of the interpreter, leaving nothing open.
 *
 * Side effects:
 *	The vectors of lines, which hold *capacityPtr entries, grow by half
 *	whenever they are full, so that they always have room for entry
 *	k + 1 before that entry is stored.
 *
 *----------------------------------------------------------------------
 */

template <typename Lines>
static int
HashFileRange(
    const FileCompare *files,
    int side,
    Tcl_Obj *line,
    Lines *lines,
    std::size_t capacity,
    Uint *countPtr,
    bool *getsPtr)
{
    Tcl_Obj *file = side ? files->file1 : files->file2;
    const DiffOpts *opts = &files->opts->engine;
    const int rangeFrom = side ? opts->rangeFrom1 : opts->rangeFrom2;
    const int rangeTo = side ? opts->rangeTo1 : opts->rangeTo2;

    ChannelOwner chan(Tcl_FSOpenFileChannel(files->interp, file, "r", 0));
    if (!chan) {
	return TCL_ERROR;
    }
    LineReader reader(files->interp, chan.get(), file,
	    side ? files->size1 : files->size2, line, false, files->what);
    for (;;) {
	int code = HashLines(files, &reader, side, rangeFrom, rangeTo, lines,
		&capacity, countPtr);
	if (code == TCL_OK) {
	    break;
	}
	if (code != READ_AGAIN || RestartWithGets(&reader, true) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    *getsPtr = reader.getsFromStart;
    chan.close(files->interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * HashFiles --
 *
 *	The first pass: hashes the lines of the range of file2, builds
 *	their classes, then hashes the lines of the range of file1 into the
 *	P vector and looks up the class of each.
 *
 * Results:
 *	TCL_OK with the classes of file2 in *classes, the P vector in *P,
 *	the numbers of lines taken from file1 and file2 in *mPtr and *nPtr,
 *	and in *gets1Ptr and *gets2Ptr whether each file was read with
 *	Tcl_GetsObj. TCL_ERROR with a message; nothing is then left
 *	allocated or open.
 *
 *----------------------------------------------------------------------
 */

static int
HashFiles(
    const FileCompare *files,
    SecondClasses *classes,
    Block<PEntry> *P,
    Uint *mPtr,
    Uint *nPtr,
    bool *gets1Ptr,
    bool *gets2Ptr)
{
    const DiffOpts *opts = &files->opts->engine;

    /*
     * One line object serves every read of the pass; it is emptied before
     * each read, so its buffer, once grown, is reused.
     */

    ObjRef line(NewLineObject());

    /*
     * The second file comes first: its classes must be known before any
     * line of the first file can be looked up.
     */

    Uint n = 0;
    {
	SecondLines second;
	const std::size_t capacity = FirstCapacity(files->size2,
		MIN_V_CAPACITY, opts->rangeFrom2, opts->rangeTo2);
	if (!second.Reserve(capacity)) {
	    return NoMemoryError(files->interp, files->what);
	}
	if (HashFileRange(files, 0, line, &second, capacity, &n, gets2Ptr)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	const SdStatus status = ClassifySecond(second.V.get(),
		second.keys.get(), n, nullptr, files->stop, classes);
	if (status != SD_OK) {
	    return EngineError(files->interp, status, files->what);
	}
    }

    FirstLines first;
    first.classes = classes;
    first.n = n;
    const std::size_t capacity = FirstCapacity(files->size1, MIN_P_CAPACITY,
	    opts->rangeFrom1, opts->rangeTo1);
    if (!first.Reserve(capacity)) {
	return NoMemoryError(files->interp, files->what);
    }
    Uint m = 0;
    if (HashFileRange(files, 1, line, &first, capacity, &m, gets1Ptr)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    *P = std::move(first.P);
    *mPtr = m;
    *nPtr = n;
    return TCL_OK;
}

/*
 * Reads a line for the second pass; on READ_AGAIN it names the reader
 * in *againPtr.
 */

static int
ReadLineInStep(
    LineReader *reader,
    LineReader **againPtr)
{
    int gotLine;
    const int code = ReadLine(reader, &gotLine);

    if (code == READ_AGAIN) {
	*againPtr = reader;
    }
    return code;
}

/*
 * The reading and comparing of VerifyMatches, from the start of both
 * files. Returns READ_AGAIN with the reader in *againPtr when a reader
 * has to start again with Tcl_GetsObj.
 */

static int
VerifyInStep(
    const FileCompare *files,
    LineReader *reader1,
    LineReader *reader2,
    Uint m,
    Uint n,
    Uint *J,
    LineReader **againPtr)
{
    const CallOptions *opts = files->opts;
    const bool rewrites = opts->Rewrites();
    int code;

    code = SkipLines(reader1, (std::int64_t) opts->engine.rangeFrom1 - 1);
    if (code != TCL_OK) {
	*againPtr = reader1;
	return code;
    }
    code = SkipLines(reader2, (std::int64_t) opts->engine.rangeFrom2 - 1);
    if (code != TCL_OK) {
	*againPtr = reader2;
	return code;
    }

    /*
     * Both files were read to the end of their ranges in the first pass.
     * Should one have changed since, a line found missing reads as empty;
     * the comparison is then of whatever the files now hold.
     */

    Uint k2 = 0;
    for (Uint k1 = 1; k1 <= m; k1++) {
	code = ReadLineInStep(reader1, againPtr);
	if (code != TCL_OK) {
	    return code;
	}
	if (files->stop->Due(1 + reader1->length / 16)) {
	    return TCL_ERROR;
	}
	if (J[k1] == 0) {
	    continue;
	}
	while (k2 < J[k1]) {
	    code = ReadLineInStep(reader2, againPtr);
	    if (code != TCL_OK) {
		return code;
	    }
	    k2++;
	}
	const int differ = rewrites
		? CompareObjects(LineObject(reader1), LineObject(reader2),
			opts)
		: CompareText(reader1->text, reader1->length, reader2->text,
			reader2->length, opts->engine.ignore);
	if (differ != 0) {
	    J[k1] = 0;
	}
    }
    for (; k2 < n; k2++) {
	code = ReadLineInStep(reader2, againPtr);
	if (code != TCL_OK) {
	    return code;
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * VerifyMatches --
 *
 *	The second pass: reads both files again in step and compares the
 *	text of every matched pair under the options. A pair whose hashes
 *	agreed but whose lines differ is unmatched. file2 is only ever read
 *	forward, since the matches of the J vector strictly increase.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the channel layer's message when a file
 *	cannot be opened again or read, or another message as HashFiles;
 *	nothing is then left open.
 *
 * Side effects:
 *	Entries of the J vector may become 0.
 *
 *----------------------------------------------------------------------
 */

static int
VerifyMatches(
    const FileCompare *files,
    bool gets1,
    bool gets2,
    Uint m,
    Uint n,
    Uint *J)
{
    Tcl_Interp *interp = files->interp;
    ChannelOwner chan1(Tcl_FSOpenFileChannel(interp, files->file1, "r", 0));
    if (!chan1) {
	return TCL_ERROR;
    }
    ChannelOwner chan2(Tcl_FSOpenFileChannel(interp, files->file2, "r", 0));
    if (!chan2) {
	return TCL_ERROR;
    }
    ObjRef line1(NewLineObject());
    ObjRef line2(NewLineObject());
    LineReader reader1(interp, chan1.get(), files->file1, files->size1,
	    line1, gets1, files->what);
    LineReader reader2(interp, chan2.get(), files->file2, files->size2,
	    line2, gets2, files->what);

    /*
     * A file that needed Tcl_GetsObj in the first pass is read with it
     * from the start; should a file have changed so that a raw reader
     * needs it only now, both start again. Pairs unmatched on the way
     * stay unmatched: they were read right.
     */

    for (;;) {
	LineReader *again = nullptr;
	int code = VerifyInStep(files, &reader1, &reader2, m, n, J, &again);
	if (code != READ_AGAIN) {
	    if (code != TCL_OK) {
		return code;
	    }
	    break;
	}
	LineReader *other = (again == &reader1) ? &reader2 : &reader1;
	if (RestartWithGets(again, true) != TCL_OK
		|| RestartWithGets(other, false) != TCL_OK) {
	    return TCL_ERROR;
	}
    }

    chan1.close(interp);
    chan2.close(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckReadableTwice --
 *
 *	Refuses a named pipe, which cannot be read twice: opening it waits
 *	for a writer, and what the first pass read of it is gone for the
 *	second, which would wait for ever. The test is made before the file
 *	is opened. Every other kind of file is left to the channel layer:
 *	character devices stay allowed, so that the null device serves as an
 *	empty file; a socket fails to open and a directory on its first read,
 *	each with the channel layer's message.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message naming the file.
 *
 *----------------------------------------------------------------------
 */

static int
CheckReadableTwice(
    Tcl_Interp *interp,
    Tcl_Obj *file,
    const Tcl_StatBuf *statPtr)
{
    if (!S_ISFIFO(statPtr->st_mode)) {
	return TCL_OK;
    }
    Tcl_Obj *message = Tcl_NewStringObj("bad file \"", -1);
    Tcl_AppendStringsToObj(message, Tcl_GetString(file),
	    "\": a named pipe cannot be read twice", (char *) nullptr);
    Tcl_SetObjResult(interp, message);
    return TCL_ERROR;
}

/*
 * The size of a regular file, which bounds its lines; 0 for other files,
 * whose sizes say nothing of what they give.
 */

static Tcl_WideInt
RegularSize(
    const Tcl_StatBuf *statPtr)
{
    return S_ISREG(statPtr->st_mode) ? Tcl_WideInt(statPtr->st_size) : 0;
}

/*
 *----------------------------------------------------------------------
 *
 * DiffFilesObjCmd --
 *
 *	SeqDelta::diffFiles ?opts? file1 file2
 *
 *	Compares two files line by line. The last two words are always the
 *	files, even when they begin with a hyphen.
 *
 * Results:
 *	TCL_OK with the chunk list as the interpreter result, chunks
 *	numbering the lines of the files from 1; TCL_ERROR with a message.
 *
 * Side effects:
 *	Each file is opened and read twice, or once when either range holds
 *	no line. Whatever the outcome, every vector is freed, every object
 *	released and every channel closed before the command returns.
 *
 *----------------------------------------------------------------------
 */

int
DiffFilesObjCmd(
    ClientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "?opts? file1 file2");
	return TCL_ERROR;
    }
    CallOptions opts;
    if (ParseOptions(interp, objc, objv, diffFilesOptions, &opts)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    NormaliseOpts(&opts.engine);

    Tcl_Obj *file1 = objv[objc - 2];
    Tcl_Obj *file2 = objv[objc - 1];
    Tcl_StatBuf stat1, stat2;
    if (Tcl_FSStat(file1, &stat1) != 0 || Tcl_FSStat(file2, &stat2) != 0) {
	Tcl_SetResult(interp, (char *) "bad file", TCL_STATIC);
	return TCL_ERROR;
    }
    if (CheckReadableTwice(interp, file1, &stat1) != TCL_OK
	    || CheckReadableTwice(interp, file2, &stat2) != TCL_OK) {
	return TCL_ERROR;
    }

    const ObjRef what(Tcl_ObjPrintf("\"%s\" and \"%s\"",
	    Tcl_GetString(file1), Tcl_GetString(file2)));
    const InterpHost host(interp);
    StopCheck stop(&host);
    const FileCompare files = {interp, &opts, file1, file2,
	RegularSize(&stat1), RegularSize(&stat2), Tcl_GetString(what),
	&stop};

    Block<PEntry> P;
    Block<Uint> J;
    Uint m = 0, n = 0;
    bool gets1 = false, gets2 = false;
    {
	SecondClasses classes;
	if (HashFiles(&files, &classes, &P, &m, &n, &gets1, &gets2)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (m == 0 || n == 0) {
	    SetOneSidedResult(interp, &opts.engine, m, n);
	    return TCL_OK;
	}
	const SdStatus status = LcsCore(m, n, P.get(), classes.E.get(),
		&opts.engine, &host, &J);
	if (status != SD_OK) {
	    return EngineError(interp, status, files.what);
	}
    }
    P.reset();

    if (VerifyMatches(&files, gets1, gets2, m, n, J.get()) != TCL_OK) {
	return TCL_ERROR;
    }
    return BuildResultFromJ(interp, &opts.engine, m, n, J.get(), files.what);
}
