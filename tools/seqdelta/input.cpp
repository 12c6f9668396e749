// input.cpp --
//
//	Reading files and cutting them into lines.

#include "input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "trouble.h"

namespace seqdelta {

namespace {

// diff decides on its first buffer; this is that buffer's size.
constexpr std::size_t kBinaryProbeSize = 32768;

// Closes a descriptor that this file opened.
class FileDescriptor {
public:
    // Standard input is passed with owned false, so the destructor leaves it open for the rest of
    // the program.
    explicit FileDescriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
    // A copy would close the same descriptor a second time.
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() {
	if (owned_ && fd_ >= 0) {
	    close(fd_);
	}
    }
    int get() const { return fd_; }
private:
    int fd_;
    bool owned_;
};

} // namespace

std::string
SystemMessage(
    const std::string &name,
    int err)
{
    return name + ": " + std::strerror(err);
}

bool
StatPath(
    const std::string &path,
    struct stat &st)
{
    // "-" stands for standard input here as in ReadText, so a file of that name has to be given as
    // "./-".
    if (path == "-") {
	return fstat(STDIN_FILENO, &st) == 0;
    }
    return stat(path.c_str(), &st) == 0;
}

bool
SameFile(
    const struct stat &a,
    const struct stat &b)
{
    // An inode number is unique only within its device, so both must agree. Two hard links to one
    // file count as the same.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileTime
TimeOf(
    const struct stat &st)
{
    return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
	    st.st_mtim.tv_nsec};
}

void
ReadText(
    const std::string &path,
    const struct stat &st,
    Text &text)
{
    const bool isStdin = path == "-";
    FileDescriptor fd(isStdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY),
	    !isStdin);
    if (fd.get() < 0) {
	throw Trouble(SystemMessage(text.name, errno));
    }
    std::string &bytes = text.bytes;
    bytes.clear();
    std::size_t size = 0;
    // The size from st is only a first guess; the loop reads until end of file. The extra byte
    // leaves room for the read that reports the end: a 100-byte file gets 101 bytes, and the
    // buffer need not be doubled just to learn that nothing follows.
    std::size_t capacity = S_ISREG(st.st_mode) && st.st_size > 0
	    ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
    bytes.resize(capacity);
    for (;;) {
	// Has to come before the read: with no room left, read would be asked for zero bytes and
	// return 0, which looks like the end of the file.
	if (size == bytes.size()) {
	    bytes.resize(bytes.size() * 2);
	}
	const ssize_t got = read(fd.get(), &bytes[size], bytes.size() - size);
	if (got < 0) {
	    // A signal interrupted the read before any data came, so it is simply tried again.
	    if (errno == EINTR) {
		continue;
	    }
	    throw Trouble(SystemMessage(text.name, errno));
	}
	if (got == 0) {
	    break;
	}
	size += static_cast<std::size_t>(got);
    }
    // Cuts off the unused rest of the buffer, whose zero bytes would otherwise count as content.
    bytes.resize(size);
    text.mtime = TimeOf(st);
}

void
SplitLines(
    Text &text,
    bool stripTrailingCr)
{
    const char *const begin = text.bytes.data();
    const char *const end = begin + text.bytes.size();
    // Keeps offsets and line numbers within 32 bits.
    if (text.bytes.size() >= UINT32_MAX) {
	throw Trouble(text.name + ": file too large");
    }
    // Lines gets the start of the buffer and then offsets into it, so text.bytes must not change
    // once the text is split.
    text.lines = Lines(begin);
    // Counted first: a vector grown by doubling would hold up to twice
    // the lines, which on large files is a good part of the memory.
    text.lines.Reserve(static_cast<std::size_t>(std::count(begin, end, '\n')) + 1);
    text.incomplete = false;
    for (const char *p = begin; p < end;) {
	const char *nl = static_cast<const char *>(
		std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
	// The last line has no newline. Text that ends in one never gets here, and empty text gives no
	// lines and is not incomplete.
	if (!nl) {
	    text.lines.Add(static_cast<std::size_t>(p - begin),
		    static_cast<std::size_t>(end - p));
	    text.incomplete = true;
	    break;
	}
	std::size_t length = static_cast<std::size_t>(nl - p);
	// Only a '\r' right before the newline is dropped, and only one: "a\r\r\n" keeps its first.
	if (stripTrailingCr && length > 0 && p[length - 1] == '\r') {
	    length--;
	}
	text.lines.Add(static_cast<std::size_t>(p - begin), length);
	p = nl + 1;
    }
}

bool
LooksBinary(
    const std::string &bytes)
{
    return std::memchr(bytes.data(), '\0',
	    std::min(bytes.size(), kBinaryProbeSize)) != nullptr;
}

std::string
FormatTime(
    const FileTime &time)
{
    const std::time_t seconds = static_cast<std::time_t>(time.seconds);
    struct tm local;
    if (!localtime_r(&seconds, &local)) {
	return "";
    }
    char date[64], zone[16], out[128];
    std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &local);
    std::strftime(zone, sizeof(zone), "%z", &local);
    // The nanoseconds are padded to nine digits, so 5000000 is written as ".005000000" and not as
    // ".5000000".
    std::snprintf(out, sizeof(out), "%s.%09ld %s", date, time.nanoseconds, zone);
    return out;
}

} // namespace seqdelta
