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
    FIRST_BLOCK = 4096,		/* Bytes a reader takes from its channel
				 * first, doubled for each later block up
				 * to MAX_BLOCK. A short range thus reads
				 * little more of a file than Tcl's own
				 * buffering of gets would, so a read error
				 * well beyond it is not met, while a whole
				 * file is read in blocks large enough that
				 * the cost of a read is spread over many
				 * lines. */
    MAX_BLOCK = 65536,
    MIN_CARRY = 1000,		/* Bytes first taken for a line that spans
				 * two blocks. */
    LINE_BUFFER = 1000,		/* Bytes the line object of Tcl_GetsObj is
				 * pre-sized to, so that most lines are
				 * read without growing its buffer. */
    PLAIN_LINES_BACK = 16	/* Plain lines in a row after which a
				 * reader that went on with Tcl_GetsObj
				 * reads raw blocks again: few enough to
				 * come back soon after a stray byte, enough
				 * not to go back and forth in text full of
				 * them. */
};

/*
 *----------------------------------------------------------------------
 *
 * LineReader --
 *
 *	A file being read line by line in one pass, its lines exactly as
 *	Tcl_GetsObj gives them through a channel with its default settings.
 *
 *	Tcl_GetsObj costs about as much per line as the rest of the work on
 *	it, and the channel's UTF-8 conversion of every byte as much again.
 *	So where the channel has the default settings under UTF-8 and can
 *	seek, the reader takes raw blocks of bytes and cuts them into lines
 *	itself, translating the ends of line as the channel's automatic
 *	translation does. That is only done for text that Tcl keeps as it
 *	is: ASCII without NUL and well-formed UTF-8 of characters up to
 *	U+FFFF other than surrogates. After the translation every end of line
 *	is one newline byte, and no newline byte is part of a longer
 *	character. A line is handed out as a view of its bytes, valid until
 *	the next read from the same reader; a line that spans two blocks is
 *	put together in the carry buffer.
 *
 *	Anything else Tcl 8.6 converts, and not in the same way wherever the
 *	channel's buffers happen to end (a four-byte sequence cut by the end
 *	of a 4096-byte buffer becomes four characters instead of one, for
 *	instance), so no conversion of the reader's own could match it. A
 *	raw block holding any of it hands the reader over to Tcl_GetsObj
 *	from the line in progress, with the channel's buffers placed as a
 *	read from the start would place them (SwitchToGets), and plain lines
 *	after it hand it back to raw blocks (SwitchToRaw). Under other
 *	settings, or when the channel cannot seek, the reader reads with
 *	Tcl_GetsObj from the start.
 *
 *----------------------------------------------------------------------
 */

struct LineReader {
    LineReader(Tcl_Interp *interp, Tcl_Channel chan, Tcl_Obj *path,
	    Tcl_Obj *lineObj, bool useGets);
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    Tcl_Interp *interp;		/* Receives the message of a read error. */
    Tcl_Channel chan;		/* The open file. */
    Tcl_Obj *path;		/* The file as the caller named it. */
    const char *text = nullptr;	/* The line read last, without its end of */
    Tcl_Size length = 0;	/* line. */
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
    int blockSize = FIRST_BLOCK;	/* Bytes of the next block. */
    SdBlock<char> carry;	/* A line put together from two blocks or
				 * more. */
    std::size_t carryLength = 0;
    std::size_t carryCapacity = 0;
    SdBlock<char> block;	/* The bytes of the last block. */
    std::size_t blockCapacity = 0;
    char pending[4];		/* The start of a character that the last */
    int pendingLength = 0;	/* block cut off. */
    bool skipNewline = false;	/* The last block ended with a carriage
				 * return, so a newline that starts the next
				 * one is part of the same end of line. */
    bool blockHasCr = false;	/* The block holds a carriage return, so
				 * lines end at either byte. */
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
    bool dropFirst = false;	/* The next raw block starts with the last
				 * byte of an end of line read before. */
};

/*
 * What ReadLine returns when a reader has to start again from the start
 * of its file with Tcl_GetsObj (see RestartWithGets): only when the
 * channel cannot be placed for SwitchToGets.
 */

