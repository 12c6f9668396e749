// input.h --
//
//	Files read into memory and cut into lines as patch sees them: at each
//	newline, the newline not part of the line, a carriage return before
//	it part of it (unless --strip-trailing-cr), and a last line without a
//	newline a line of its own, marked incomplete.

#ifndef SEQDELTA_TOOL_INPUT_H
#define SEQDELTA_TOOL_INPUT_H

#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "engine.h"

namespace seqdelta {

// A file's time of last change, as a header shows it.
struct FileTime {
    std::int64_t seconds = 0;
    long nanoseconds = 0;
};

struct Text {
    std::string name;        // as the user named it, for messages and headers
    std::string bytes;       // the whole content
    FileTime mtime;
    Lines lines;             // views into bytes, made by SplitLines
    bool incomplete = false; // the last line has no newline
};

// Information about an operand: "-" is standard input. Returns false, with
// errno set, when it cannot be had.
bool StatPath(const std::string &path, struct stat &st);

// Whether two stat results name the same file.
bool SameFile(const struct stat &a, const struct stat &b);

// Reads the file (or standard input for "-") into text.bytes and sets
// text.mtime from st, which describes it; throws Trouble with a message
// "NAME: reason" when it cannot be read.
void ReadText(const std::string &path, const struct stat &st, Text &text);

// Cuts text.bytes into text.lines; throws Trouble for a file of 4 GB or
// more.
void SplitLines(Text &text, bool stripTrailingCr);

// Whether the content is binary: a NUL byte in its first 32768 bytes, the
// test that diff makes on its first buffer.
bool LooksBinary(const std::string &bytes);

// "2024-01-31 12:00:00.123456789 +0100", in local time.
std::string FormatTime(const FileTime &time);

FileTime TimeOf(const struct stat &st);

// "NAME: reason" for the errno value err.
std::string SystemMessage(const std::string &name, int err);

} // namespace seqdelta

#endif
