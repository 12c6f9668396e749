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

#include <cstdint>
#include <cstring>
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
    FIRST_BLOCK_CHARS = 4096,	/* Characters a reader takes from its
				 * channel first, doubled for each later
				 * block up to MAX_BLOCK_CHARS. A short
				 * range thus reads little more of a file
				 * than Tcl's own buffering of gets would,
				 * so a read error well beyond it is not
				 * met, while a whole file is read in
				 * blocks large enough that the channel
				 * layer's cost per call is spread over
				 * many lines. */
    MAX_BLOCK_CHARS = 65536,
    MIN_CARRY = 1000		/* Bytes first taken for a line that spans
				 * two blocks. */
};

/*
 *----------------------------------------------------------------------
 *
 * LineReader --
 *
 *	A file being read line by line in one pass.
 *
 *	The channel keeps Tcl's default settings, and lines come out exactly
 *	as Tcl_GetsObj would give them, but the reader takes a block of
 *	characters at a time with Tcl_ReadChars and cuts it at its newlines
 *	itself: Tcl_GetsObj costs about as much per line as the copying and
 *	conversion of a whole block. The channel applies its encoding and
 *	end-of-line translation to the block as it would to a line, so that
 *	after it every end of line of the file, whatever its form, is one
 *	newline byte, and no newline byte can be part of a longer character.
 *	A line is handed out as a view of its bytes, which stays valid until
 *	the next read from the same reader; a line that spans two blocks is
 *	put together in the carry buffer.
 *
 *----------------------------------------------------------------------
 */

struct LineReader {
    LineReader(Tcl_Interp *interp, Tcl_Channel chan, Tcl_Obj *path);
    ~LineReader() {
	if (encoding != nullptr) {
	    Tcl_FreeEncoding(encoding);
	}
    }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    Tcl_Interp *interp;		/* Receives the message of a read error. */
    Tcl_Channel chan;		/* The open file. */
    Tcl_Obj *path;		/* The file as the caller named it. */
    const char *next = nullptr;	/* The bytes of the block not yet cut into */
    const char *end = nullptr;	/* lines. */
    bool atEnd = false;		/* The channel has nothing more to give. */
    int blockSize = FIRST_BLOCK_CHARS;	/* Characters, or bytes when raw,
				 * of the next block. */
    SdBlock<char> carry;	/* A line put together from two blocks or
				 * more. */
    std::size_t carryLength = 0;
    std::size_t carryCapacity = 0;
    const char *text = nullptr;	/* The line read last, without its end of */
    Tcl_Size length = 0;	/* line. */
    ObjRef line;		/* The line as an object, for the rewrite
				 * lists; made on first use. */

    /*
     * Reading through the channel's encoding and translation.
     */

    ObjRef block;		/* The characters of the last block read;
				 * unshared. */

    /*
     * Reading raw bytes and converting them here; see ReadRawBlock.
     */

    Tcl_Encoding encoding = nullptr;	/* UTF-8 when reading raw, else
				 * null. */
    SdBlock<char> raw;		/* The bytes of the last block. */
    std::size_t rawCapacity = 0;
    SdBlock<char> converted;	/* Their conversion, when needed. */
    std::size_t convertedCapacity = 0;
    char pending[8];		/* The start of a character that the last */
    int pendingLength = 0;	/* block cut off. */
    Tcl_EncodingState encodingState = nullptr;	/* Carried from block to
				 * block; without it Tcl would take each block
				 * as a whole text and cut characters at its
				 * end. */
    int encodingFlags = TCL_ENCODING_START;
    bool skipNewline = false;	/* The last block ended with a carriage
				 * return, so a newline that starts the next
				 * one is part of the same end of line. */
};

/*
 * Whether an option of a channel has the given value.
 */

static bool
ChannelOptionIs(
    Tcl_Channel chan,
    const char *option,
    const char *value1,
    const char *value2)
{
    Tcl_DString value;

    Tcl_DStringInit(&value);
    const bool is = Tcl_GetChannelOption(nullptr, chan, option, &value)
	    == TCL_OK && (std::strcmp(Tcl_DStringValue(&value), value1) == 0
	    || std::strcmp(Tcl_DStringValue(&value), value2) == 0);
    Tcl_DStringFree(&value);
    return is;
}

/*
 * A reader reads raw bytes and converts them itself when the channel has
 * the settings a file channel has by default on a system whose encoding is
 * UTF-8: no end-of-file character, automatic end-of-line translation and
 * the UTF-8 encoding. Otherwise the channel converts.
 */

