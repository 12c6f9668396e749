/*
 * difffiles.cpp --
 *
 *	The command SeqDelta::diffFiles: two files compared line by line.
 *
 *	The text of the lines is never kept. A first pass reads the second
 *	file and then the first, keeping only the two hashes of every line of
 *	their ranges; once the engine has matched the hashes, a second pass
 *	reads both files again in step and compares the text of every matched
 *	pair. Memory thus grows with the number of lines, not with the size of
 *	the files, at the price of reading each file twice.
 */

#include "seqdeltaInt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <utility>

enum {
    /*
     * The vectors are sized from the file sizes at one line per this many
     * bytes, which is about the mean line length of source code and prose,
     * so that ordinary files need no reallocation.
     */
    BYTES_PER_LINE = 40,
    MIN_V_CAPACITY = 5000,	/* Entries of the first V vector at least. */
    MIN_P_CAPACITY = 10000,	/* Entries of the first P vector at least. */
    LINE_BUFFER = 1000		/* Bytes a line object is pre-sized to, so
				 * that most lines are read without growing
				 * its buffer. */
};

/*
 * A file being read line by line in one pass.
 */

struct LineReader {
    Tcl_Interp *interp;		/* Receives the message of a read error. */
    Tcl_Channel chan;		/* The open file. */
    Tcl_Obj *path;		/* The file as the caller named it. */
    Tcl_Obj *line;		/* Receives each line read; unshared. */
};

/*
 *----------------------------------------------------------------------
 *
 * ReadLine --
 *
 *	Reads the next line of the reader's file into its line object,
 *	replacing what the object held.
 *
 * Results:
 *	TCL_OK, with *gotLinePtr 1 when a line was read and 0 at the end of
 *	the file. TCL_ERROR when the read failed, with the message and error
 *	code that Tcl's gets gives for it, the file named as the caller
 *	named it.
 *
 *----------------------------------------------------------------------
 */

