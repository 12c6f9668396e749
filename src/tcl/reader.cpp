/*
 * reader.cpp --
 *
 *	Reading a file line by line, its lines exactly as Tcl_GetsObj gives
 *	them through a channel with its default settings.
 *
 *	Tcl_GetsObj costs about as much per line as the rest of the work on
 *	it, and the channel's conversion of every byte as much again. So
 *	where the channel has the default settings under UTF-8 or ISO 8859-1
 *	and can seek, the reader takes raw blocks of bytes and cuts them into
 *	lines itself, translating the ends of line as the channel's automatic
 *	translation does. After the translation every end of line is one
 *	newline byte, and no newline byte is part of a longer character. A
 *	line is handed out as a view of its bytes, valid until the next read
 *	from the same reader; a line that spans two blocks, or that has to be
 *	converted, is put together in the carry buffer.
 *
 *	Under ISO 8859-1 every byte is the character of its number, which is
 *	what Tcl makes of it wherever its buffers end: a line with a NUL or a
 *	byte outside ASCII is converted to Tcl's UTF-8 of those characters.
 *
 *	Under UTF-8, Tcl keeps ASCII and well-formed UTF-8 of characters up
 *	to U+FFFF other than surrogates as they are (under Tcl 9, whose
 *	characters are 32 bits wide, those beyond U+FFFF too), and reads a
 *	NUL as U+0000, whose UTF-8 in Tcl is two bytes. Under Tcl 8.6 a byte that
 *	begins no such character (a Latin-1 letter in UTF-8 text, a stray
 *	trail byte) is the character of its number, as under ISO 8859-1, the
 *	same wherever the channel's buffers end; the reader converts such
 *	lines too (ConvertingText), but for a few places where Tcl's reading
 *	depends on more than the bytes themselves.
 *
 *	Anything else Tcl converts, and not in the same way wherever the
 *	channel's buffers happen to end (under Tcl 8.6 a four-byte sequence
 *	cut by the end of a 4096-byte buffer becomes four characters instead
 *	of two, for instance), so no conversion of the reader's own could
 *	match it. A raw block holding any of it hands the reader over to
 *	Tcl_GetsObj from the line in progress, with the channel's buffers
 *	placed as a read from the start would place them (SwitchToGets), and
 *	plain lines after it hand it back to raw blocks (SwitchToRaw). Under
 *	other settings, or when the channel cannot seek, the reader reads
 *	with Tcl_GetsObj from the start.
 *
 *	Under Tcl 9 the channel first gets the tcl8 encoding profile, so
 *	that bytes that are not text in its encoding are read as Tcl 8.6
 *	reads them rather than failing the read; the lines are those that
 *	Tcl_GetsObj gives with that profile.
 */

#include "seqdeltaInt.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