LineReader::LineReader(
    Tcl_Interp *interp,
    Tcl_Channel chan,
    Tcl_Obj *path)
    : interp(interp), chan(chan), path(path)
{
    if (ChannelOptionIs(chan, "-encoding", "utf-8", "utf-8")
	    && ChannelOptionIs(chan, "-translation", "auto", "auto")
	    && ChannelOptionIs(chan, "-eofchar", "", "{}")) {
	encoding = Tcl_GetEncoding(nullptr, "utf-8");
    }
    if (encoding == nullptr) {
	block.reset(Tcl_NewObj());
    }
}

/*
 * Appends bytes to the line being put together in the reader's carry
 * buffer, which grows by doubling. The line is kept NUL-terminated, as
 * the bytes of a Tcl object are, so that a character decoder that looks
 * beyond a malformed last byte finds the same there as in a block, where
 * a line is followed by its newline or by the block's terminating NUL.
 */

static void
AppendToCarry(
    LineReader *reader,
    const char *bytes,
    std::size_t count)
{
    const std::size_t needed = reader->carryLength + count;

    if (needed + 1 > reader->carryCapacity) {
	std::size_t capacity = reader->carryCapacity < MIN_CARRY
		? (std::size_t) MIN_CARRY : reader->carryCapacity;
	while (capacity < needed + 1) {
	    capacity *= 2;
	}
	reader->carry.resize(capacity);
	reader->carryCapacity = capacity;
    }
    std::memcpy(reader->carry.get() + reader->carryLength, bytes, count);
    reader->carryLength = needed;
    reader->carry[needed] = '\0';
}

/*
 * The message of a failed read, as Tcl's gets gives it, the file named as
 * the caller named it. Tcl_PosixError reads the errno of the read, so this
 * comes before anything else is called.
 */