static int
ReadLine(
    LineReader *reader,
    int *gotLinePtr)
{
    Tcl_SetObjLength(reader->line, 0);
    Tcl_SetErrno(0);
    if (Tcl_GetsObj(reader->chan, reader->line) >= 0) {
	*gotLinePtr = 1;
	return TCL_OK;
    }
    *gotLinePtr = 0;
    if (Tcl_Eof(reader->chan)) {
	return TCL_OK;
    }

    /*
     * Taking a failed read for the end of the file would report the
     * difference of a truncated file as a success. Tcl_PosixError reads
     * the errno of the read, so it comes before anything else is called.
     * Tcl's gets can also fail, for ever, without a system error, on
     * bytes that the channel's encoding cannot convert (with UTF-8: a line
     * of a lone trail byte, then another trail byte after its line end);
     * errno is then still 0, and the message says what the failure was
     * rather than "unknown error".
     */

    if (Tcl_GetErrno() == 0) {
	Tcl_SetErrno(EILSEQ);
    }
    const char *reason = Tcl_PosixError(reader->interp);
    Tcl_Obj *message = Tcl_NewStringObj("error reading \"", -1);
    Tcl_AppendStringsToObj(message, Tcl_GetString(reader->path), "\": ",
	    reason, (char *) nullptr);
    Tcl_SetObjResult(reader->interp, message);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * SkipLines --
 *
 *	Reads and drops up to count lines of the reader's file, stopping
 *	early at its end.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR from ReadLine.
 *
 *----------------------------------------------------------------------
 */

static int
SkipLines(
    LineReader *reader,
    std::int64_t count)
{
    for (std::int64_t skipped = 0; skipped < count; skipped++) {
	int gotLine;

	if (ReadLine(reader, &gotLine) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (!gotLine) {
	    break;
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * FirstCapacity --
 *
 *	The number of entries a line vector starts with for a file of the
 *	given size: one per BYTES_PER_LINE bytes, and at least minimum.
 *
 *----------------------------------------------------------------------
 */

static std::size_t
FirstCapacity(
    Tcl_WideInt size,
    Uint minimum)
{
    const Uint estimate = (Uint) ((std::uint64_t) size / BYTES_PER_LINE);

    return estimate < minimum ? minimum : estimate;
}

/*
 *----------------------------------------------------------------------
 *
 * HashRange --
 *
 *	Reads the lines of one file's range, from line rangeFrom to line
 *	rangeTo (0: to the end of the file), and hands each line to
 *	store(k, line), k counting the lines taken from 1. A range whose end
 *	lies before its start takes the one line at its start; one that
 *	starts after the end of the file takes nothing.
 *
 * Results:
 *	TCL_OK with the number of lines taken in *countPtr, or TCL_ERROR
 *	from ReadLine.
 *
 * Side effects:
 *	The vector, which holds capacity entries, grows by half whenever it
 *	is full, so that it always has room for entry k + 1 before that
 *	entry is stored.
 *
 *----------------------------------------------------------------------
 */

template <typename Entry, typename Store>
static int
HashRange(
    LineReader *reader,
    int rangeFrom,
    int rangeTo,
    SdBlock<Entry> *vector,
    std::size_t capacity,
    Uint *countPtr,
    Store store)
{
    if (SkipLines(reader, (std::int64_t) rangeFrom - 1) != TCL_OK) {
	return TCL_ERROR;
    }

    std::int64_t lineNo = rangeFrom;
    for (Uint k = 1; ; k++, lineNo++) {
	int gotLine;

	if (ReadLine(reader, &gotLine) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (!gotLine) {
	    *countPtr = k - 1;
	    return TCL_OK;
	}
	store(k, reader->line);
	if (rangeTo != 0 && lineNo >= rangeTo) {
	    *countPtr = k;
	    return TCL_OK;
	}
	if (k + 1 >= capacity) {
	    capacity = capacity * 3 / 2;
	    vector->resize(capacity);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * HashFiles --
 *
 *	The first pass: hashes the lines of the range of file2 into the V
 *	vector, sorts it and builds the E vector from it, then hashes the
 *	lines of the range of file1 into the P vector and looks up the class
 *	of each.
 *
 * Results:
 *	TCL_OK with the E and P vectors in *EPtr and *PPtr and the numbers of
 *	lines taken from file1 and file2 in *mPtr and *nPtr. TCL_ERROR with
 *	the message of the channel layer when a file cannot be opened or
 *	read; nothing is then left allocated or open.
 *
 *----------------------------------------------------------------------
 */

static int
HashFiles(
    Tcl_Interp *interp,
    const DiffOpts *opts,
    Tcl_Obj *file1,
    Tcl_WideInt size1,
    Tcl_Obj *file2,
    Tcl_WideInt size2,
    SdBlock<EEntry> *EPtr,
    SdBlock<PEntry> *PPtr,
    Uint *mPtr,
    Uint *nPtr)
{
    /*
     * One line object serves every read of the pass; it is emptied before
     * each read, so its buffer, once grown, is reused.
     */

    ObjRef line(Tcl_NewObj());
    Tcl_SetObjLength(line, LINE_BUFFER);
    Tcl_SetObjLength(line, 0);

    /*
     * The second file comes first: its V vector must be sorted before any
     * line of the first file can be looked up.
     */

    std::size_t capacity = FirstCapacity(size2, MIN_V_CAPACITY);
    SdBlock<VEntry> V(capacity);
    Uint n = 0;
    {
	ChannelOwner chan(Tcl_FSOpenFileChannel(interp, file2, "r", 0));
	if (!chan) {
	    return TCL_ERROR;
	}
	LineReader reader = {interp, chan.get(), file2, line};
	int code = HashRange(&reader, opts->rangeFrom2, opts->rangeTo2, &V,
		capacity, &n, [&](Uint k, Tcl_Obj *text) {
		    V[k].serial = k;
		    Hash(text, opts, 0, &V[k].hash, &V[k].realhash);
		});
	if (code != TCL_OK) {
	    return TCL_ERROR;
	}
	chan.close(interp);
    }
    std::qsort(V.get() + 1, n, sizeof(VEntry), CompareV);
    SdBlock<EEntry> E(BuildEVector(V.get(), n));

    capacity = FirstCapacity(size1, MIN_P_CAPACITY);
    SdBlock<PEntry> P(capacity);
    Uint m = 0;
    {
	ChannelOwner chan(Tcl_FSOpenFileChannel(interp, file1, "r", 0));
	if (!chan) {
	    return TCL_ERROR;
	}
	LineReader reader = {interp, chan.get(), file1, line};
	int code = HashRange(&reader, opts->rangeFrom1, opts->rangeTo1, &P,
		capacity, &m, [&](Uint k, Tcl_Obj *text) {
		    PEntry &entry = P[k];
		    Hash(text, opts, 1, &entry.hash, &entry.realhash);
		    entry.eclass = (n == 0) ? 0
			    : FindEClass(V.get(), n, E.get(), entry.hash);
		});
	if (code != TCL_OK) {
	    return TCL_ERROR;
	}
	chan.close(interp);
    }

    *EPtr = std::move(E);
    *PPtr = std::move(P);
    *mPtr = m;
    *nPtr = n;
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
 *	cannot be opened again or read; nothing is then left open.
 *
 * Side effects:
 *	Entries of the J vector may become 0.
 *
 *----------------------------------------------------------------------
 */

static int
VerifyMatches(
    Tcl_Interp *interp,
    const DiffOpts *opts,
    Tcl_Obj *file1,
    Tcl_Obj *file2,
    Uint m,
    Uint n,
    Uint *J)
{
    ObjRef line1(Tcl_NewObj());
    ObjRef line2(Tcl_NewObj());
    Tcl_SetObjLength(line1, LINE_BUFFER);
    Tcl_SetObjLength(line2, LINE_BUFFER);

    ChannelOwner chan1(Tcl_FSOpenFileChannel(interp, file1, "r", 0));
    if (!chan1) {
	return TCL_ERROR;
    }
    ChannelOwner chan2(Tcl_FSOpenFileChannel(interp, file2, "r", 0));
    if (!chan2) {
	return TCL_ERROR;
    }
    LineReader reader1 = {interp, chan1.get(), file1, line1};
    LineReader reader2 = {interp, chan2.get(), file2, line2};

    if (SkipLines(&reader1, (std::int64_t) opts->rangeFrom1 - 1) != TCL_OK
	    || SkipLines(&reader2, (std::int64_t) opts->rangeFrom2 - 1)
	    != TCL_OK) {
	return TCL_ERROR;
    }

    /*
     * Both files were read to the end of their ranges in the first pass.
     * Should one have changed since, a line found missing reads as empty;
     * the comparison is then of whatever the files now hold.
     */

    int gotLine;
    Uint k2 = 0;
    for (Uint k1 = 1; k1 <= m; k1++) {
	if (ReadLine(&reader1, &gotLine) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (J[k1] == 0) {
	    continue;
	}
	while (k2 < J[k1]) {
	    if (ReadLine(&reader2, &gotLine) != TCL_OK) {
		return TCL_ERROR;
	    }
	    k2++;
	}
	if (CompareObjects(line1, line2, opts) != 0) {
	    J[k1] = 0;
	}
    }
    for (; k2 < n; k2++) {
	if (ReadLine(&reader2, &gotLine) != TCL_OK) {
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
    static const DiffOptionSpec options[] = {
	{"-b", DIFFOPT_B},
	{"-w", DIFFOPT_W},
	{"-i", DIFFOPT_I},
	{"-nocase", DIFFOPT_I},
	{"-align", DIFFOPT_ALIGN},
	{"-range", DIFFOPT_RANGE},
	{"-noempty", DIFFOPT_NOEMPTY},
	{"-nodigit", DIFFOPT_NODIGIT},
	{"-regsub", DIFFOPT_REGSUB},
	{"-regsubleft", DIFFOPT_REGSUBLEFT},
	{"-regsubright", DIFFOPT_REGSUBRIGHT},
	{nullptr, DIFFOPT_B}
    };

    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "?opts? file1 file2");
	return TCL_ERROR;
    }
    DiffOptsScope opts;
    if (ParseDiffOpts(interp, objc, objv, options, opts.get()) != TCL_OK) {
	return TCL_ERROR;
    }
    NormaliseOpts(opts.get());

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

    SdBlock<EEntry> E;
    SdBlock<PEntry> P;
    Uint m = 0, n = 0;
    if (HashFiles(interp, opts.get(), file1, stat1.st_size, file2,
	    stat2.st_size, &E, &P, &m, &n) != TCL_OK) {
	return TCL_ERROR;
    }

    if (m == 0 || n == 0) {
	Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
	if (m != 0 || n != 0) {
	    AppendChunk(interp, result, opts.get(), 1, (int) m, 1, (int) n);
	}
	Tcl_SetObjResult(interp, result);
	return TCL_OK;
    }

    SdBlock<Uint> J(LcsCore(interp, m, n, P.get(), E.get(), opts.get()));
    E.reset();
    P.reset();

    if (VerifyMatches(interp, opts.get(), file1, file2, m, n, J.get())
	    != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *result = BuildResultFromJ(interp, opts.get(), m, n, J.get());
    J.reset();
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}