enum : std::size_t {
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
    PLAIN_LINES_BACK = 16,	/* Plain lines in a row after which a
				 * reader that went on with Tcl_GetsObj
				 * reads raw blocks again the first time:
				 * few enough to come back soon after a
				 * stray byte. The number doubles at each
				 * return, up to MAX_LINES_BACK, so that
				 * text full of such bytes is not read again
				 * and again. */
    MAX_LINES_BACK = 1 << 20,
    MAX_LINE_BYTES = INT_MAX,	/* The longest line a reader takes: what a
				 * Tcl 8.6 object holds, also under Tcl 9,
				 * so that both refuse the same files. A
				 * longer one (a disk image, /dev/zero) is
				 * refused. */
    SAFE_GETS_BYTES = INT_MAX / 3	/* A file no larger has no line too
				 * long for Tcl_GetsObj. */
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
 * A new line object for Tcl_GetsObj, with its buffer pre-sized; the caller
 * takes a reference.
 */

Tcl_Obj *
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
 * UTF-8 or ISO 8859-1 (no end-of-file character, automatic end-of-line
 * translation, that encoding; under Tcl 9 the reader sets the tcl8 profile
 * first) and can go back to the start of the file; otherwise, or
 * when useGets is set, it reads with Tcl_GetsObj into lineObj, which the
 * readers of one pass share as one object serves every read of a pass
 * through Tcl_GetsObj.
 */

LineReader::LineReader(
    Tcl_Interp *interp,
    Tcl_Channel chan,
    Tcl_Obj *path,
    Tcl_WideInt fileSize,
    Tcl_Obj *lineObj,
    bool useGets,
    const char *what)
    : interp(interp), chan(chan), path(path), fileSize(fileSize),
      what(what), line(lineObj), blockSize(FIRST_BLOCK)
{
    ReadAsTcl8(chan);
    latin1 = ChannelOptionIs(chan, "-encoding", "iso8859-1", "iso8859-1");
    plainLinesBack = PLAIN_LINES_BACK;
    raw = !useGets && (latin1
	    || ChannelOptionIs(chan, "-encoding", "utf-8", "utf-8"))
	    && ChannelOptionIs(chan, "-translation", "auto", "auto")
	    && ChannelOptionIs(chan, "-eofchar", "", "{}")
	    && Tcl_Tell(chan) == 0;
    getsFromStart = !raw;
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
 * The message of a line too long for Tcl to hold.
 */

static int
LineTooLong(
    LineReader *reader)
{
    Tcl_SetObjResult(reader->interp, Tcl_ObjPrintf(
	    "error reading \"%s\": a line is longer than %lu bytes",
	    Tcl_GetString(reader->path), (unsigned long) MAX_LINE_BYTES));
    return TCL_ERROR;
}

/*
 * How Tcl's UTF-8 conversion of a channel takes the bytes at b[0..length),
 * b[0] not being NUL: the length of the character that starts there when
 * it is one that Tcl keeps as it is (ASCII, well-formed two- and
 * three-byte forms, and C0 80, its own form of U+0000); UTF8_BYTE when
 * the byte begins no such character and Tcl takes it alone, as the
 * character of its number; UTF8_MORE when that depends on bytes beyond
 * the end; UTF8_DEFER when it depends on where Tcl's buffers end (a
 * well-formed four-byte form) or on the bytes after it (a surrogate, which
 * Tcl may join with the next).
 */

enum { UTF8_MORE = -2, UTF8_DEFER = -1, UTF8_BYTE = 0 };

static int
Utf8Unit(
    const unsigned char *b,
    std::size_t length)
{
    const unsigned char c = b[0];
    if (c < 0x80) {
	return 1;
    }
    std::size_t need;
    unsigned char low = 0x80, high = 0xBF;
    if (c == 0xC0) {
	need = 1;
	high = 0x80;
    } else if (c >= 0xC2 && c <= 0xDF) {
	need = 1;
    } else if (c == 0xE0) {
	need = 2;
	low = 0xA0;
    } else if (c == 0xED) {
	if (length > 1 && b[1] >= 0xA0 && b[1] <= 0xBF) {
	    return UTF8_DEFER;
	}
	need = 2;
	high = 0x9F;
    } else if (c >= 0xE1 && c <= 0xEF) {
	need = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
	/* Anything but a well-formed four-byte form is taken byte by
	 * byte. */
	for (std::size_t k = 1; k <= 3; k++) {
	    if (k >= length) {
		return UTF8_MORE;
	    }
	    const unsigned char lo = (k > 1) ? 0x80 : (c == 0xF0) ? 0x90 : 0x80;
	    const unsigned char hi = (k > 1) ? 0xBF : (c == 0xF4) ? 0x8F : 0xBF;
	    if (b[k] < lo || b[k] > hi) {
		return UTF8_BYTE;
	    }
	}
	return UTF8_DEFER;
    } else {
	return UTF8_BYTE;
    }
    for (std::size_t k = 1; k <= need; k++) {
	if (k >= length) {
	    return UTF8_MORE;
	}
	if (b[k] < low || b[k] > high) {
	    return UTF8_BYTE;
	}
	low = 0x80;
	high = 0xBF;
    }
    return int(need) + 1;
}

/*
 * Whether bytes are ASCII without NUL, eight at a time.
 */

static bool
IsAsciiWithoutNul(
    const char *bytes,
    std::size_t length)
{
    const std::uint64_t ones = UINT64_C(0x0101010101010101);
    const std::uint64_t highs = UINT64_C(0x8080808080808080);
    const unsigned char *const b =
	    reinterpret_cast<const unsigned char *>(bytes);
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
	std::uint64_t word;
	std::memcpy(&word, b + i, sizeof(word));
	if (((word | ((word - ones) & ~word)) & highs) != 0) {
	    return false;
	}
    }
    for (; i < length; i++) {
	if (b[i] == 0 || b[i] >= 0x80) {
	    return false;
	}
    }
    return true;
}

/*
 * Converts count bytes of a block whose lines are converted
 * (blockConverts) as Tcl converts them: a NUL to C0 80, and each byte that
 * Tcl takes alone as the character of its number (under ISO 8859-1 every
 * byte outside ASCII, under UTF-8 one that begins no character) to the two
 * bytes of that character; the rest is copied. No character that Tcl keeps
 * crosses the end of the bytes given: they end at an end of line or at the
 * end of a block, which ends in ASCII. With to null, only counts. Returns
 * the length of the conversion.
 */

static std::size_t
ConvertBytes(
    const LineReader *reader,
    const char *bytes,
    std::size_t count,
    char *to)
{
    const unsigned char *const b =
	    reinterpret_cast<const unsigned char *>(bytes);
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ) {
	const unsigned char c = b[i];
	int unit = 1;
	if (c == 0 || (c >= 0x80 && reader->latin1)) {
	    unit = UTF8_BYTE;
	} else if (c >= 0x80) {
	    unit = Utf8Unit(b + i, count - i);
	}
	if (unit > 0) {
	    if (to != nullptr) {
		std::memcpy(to + length, b + i, std::size_t(unit));
	    }
	    length += std::size_t(unit);
	    i += std::size_t(unit);
	    continue;
	}
	if (to != nullptr) {
	    to[length] = char(0xC0 | (c >> 6));
	    to[length + 1] = char(0x80 | (c & 0x3F));
	}
	length += 2;
	i++;
    }
    return length;
}