enum { READ_AGAIN = TCL_CONTINUE };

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
 * A new line object for Tcl_GetsObj, with its buffer pre-sized; the caller
 * takes a reference.
 */

static Tcl_Obj *
NewLineObject()
{
    Tcl_Obj *line = Tcl_NewObj();
    Tcl_SetObjLength(line, LINE_BUFFER);
    Tcl_SetObjLength(line, 0);
    return line;
}

/*
 * A reader reads raw bytes and converts them itself when the channel has
 * the settings a file channel has by default on a system whose encoding is
 * UTF-8 (no end-of-file character, automatic end-of-line translation, the
 * UTF-8 encoding) and can go back to the start of the file; otherwise, or
 * when useGets is set, it reads with Tcl_GetsObj into lineObj, which the
 * readers of one pass share as one object serves every read of a pass
 * through Tcl_GetsObj.
 */

LineReader::LineReader(
    Tcl_Interp *interp,
    Tcl_Channel chan,
    Tcl_Obj *path,
    Tcl_Obj *lineObj,
    bool useGets)
    : interp(interp), chan(chan), path(path), line(lineObj)
{
    raw = !useGets && ChannelOptionIs(chan, "-encoding", "utf-8", "utf-8")
	    && ChannelOptionIs(chan, "-translation", "auto", "auto")
	    && ChannelOptionIs(chan, "-eofchar", "", "{}")
	    && Tcl_Tell(chan) == 0;
    getsFromStart = !raw;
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
    /*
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
 * Whether a raw block is text that Tcl keeps as it is: ASCII without NUL,
 * and well-formed UTF-8 of characters up to U+FFFF other than surrogates
 * (no overlong forms). *tailPtr receives the number of bytes at its end
 * that begin such a character without ending it; the next block must
 * complete them. Eight ASCII bytes are tested at a time.
 */

static bool
IsPlainText(
    const char *bytes,
    std::size_t length,
    std::size_t *tailPtr)
{
    const std::uint64_t ones = UINT64_C(0x0101010101010101);
    const std::uint64_t highs = UINT64_C(0x8080808080808080);
    const unsigned char *const b =
	    reinterpret_cast<const unsigned char *>(bytes);
    std::size_t i = 0;

    *tailPtr = 0;
    while (i < length) {
	if (i + 8 <= length) {
	    std::uint64_t word;
	    std::memcpy(&word, b + i, sizeof(word));
	    if (((word | ((word - ones) & ~word)) & highs) == 0) {
		i += 8;
		continue;
	    }
	}
	const unsigned char c = b[i];
	if (c >= 0x01 && c < 0x80) {
	    i++;
	    continue;
	}

	/*
	 * The first continuation byte is bounded so that no overlong form
	 * (after 0xE0) and no surrogate (after 0xED) passes.
	 */

	std::size_t need;
	unsigned char low = 0x80, high = 0xBF;
	if (c >= 0xC2 && c <= 0xDF) {
	    need = 1;
	} else if (c == 0xE0) {
	    need = 2;
	    low = 0xA0;
	} else if (c == 0xED) {
	    need = 2;
	    high = 0x9F;
	} else if (c >= 0xE1 && c <= 0xEF) {
	    need = 2;
	} else {
	    return false;
	}
	for (std::size_t k = 1; k <= need; k++) {
	    if (i + k >= length) {
		*tailPtr = length - i;
		return true;
	    }
	    const unsigned char d = b[i + k];
	    if (d < low || d > high) {
		return false;
	    }
	    low = 0x80;
	    high = 0xBF;
	}
	i += need + 1;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * SwitchToGets --
 *
 *	Makes a raw reader go on with Tcl_GetsObj from the line that begins
 *	at offset lineStart of the file, all lines before it having been
 *	read.
 *
 *	Tcl_GetsObj must see the file as it would had it read it from the
 *	start: the channel fills its buffers at multiples of its buffer size
 *	from where it was last positioned, and how Tcl converts text that it
 *	does not keep as it is depends on where those buffers end. So the
 *	channel goes back to the last multiple of its buffer size at or
 *	before the line, and the lines up to the line are read and dropped;
 *	everything before the line is text that Tcl keeps as it is, so
 *	nothing carries over from there. Should the channel then not stand
 *	at the start of the line, which an end of line cut by a buffer's end
 *	can cause, the reader goes back to the start of the file instead.
 *
 * Results:
 *	READ_SWITCHED when the reader reads on from the line, READ_AGAIN when
 *	it starts again from the start of the file; TCL_ERROR when the
 *	channel cannot go back.
 *
 *----------------------------------------------------------------------
 */

enum { READ_SWITCHED = TCL_BREAK };

static int RestartWithGets(LineReader *reader, bool useGets);

static int
SwitchToGets(
    LineReader *reader,
    Tcl_WideInt lineStart)
{
    const int bufferSize = Tcl_GetChannelBufferSize(reader->chan);
    const Tcl_WideInt from = lineStart - lineStart % bufferSize;

    if (Tcl_Seek(reader->chan, from, SEEK_SET) < 0) {
	return ReadError(reader);
    }
    reader->raw = false;
    reader->next = reader->end = nullptr;
    reader->carryLength = 0;
    reader->pendingLength = 0;
    reader->skipNewline = false;
    while (Tcl_Tell(reader->chan) < lineStart) {
	Tcl_SetObjLength(reader->line, 0);
	if (Tcl_GetsObj(reader->chan, reader->line) < 0) {
	    break;
	}
    }
    if (Tcl_Tell(reader->chan) == lineStart) {
	Tcl_SetObjLength(reader->line, 0);
	reader->switched = true;
	reader->plainLines = 0;
	return READ_SWITCHED;
    }
    const int code = RestartWithGets(reader, true);
    return (code == TCL_OK) ? READ_AGAIN : code;
}

/*
 * Makes a reader that SwitchToGets handed over to Tcl_GetsObj read raw
 * blocks again, from the line at which the channel now stands: plain lines
 * have come again. What the next blocks hold decides again how they are
 * read, so nothing is assumed of them. The channel goes back one byte, to
 * the last byte of the end of line before, so that a newline after a
 * carriage return there is not taken for an empty line.
 */

static int
SwitchToRaw(
    LineReader *reader)
{
    const Tcl_WideInt lineStart = Tcl_Tell(reader->chan);

    if (lineStart <= 0
	    || Tcl_Seek(reader->chan, lineStart - 1, SEEK_SET) < 0) {
	/* Not where it should be: go on as it is. */
	reader->switched = false;
	return TCL_OK;
    }
    reader->raw = true;
    reader->switched = false;
    reader->dropFirst = true;
    reader->readOffset = lineStart - 1;
    reader->next = reader->end = nullptr;
    reader->atEnd = false;
    reader->blockSize = FIRST_BLOCK;
    reader->carryLength = 0;
    reader->pendingLength = 0;
    reader->skipNewline = false;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadRawBlock --
 *
 *	Reads the next block of bytes from the channel without its encoding
 *	and translation and, when it is text that Tcl keeps as it is, makes
 *	it the reader's bytes to cut; sets atEnd at the end of the file.
 *	Only a character cut off at the end of the block waits for the next
 *	one. A block that is not such text hands the reader over to
 *	Tcl_GetsObj (SwitchToGets).
 *
 * Results:
 *	TCL_OK; TCL_ERROR from ReadError; READ_SWITCHED or READ_AGAIN from
 *	SwitchToGets.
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
	Tcl_WideInt offset = reader->readOffset;

	if (start + want + 1 > reader->blockCapacity) {
	    reader->block.reset(SdAllocArray<char>(start + want + 1));
	    reader->blockCapacity = start + want + 1;
	}
	char *bytes = reader->block.get();
	std::memcpy(bytes, reader->pending, start);
	Tcl_SetErrno(0);
	const int got = Tcl_ReadRaw(reader->chan, bytes + start, (int) want);
	if (reader->blockSize < MAX_BLOCK) {
	    reader->blockSize *= 2;
	}
	if (got < 0) {
	    return ReadError(reader);
	}

	const bool last = (got == 0);
	std::size_t count = start + (std::size_t) got;
	std::size_t tail;

	if (reader->dropFirst && count > 0) {
	    /*
	     * The last byte of the end of line before the block's first
	     * line: after a carriage return a newline would be part of it.
	     */

	    reader->dropFirst = false;
	    reader->skipNewline = (bytes[0] == '\r');
	    std::memmove(bytes, bytes + 1, count - 1);
	    count--;
	    offset++;
	    reader->readOffset = offset;
	}
	if (!IsPlainText(bytes, count, &tail) || (last && tail > 0)) {
	    /*
	     * The line in progress begins in the carry buffer, or at the
	     * start of this block, after the newline of an end of line
	     * that the last block cut.
	     */

	    Tcl_WideInt lineStart = offset;
	    if (reader->carryLength > 0) {
		lineStart = reader->carryOffset;
	    } else if (reader->skipNewline && count > 0 && bytes[0] == '\n') {
		lineStart++;
	    }
	    return SwitchToGets(reader, lineStart);
	}
	count -= tail;
	reader->pendingLength = (int) tail;
	std::memcpy(reader->pending, bytes + count, tail);
	bytes[count] = '\0';

	reader->blockOffset = offset;
	reader->readOffset = offset + (Tcl_WideInt) count;
	reader->next = bytes;
	reader->end = bytes + count;
	reader->blockHasCr = std::memchr(bytes, '\r', count) != nullptr;
	if (reader->skipNewline && count > 0) {
	    reader->skipNewline = false;
	    if (bytes[0] == '\n') {
		reader->next++;
	    }
	}
	if (reader->next < reader->end) {
	    return TCL_OK;
	}
	if (last) {
	    reader->atEnd = true;
	    return TCL_OK;
	}
    }
}

/*
 * The first end of line in length bytes: a newline, or in a block that
 * holds carriage returns, either byte.
 */

static inline const char *
FindLineEnd(
    const char *bytes,
    std::size_t length,
    bool hasCr)
{
    const char *newline = static_cast<const char *>(
	    std::memchr(bytes, '\n', length));
    if (!hasCr) {
	return newline;
    }
    const std::size_t upTo = (newline != nullptr)
	    ? (std::size_t) (newline - bytes) : length;
    const char *cr = static_cast<const char *>(std::memchr(bytes, '\r', upTo));
    return (cr != nullptr) ? cr : newline;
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
 *	code that Tcl's gets gives for it. READ_AGAIN when a raw reader has
 *	met what only Tcl_GetsObj reads right; see RestartWithGets.
 *
 *----------------------------------------------------------------------
 */

static int
ReadLine(
    LineReader *reader,
    int *gotLinePtr)
{
    if (!reader->raw) {
	if (reader->switched && reader->plainLines >= PLAIN_LINES_BACK) {
	    const int code = SwitchToRaw(reader);
	    if (code != TCL_OK) {
		return code;
	    }
	    return ReadLine(reader, gotLinePtr);
	}
	Tcl_SetObjLength(reader->line, 0);
	Tcl_SetErrno(0);
	if (Tcl_GetsObj(reader->chan, reader->line) >= 0) {
	    int length;
	    reader->text = Tcl_GetStringFromObj(reader->line, &length);
	    reader->length = length;
	    if (reader->switched) {
		std::size_t tail;
		const bool plain = IsPlainText(reader->text,
			(std::size_t) length, &tail) && tail == 0;
		reader->plainLines = plain ? reader->plainLines + 1 : 0;
	    }
	    *gotLinePtr = 1;
	    return TCL_OK;
	}
	*gotLinePtr = 0;
	reader->text = "";
	reader->length = 0;

	/*
	 * Taking a failed read for the end of the file would report the
	 * difference of a truncated file as a success.
	 */

	return Tcl_Eof(reader->chan) ? TCL_OK : ReadError(reader);
    }

    reader->carryLength = 0;
    for (;;) {
	if (reader->next < reader->end) {
	    const std::size_t left = (std::size_t) (reader->end - reader->next);
	    const char *eol = FindLineEnd(reader->next, left,
		    reader->blockHasCr);

	    if (eol != nullptr) {
		const std::size_t count = (std::size_t) (eol - reader->next);
		if (reader->carryLength == 0) {
		    reader->text = reader->next;
		    reader->length = (Tcl_Size) count;
		} else {
		    AppendToCarry(reader, reader->next, count);
		    reader->text = reader->carry.get();
		    reader->length = (Tcl_Size) reader->carryLength;
		}

		/*
		 * The automatic translation of the channel: a carriage
		 * return and a newline after it are one end of line, also
		 * when the return ends the block.
		 */

		reader->next = eol + 1;
		if (*eol == '\r') {
		    if (reader->next == reader->end) {
			reader->skipNewline = true;
		    } else if (*reader->next == '\n') {
			reader->next++;
		    }
		}
		*gotLinePtr = 1;
		return TCL_OK;
	    }
	    if (reader->carryLength == 0) {
		reader->carryOffset = reader->blockOffset
			+ (reader->next - reader->block.get());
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

	const int code = ReadRawBlock(reader);
	if (code == READ_SWITCHED) {
	    return ReadLine(reader, gotLinePtr);
	}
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
    if (reader->raw) {
	Tcl_SetStringObj(reader->line, reader->text, reader->length);
    }
    return reader->line;
}

/*
 *----------------------------------------------------------------------
 *
 * RestartWithGets --
 *
 *	Takes a reader back to the start of its file, to read it from there
 *	with Tcl_GetsObj, or with useGets 0 in the way it read before.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message of a read error when the
 *	channel cannot go back.
 *
 *----------------------------------------------------------------------
 */

static int
RestartWithGets(
    LineReader *reader,
    bool useGets)
{
    if (Tcl_Seek(reader->chan, 0, SEEK_SET) < 0) {
	return ReadError(reader);
    }
    reader->next = reader->end = nullptr;
    reader->atEnd = false;
    reader->blockSize = FIRST_BLOCK;
    reader->carryLength = 0;
    reader->pendingLength = 0;
    reader->skipNewline = false;
    reader->readOffset = 0;
    reader->switched = false;
    reader->dropFirst = false;
    if (useGets) {
	reader->raw = false;
	reader->getsFromStart = true;
	Tcl_SetObjLength(reader->line, 0);
    }
    return TCL_OK;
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
 *	TCL_OK, or what ReadLine returns other than that.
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

	const int code = ReadLine(reader, &gotLine);
	if (code != TCL_OK) {
	    return code;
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
 * The reading of HashRange, which returns READ_AGAIN when the reader has
 * to start again with Tcl_GetsObj.
 */

template <typename Entry, typename Store>
static int
HashLines(
    LineReader *reader,
    int rangeFrom,
    int rangeTo,
    SdBlock<Entry> *vector,
    std::size_t *capacityPtr,
    Uint *countPtr,
    Store store)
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
	store(k, reader);
	if (rangeTo != 0 && lineNo >= rangeTo) {
	    *countPtr = k;
	    return TCL_OK;
	}
	if (k + 1 >= *capacityPtr) {
	    *capacityPtr = *capacityPtr * 3 / 2;
	    vector->resize(*capacityPtr);
	}
    }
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
 *	from ReadLine. A reader that has to start again with Tcl_GetsObj
 *	does so, and the lines are taken again from the first.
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
    for (;;) {
	int code = HashLines(reader, rangeFrom, rangeTo, vector, &capacity,
		countPtr, store);
	if (code != READ_AGAIN) {
	    return code;
	}
	code = RestartWithGets(reader, true);
	if (code != TCL_OK) {
	    return code;
	}
    }
}

/*
 * HashRange over a file of its own: opens it, reads it with the pass's
 * line object and closes it, telling in *getsPtr whether it was read with
 * Tcl_GetsObj from its start. TCL_ERROR leaves nothing open.
 */

template <typename Entry, typename Store>
static int
HashFileRange(
    Tcl_Interp *interp,
    Tcl_Obj *file,
    Tcl_Obj *line,
    int rangeFrom,
    int rangeTo,
    SdBlock<Entry> *vector,
    std::size_t capacity,
    Uint *countPtr,
    bool *getsPtr,
    Store store)
{
    ChannelOwner chan(Tcl_FSOpenFileChannel(interp, file, "r", 0));
    if (!chan) {
	return TCL_ERROR;
    }
    LineReader reader(interp, chan.get(), file, line, false);
    if (HashRange(&reader, rangeFrom, rangeTo, vector, capacity, countPtr,
	    store) != TCL_OK) {
	return TCL_ERROR;
    }
    *getsPtr = reader.getsFromStart;
    chan.close(interp);
    return TCL_OK;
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
 *	TCL_OK with the E and P vectors in *EPtr and *PPtr, the numbers of
 *	lines taken from file1 and file2 in *mPtr and *nPtr, and in *gets1Ptr
 *	and *gets2Ptr whether each file was read with Tcl_GetsObj. TCL_ERROR with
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
    Uint *nPtr,
    bool *gets1Ptr,
    bool *gets2Ptr)
{
    /*
     * The second file comes first: its V vector must be sorted before any
     * line of the first file can be looked up.
     */

    /*
     * One line object serves every read of the pass; it is emptied before
     * each read, so its buffer, once grown, is reused.
     */

    ObjRef line(NewLineObject());

    std::size_t capacity = FirstCapacity(size2, MIN_V_CAPACITY);
    SdBlock<VEntry> V(capacity);
    Uint n = 0;
    if (HashFileRange(interp, file2, line, opts->rangeFrom2, opts->rangeTo2,
	    &V, capacity, &n, gets2Ptr, [&](Uint k, LineReader *lines) {
		V[k].serial = k;
		HashLine(lines, opts, 0, &V[k].hash, &V[k].realhash);
	    }) != TCL_OK) {
	return TCL_ERROR;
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
    if (HashFileRange(interp, file1, line, opts->rangeFrom1, opts->rangeTo1,
	    &P, capacity, &m, gets1Ptr, [&](Uint k, LineReader *lines) {
		PEntry &entry = P[k];
		HashLine(lines, opts, 1, &entry.hash, &entry.realhash);
		entry.eclass = (n == 0) ? 0
			: LookupClass(&classes, E.get(), entry.hash);
	    }) != TCL_OK) {
	return TCL_ERROR;
    }

    *EPtr = std::move(E);
    *PPtr = std::move(P);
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
    LineReader *reader1,
    LineReader *reader2,
    const DiffOpts *opts,
    Uint m,
    Uint n,
    Uint *J,
    LineReader **againPtr)
{
    const bool rewrites = opts->regsubLeft != nullptr
	    || opts->regsubRight != nullptr;
    int code;

    code = SkipLines(reader1, (std::int64_t) opts->rangeFrom1 - 1);
    if (code != TCL_OK) {
	*againPtr = reader1;
	return code;
    }
    code = SkipLines(reader2, (std::int64_t) opts->rangeFrom2 - 1);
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
			reader2->length, opts);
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
    bool gets1,
    Tcl_Obj *file2,
    bool gets2,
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
    ObjRef line1(NewLineObject());
    ObjRef line2(NewLineObject());
    LineReader reader1(interp, chan1.get(), file1, line1, gets1);
    LineReader reader2(interp, chan2.get(), file2, line2, gets2);

    /*
     * A file that needed Tcl_GetsObj in the first pass is read with it
     * from the start; should a file have changed so that a raw reader
     * needs it only now, both start again. Pairs unmatched on the way
     * stay unmatched: they were read right.
     */

    for (;;) {
	LineReader *again = nullptr;
	int code = VerifyInStep(&reader1, &reader2, opts, m, n, J, &again);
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

const DiffOptionSpec diffFilesOptions[] = {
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
    DiffOptsScope opts;
    if (ParseDiffOpts(interp, objc, objv, diffFilesOptions, opts.get())
	    != TCL_OK) {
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
    bool gets1 = false, gets2 = false;
    if (HashFiles(interp, opts.get(), file1, stat1.st_size, file2,
	    stat2.st_size, &E, &P, &m, &n, &gets1, &gets2) != TCL_OK) {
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

    if (VerifyMatches(interp, opts.get(), file1, gets1, file2, gets2, m, n,
	    J.get()) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *result = BuildResultFromJ(interp, opts.get(), m, n, J.get());
    J.reset();
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}