static int
ReadError(
    LineReader *reader)
{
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
 * ReadCharBlock --
 *
 *	Reads the next block of characters through the channel, which
 *	applies its encoding and end-of-line translation, and makes it the
 *	reader's bytes to cut; sets atEnd at the end of the file.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR from ReadError.
 *
 *----------------------------------------------------------------------
 */

static int
ReadCharBlock(
    LineReader *reader)
{
    const int count = Tcl_ReadChars(reader->chan, reader->block,
	    reader->blockSize, 0);

    if (reader->blockSize < MAX_BLOCK_CHARS) {
	reader->blockSize *= 2;
    }
    if (count < 0 && !Tcl_Eof(reader->chan)) {
	return ReadError(reader);
    }
    if (count <= 0) {
	reader->atEnd = true;
	return TCL_OK;
    }
    int bytes;
    reader->next = Tcl_GetStringFromObj(reader->block, &bytes);
    reader->end = reader->next + bytes;
    return TCL_OK;
}

/*
 * Whether bytes need converting from UTF-8 to Tcl's form of it, which
 * differs only at a NUL byte (two bytes in Tcl's form) and at bytes of
 * 0x80 and above (malformed sequences are replaced); ASCII is taken as
 * it is. Eight bytes are tested at a time.
 */

static bool
NeedsConversion(
    const char *bytes,
    std::size_t length)
{
    const std::uint64_t ones = UINT64_C(0x0101010101010101);
    const std::uint64_t highs = UINT64_C(0x8080808080808080);
    std::size_t i = 0;

    for (; i + 8 <= length; i += 8) {
	std::uint64_t word;
	std::memcpy(&word, bytes + i, sizeof(word));
	if (((word | ((word - ones) & ~word)) & highs) != 0) {
	    return true;
	}
    }
    for (; i < length; i++) {
	const unsigned char c = (unsigned char) bytes[i];
	if (c == 0 || c >= 0x80) {
	    return true;
	}
    }
    return false;
}

/*
 * Grows a buffer of the reader to hold at least size bytes.
 */

static void
Reserve(
    SdBlock<char> *buffer,
    std::size_t *capacityPtr,
    std::size_t size)
{
    if (size > *capacityPtr) {
	buffer->reset(SdAllocArray<char>(size));
	*capacityPtr = size;
    }
}

/*
 * Converts length bytes of UTF-8 at src as the channel would, into the
 * reader's converted buffer; a character cut off at the end is kept in
 * pending for the next block, unless this is the last block. Returns the
 * number of bytes written.
 */

static std::size_t
ConvertBlock(
    LineReader *reader,
    const char *src,
    std::size_t length,
    bool last)
{
    /*
     * A malformed byte becomes a character of at most three bytes, and
     * Tcl wants room for a whole character and a NUL beyond what it
     * writes.
     */

    Reserve(&reader->converted, &reader->convertedCapacity,
	    3 * length + 16);
    const int flags = reader->encodingFlags | (last ? TCL_ENCODING_END : 0);
    int srcRead = 0, dstWrote = 0;

    Tcl_ExternalToUtf(nullptr, reader->encoding, src, (int) length, flags,
	    &reader->encodingState, reader->converted.get(),
	    (int) reader->convertedCapacity,
	    &srcRead, &dstWrote, nullptr);
    reader->encodingFlags = 0;
    reader->pendingLength = (int) length - srcRead;
    if (reader->pendingLength > (int) sizeof(reader->pending)) {
	/* Never: a cut character is shorter than that. */
	Tcl_Panic("SeqDelta: %d bytes left unconverted",
		reader->pendingLength);
    }
    std::memcpy(reader->pending, src + srcRead,
	    (std::size_t) reader->pendingLength);
    return (std::size_t) dstWrote;
}

/*
 * Translates the ends of line of a block in place as the channel's
 * automatic translation does: a carriage return followed by a newline, a
 * lone carriage return and a newline each become one newline, also when
 * the carriage return ends one block and the newline starts the next.
 * Returns the new length.
 */

static std::size_t
TranslateLineEnds(
    LineReader *reader,
    char *bytes,
    std::size_t length)
{
    std::size_t from = 0;

    if (reader->skipNewline && length > 0) {
	reader->skipNewline = false;
	if (bytes[0] == '\n') {
	    from = 1;
	}
    }
    char *cr = static_cast<char *>(std::memchr(bytes + from, '\r',
	    length - from));
    if (cr == nullptr) {
	if (from > 0) {
	    std::memmove(bytes, bytes + from, length - from);
	}
	return length - from;
    }

    std::size_t to = 0;
    for (std::size_t i = from; i < length; i++) {
	const char c = bytes[i];
	if (c != '\r') {
	    bytes[to++] = c;
	    continue;
	}
	bytes[to++] = '\n';
	if (i + 1 == length) {
	    reader->skipNewline = true;
	} else if (bytes[i + 1] == '\n') {
	    i++;
	}
    }
    return to;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadRawBlock --
 *
 *	Reads the next block of bytes from the channel without its encoding
 *	and translation, converts it from UTF-8 and translates its ends of
 *	line as the channel would, and makes the result the reader's bytes
 *	to cut; sets atEnd at the end of the file.
 *
 *	The channel's conversion costs more than the rest of reading a line;
 *	a block of ASCII text, nearly every block of source code, needs no
 *	conversion at all, and other blocks are converted by Tcl's own
 *	converter, so the text is what the channel would give. Only a
 *	character cut off at the end of a block waits for the next one, as
 *	the channel makes it wait.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR from ReadError.
 *
 *----------------------------------------------------------------------
 */

static int
ReadRawBlock(
    LineReader *reader)
{
    for (;;) {
	const std::size_t want = (std::size_t) reader->blockSize;
	const std::size_t start = (std::size_t) reader->pendingLength;

	Reserve(&reader->raw, &reader->rawCapacity, start + want + 1);
	std::memcpy(reader->raw.get(), reader->pending, start);
	const int got = Tcl_ReadRaw(reader->chan, reader->raw.get() + start,
		(int) want);
	if (reader->blockSize < MAX_BLOCK_CHARS) {
	    reader->blockSize *= 2;
	}
	if (got < 0) {
	    return ReadError(reader);
	}

	const bool last = (got == 0);
	const std::size_t length = start + (std::size_t) got;
	char *bytes = reader->raw.get();
	std::size_t count = length;

	reader->pendingLength = 0;
	if (NeedsConversion(bytes, length)) {
	    count = ConvertBlock(reader, bytes, length, last);
	    bytes = reader->converted.get();
	}
	count = TranslateLineEnds(reader, bytes, count);
	bytes[count] = '\0';

	if (count > 0) {
	    reader->next = bytes;
	    reader->end = bytes + count;
	    return TCL_OK;
	}
	if (last) {
	    reader->atEnd = true;
	    return TCL_OK;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ReadLine --
 *
 *	Reads the next line of the reader's file into reader->text and
 *	reader->length, in place of the line read before.
 *
 * Results:
 *	TCL_OK, with *gotLinePtr 1 when a line was read and 0 at the end of
 *	the file. TCL_ERROR when the read failed, with the message and error
 *	code that Tcl's gets gives for it.
 *
 *----------------------------------------------------------------------
 */

static int
ReadLine(
    LineReader *reader,
    int *gotLinePtr)
{
    reader->carryLength = 0;
    for (;;) {
	if (reader->next < reader->end) {
	    const std::size_t left = (std::size_t) (reader->end - reader->next);
	    const char *newline = static_cast<const char *>(
		    std::memchr(reader->next, '\n', left));

	    if (newline != nullptr) {
		const std::size_t count =
			(std::size_t) (newline - reader->next);
		if (reader->carryLength == 0) {
		    reader->text = reader->next;
		    reader->length = (Tcl_Size) count;
		} else {
		    AppendToCarry(reader, reader->next, count);
		    reader->text = reader->carry.get();
		    reader->length = (Tcl_Size) reader->carryLength;
		}
		reader->next = newline + 1;
		*gotLinePtr = 1;
		return TCL_OK;
	    }
	    AppendToCarry(reader, reader->next, left);
	    reader->next = reader->end;
	}

	if (reader->atEnd) {
	    /*
	     * A last line without a newline is a line.
	     */

	    *gotLinePtr = (reader->carryLength > 0);
	    reader->text = (reader->carryLength > 0) ? reader->carry.get() : "";
	    reader->length = (Tcl_Size) reader->carryLength;
	    return TCL_OK;
	}

	/*
	 * Taking a failed read for the end of the file would report the
	 * difference of a truncated file as a success.
	 */

	const int code = (reader->encoding != nullptr)
		? ReadRawBlock(reader) : ReadCharBlock(reader);
	if (code != TCL_OK) {
	    return code;
	}
    }
}

/*
 * The line read last as an object, for the rewrite lists, which work on
 * objects. The reader keeps one object for all its lines.
 */

static Tcl_Obj *
LineObject(
    LineReader *reader)
{
    if (reader->line.get() == nullptr) {
	reader->line.reset(Tcl_NewObj());
    }
    Tcl_SetStringObj(reader->line, reader->text, reader->length);
    return reader->line;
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
 * Hashes the line read last: as text when the side has no rewrite list,
 * which spares making an object of it, else through the rewrite list.
 */

static void
HashLine(
    LineReader *reader,
    const DiffOpts *opts,
    int side,
    Uint *hashPtr,
    Uint *realhashPtr)
{
    if ((side ? opts->regsubLeft : opts->regsubRight) == nullptr) {
	HashText(reader->text, reader->length, opts, hashPtr, realhashPtr);
    } else {
	Hash(LineObject(reader), opts, side, hashPtr, realhashPtr);
    }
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
 *	store(k, reader), k counting the lines taken from 1. A range whose end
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
	store(k, reader);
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
	LineReader reader(interp, chan.get(), file2);
	int code = HashRange(&reader, opts->rangeFrom2, opts->rangeTo2, &V,
		capacity, &n, [&](Uint k, LineReader *lines) {
		    V[k].serial = k;
		    HashLine(lines, opts, 0, &V[k].hash, &V[k].realhash);
		});
	if (code != TCL_OK) {
	    return TCL_ERROR;
	}
	chan.close(interp);
    }
    SortVVector(V.get(), n);
    SdBlock<EEntry> E(BuildEVector(V.get(), n));

    /*
     * The classes are looked up through their own table, so the V vector
     * is done with before the first file is read.
     */

    V.reset();
    ClassIndex classes;
    BuildClassIndex(&classes, E.get(), n);

    capacity = FirstCapacity(size1, MIN_P_CAPACITY);
    SdBlock<PEntry> P(capacity);
    Uint m = 0;
    {
	ChannelOwner chan(Tcl_FSOpenFileChannel(interp, file1, "r", 0));
	if (!chan) {
	    return TCL_ERROR;
	}
	LineReader reader(interp, chan.get(), file1);
	int code = HashRange(&reader, opts->rangeFrom1, opts->rangeTo1, &P,
		capacity, &m, [&](Uint k, LineReader *lines) {
		    PEntry &entry = P[k];
		    HashLine(lines, opts, 1, &entry.hash, &entry.realhash);
		    entry.eclass = (n == 0) ? 0
			    : LookupClass(&classes, E.get(), entry.hash);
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
    ChannelOwner chan1(Tcl_FSOpenFileChannel(interp, file1, "r", 0));
    if (!chan1) {
	return TCL_ERROR;
    }
    ChannelOwner chan2(Tcl_FSOpenFileChannel(interp, file2, "r", 0));
    if (!chan2) {
	return TCL_ERROR;
    }
    LineReader reader1(interp, chan1.get(), file1);
    LineReader reader2(interp, chan2.get(), file2);
    const bool rewrites = opts->regsubLeft != nullptr
	    || opts->regsubRight != nullptr;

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
	const int differ = rewrites
		? CompareObjects(LineObject(&reader1), LineObject(&reader2),
			opts)
		: CompareText(reader1.text, reader1.length, reader2.text,
			reader2.length, opts);
	if (differ != 0) {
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