/*
 * Appends bytes to the line being put together in the reader's carry
 * buffer, which grows by doubling, converted as Tcl reads them when the
 * block's lines are converted. The line is kept NUL-terminated, as the
 * bytes of a Tcl object are, so that a character decoder that looks
 * beyond a malformed last byte finds the same there as in a block, where
 * a line is followed by its newline or by the block's terminating NUL. A
 * line longer than MAX_LINE_BYTES is refused.
 */

static int
AppendToCarry(
    LineReader *reader,
    const char *bytes,
    std::size_t count)
{
    const bool convert = reader->blockConverts
	    && !IsAsciiWithoutNul(bytes, count);
    const std::size_t added = convert
	    ? ConvertBytes(reader, bytes, count, nullptr) : count;
    const std::size_t needed = reader->carryLength + added;

    if (needed > MAX_LINE_BYTES) {
	return LineTooLong(reader);
    }
    if (needed + 1 > reader->carryCapacity) {
	std::size_t capacity = reader->carryCapacity < MIN_CARRY
		? (std::size_t) MIN_CARRY : reader->carryCapacity;
	while (capacity < needed + 1) {
	    capacity *= 2;
	}
	capacity = std::min<std::size_t>(capacity, MAX_LINE_BYTES + 1);
	if (!reader->carry.Resize(capacity)) {
	    return NoMemoryError(reader->interp, reader->what);
	}
	reader->carryCapacity = capacity;
    }
    char *to = reader->carry.get() + reader->carryLength;
    if (convert) {
	ConvertBytes(reader, bytes, count, to);
    } else {
	std::memcpy(to, bytes, count);
    }
    reader->carryLength = needed;
    reader->carry[needed] = '\0';
    return TCL_OK;
}

/*
 * Whether a raw block is text that Tcl keeps as it is, but for its NUL
 * bytes: ASCII, and well-formed UTF-8 of characters up to U+FFFF other
 * than surrogates (no overlong forms), or where Tcl's channels keep them
 * (CHANNELS_KEEP_FOUR_BYTE_UTF8) up to U+10FFFF. *tailPtr receives the
 * number of bytes at its end that begin such a character without ending
 * it; the next block must complete them; *nulPtr is set when a NUL byte
 * is met. Eight ASCII bytes are tested at a time.
 */

static bool
IsPlainText(
    const char *bytes,
    std::size_t length,
    std::size_t *tailPtr,
    bool *nulPtr)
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
	if (c < 0x80) {
	    *nulPtr |= (c == 0);
	    i++;
	    continue;
	}

	/*
	 * The first continuation byte is bounded so that no overlong form
	 * (after 0xE0 and 0xF0), no surrogate (after 0xED) and nothing
	 * beyond U+10FFFF (after 0xF4) passes.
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
	} else if (CHANNELS_KEEP_FOUR_BYTE_UTF8 && c >= 0xF0 && c <= 0xF4) {
	    need = 3;
	    low = (c == 0xF0) ? 0x90 : 0x80;
	    high = (c == 0xF4) ? 0x8F : 0xBF;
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
 * Whether a raw block that is not plain text is text that Tcl's UTF-8
 * conversion always converts in the same way, so that its lines can be
 * converted here: every byte is a character Tcl keeps or one it takes
 * alone, and none of them depends on where its buffers end. Tcl 8.6's
 * gets does not always read an end of line right after a byte it takes
 * alone: it fails on some bytes outside ASCII on both sides of a newline
 * (a lone trail byte ending one line and another beginning the next), and
 * where such a byte ends a line whose text comes to one of the sizes at
 * which the line's buffer grows (57 bytes, 115, 229 and so on) it reads
 * the character twice, the second time as a line of its own. So a block
 * with such a byte before an end of line, and one that ends outside
 * ASCII, are left to it.
 */

static bool
ConvertingText(
    const char *bytes,
    std::size_t length)
{
    const unsigned char *const b =
	    reinterpret_cast<const unsigned char *>(bytes);

    if (!CHANNELS_TAKE_STRAY_BYTES_ALONE || length == 0
	    || b[length - 1] >= 0x80) {
	return false;
    }
    for (const unsigned char *nl = b + 1; nl < b + length; nl++) {
	nl = static_cast<const unsigned char *>(
		std::memchr(nl, '\n', std::size_t(b + length - nl)));
	if (nl == nullptr) {
	    break;
	}
	if (nl[-1] >= 0x80 && (nl + 1 == b + length || nl[1] >= 0x80)) {
	    return false;
	}
    }
    for (std::size_t i = 0; i < length; ) {
	const int unit = (b[i] == 0) ? 1 : Utf8Unit(b + i, length - i);
	if (unit == UTF8_DEFER || unit == UTF8_MORE) {
	    return false;
	}
	if (unit != UTF8_BYTE) {
	    i += std::size_t(unit);
	    continue;
	}
	i++;
	if (i < length && (b[i] == '\n' || b[i] == '\r')) {
	    return false;
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckLinesForGets --
 *
 *	Makes sure, before a reader reads with Tcl_GetsObj, that no line of
 *	its file is too long for Tcl_GetsObj, which cannot refuse a line
 *	and ends the process on one whose converted text passes what a Tcl
 *	object holds. A raw byte becomes at most three bytes of Tcl's UTF-8,
 *	so a regular file of up to SAFE_GETS_BYTES holds no such line; a
 *	larger one is read raw once, from its start, for the length of its
 *	longest line, and the channel is taken back to the start. Other
 *	files cannot be read twice and are read as they come.
 *
 * Results:
 *	TCL_OK; TCL_ERROR with the message of a read error or of a line
 *	too long.
 *
 *----------------------------------------------------------------------
 */

static int
CheckLinesForGets(
    LineReader *reader)
{
    if (reader->getsChecked
	    || reader->fileSize <= Tcl_WideInt(SAFE_GETS_BYTES)) {
	reader->getsChecked = true;
	return TCL_OK;
    }
    if (Tcl_Seek(reader->chan, 0, SEEK_SET) < 0) {
	return ReadError(reader);
    }
    if (!reader->block.Allocate(MAX_BLOCK)) {
	return NoMemoryError(reader->interp, reader->what);
    }
    reader->blockCapacity = MAX_BLOCK;
    std::size_t line = 0;		/* Bytes of the line in progress. */
    for (;;) {
	Tcl_SetErrno(0);
	const Tcl_Size got = Tcl_ReadRaw(reader->chan, reader->block.get(),
		MAX_BLOCK);
	if (got < 0) {
	    return ReadError(reader);
	}
	if (got == 0) {
	    break;
	}
	for (Tcl_Size i = 0; i < got; i++) {
	    const char c = reader->block[i];
	    line = (c == '\n' || c == '\r') ? 0 : line + 1;
	    if (line > SAFE_GETS_BYTES) {
		return LineTooLong(reader);
	    }
	}
    }
    if (Tcl_Seek(reader->chan, 0, SEEK_SET) < 0) {
	return ReadError(reader);
    }
    reader->getsChecked = true;
    return TCL_OK;
}

/*
 * Forgets the raw blocks read so far and the line in progress: a raw block
 * is next read from offset of the file, at the first block's size.
 */

static void
ForgetRawBlocks(
    LineReader *reader,
    Tcl_WideInt offset)
{
    reader->next = reader->end = nullptr;
    reader->atEnd = false;
    reader->blockSize = FIRST_BLOCK;
    reader->carryLength = 0;
    reader->pendingLength = 0;
    reader->skipNewline = false;
    reader->readOffset = offset;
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

static int
SwitchToGets(
    LineReader *reader,
    Tcl_WideInt lineStart)
{
    const Tcl_Size bufferSize = Tcl_GetChannelBufferSize(reader->chan);
    const Tcl_WideInt from = lineStart - lineStart % bufferSize;

    if (CheckLinesForGets(reader) != TCL_OK) {
	return TCL_ERROR;
    }
    if (Tcl_Seek(reader->chan, from, SEEK_SET) < 0) {
	return ReadError(reader);
    }
    reader->raw = false;
    ForgetRawBlocks(reader, lineStart);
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
    if (std::size_t(reader->plainLinesBack) < MAX_LINES_BACK) {
	reader->plainLinesBack *= 2;
    }
    reader->dropFirst = true;
    ForgetRawBlocks(reader, lineStart - 1);
    return TCL_OK;
}

/*
 * The length of the start of a character that ends length bytes before it
 * is whole: a lead byte and trail bytes that it takes, fewer than it
 * needs (Utf8Unit's UTF8_MORE); 0 when the bytes end otherwise.
 */

static std::size_t
CutOffCharacter(
    const char *bytes,
    std::size_t length)
{
    const unsigned char *const b =
	    reinterpret_cast<const unsigned char *>(bytes);
    for (std::size_t cut = 1; cut <= 3 && cut <= length; cut++) {
	const unsigned char c = b[length - cut];
	if (c < 0x80) {
	    return 0;
	}
	if (c >= 0xC0) {
	    return (Utf8Unit(b + length - cut, cut) == UTF8_MORE) ? cut : 0;
	}
    }
    return 0;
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
	    if (!reader->block.Allocate(start + want + 1)) {
		return NoMemoryError(reader->interp, reader->what);
	    }
	    reader->blockCapacity = start + want + 1;
	}
	char *bytes = reader->block.get();
	std::memcpy(bytes, reader->pending, start);
	Tcl_SetErrno(0);
	const Tcl_Size got = Tcl_ReadRaw(reader->chan, bytes + start,
		Tcl_Size(want));
	if (reader->blockSize < MAX_BLOCK) {
	    reader->blockSize *= 2;
	}
	if (got < 0) {
	    return ReadError(reader);
	}

	const bool last = (got == 0);
	std::size_t count = start + (std::size_t) got;
	std::size_t tail;
	bool hasNul = false;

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
	const bool atEndOfFile = last || (reader->fileSize > 0
		&& offset + Tcl_WideInt(count) >= reader->fileSize);
	std::size_t cut = 0;
	if (reader->latin1) {
	    tail = 0;
	    reader->blockConverts = !IsAsciiWithoutNul(bytes, count);
	} else if (IsPlainText(bytes, count, &tail, &hasNul)
		&& !(last && tail > 0)) {
	    reader->blockConverts = hasNul;
	} else if (CHANNELS_TAKE_STRAY_BYTES_ALONE && atEndOfFile
		&& (cut = CutOffCharacter(bytes, count)) > 0
		&& ((IsPlainText(bytes, count - cut, &tail, &hasNul)
			&& tail == 0) || ConvertingText(bytes, count - cut))) {
	    /*
	     * Text read here up to a character that the end of the file
	     * cuts off. Tcl 8.6's gets would finish the start of a four-byte
	     * form there with whatever its buffer held after the file's last
	     * byte, so the last line could read differently each time, even
	     * for one file read twice. Its bytes are taken alone, as gets
	     * takes them when nothing completes them, and as it takes every
	     * shorter form cut off there.
	     */

	    tail = 0;
	    reader->blockConverts = true;
	} else if (ConvertingText(bytes, count)) {
	    tail = 0;
	    reader->blockConverts = true;
	} else {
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
 * Whether a line of a block whose lines are converted has to be: it holds
 * a byte that Tcl converts.
 */

static bool
NeedsConverting(
    const LineReader *reader,
    const char *bytes,
    std::size_t length)
{
    if (reader->latin1) {
	return true;		/* It is not ASCII. */
    }
    std::size_t tail;
    bool nul = false;
    return !IsPlainText(bytes, length, &tail, &nul) || tail > 0 || nul;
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

int
ReadLine(
    LineReader *reader,
    int *gotLinePtr)
{
    if (!reader->raw) {
	if (reader->getsFromStart && !reader->getsChecked) {
	    /* Nothing has been read yet: the channel is at the start. */
	    const int code = CheckLinesForGets(reader);
	    if (code != TCL_OK) {
		return code;
	    }
	}
	if (reader->switched && reader->plainLines >= reader->plainLinesBack) {
	    const int code = SwitchToRaw(reader);
	    if (code != TCL_OK) {
		return code;
	    }
	    return ReadLine(reader, gotLinePtr);
	}
	Tcl_SetObjLength(reader->line, 0);
	Tcl_SetErrno(0);
	if (Tcl_GetsObj(reader->chan, reader->line) >= 0) {
	    Tcl_Size length;
	    reader->text = Tcl_GetStringFromObj(reader->line, &length);
	    reader->length = (std::size_t) length;
	    if (reader->switched) {
		std::size_t tail;
		bool nul = false;
		const bool plain = IsPlainText(reader->text,
			(std::size_t) length, &tail, &nul) && tail == 0;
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
		if (reader->carryLength == 0 && !(reader->blockConverts
			&& !IsAsciiWithoutNul(reader->next, count)
			&& NeedsConverting(reader, reader->next, count))) {
		    reader->text = reader->next;
		    reader->length = count;
		} else {
		    if (AppendToCarry(reader, reader->next, count) != TCL_OK) {
			return TCL_ERROR;
		    }
		    reader->text = reader->carry.get();
		    reader->length = reader->carryLength;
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
	    if (AppendToCarry(reader, reader->next, left) != TCL_OK) {
		return TCL_ERROR;
	    }
	    reader->next = reader->end;
	}

	if (reader->atEnd) {
	    /*
	     * A last line without a newline is a line.
	     */

	    *gotLinePtr = (reader->carryLength > 0);
	    reader->text = (reader->carryLength > 0) ? reader->carry.get() : "";
	    reader->length = reader->carryLength;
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

Tcl_Obj *
LineObject(
    LineReader *reader)
{
    if (reader->raw) {
	Tcl_SetStringObj(reader->line, reader->text, Tcl_Size(reader->length));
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

int
RestartWithGets(
    LineReader *reader,
    bool useGets)
{
    if (useGets && CheckLinesForGets(reader) != TCL_OK) {
	return TCL_ERROR;
    }
    if (Tcl_Seek(reader->chan, 0, SEEK_SET) < 0) {
	return ReadError(reader);
    }
    ForgetRawBlocks(reader, 0);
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

int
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
