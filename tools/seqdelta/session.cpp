// session.cpp --
//
//	The comparison of two files: read, settled early where their bytes
//	settle it, compared, reported in the chosen format.

#include "session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "formats.h"
#include "input.h"
#include "trouble.h"

namespace seqdelta {

namespace {

// A word of the command line as a shell reads it back.
std::string
Quoted(
    const std::string &word)
{
    // An empty word does not count as plain, so it comes out as '' and keeps its place among the
    // arguments.
    const bool plain = !word.empty() && word.find_first_not_of(
	    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
	    "0123456789_@%+:,./-") == std::string::npos;
    if (plain) {
	return word;
    }
    std::string quoted = "'";
    for (char c : word) {
	if (c == '\'') {
	    // Nothing can be escaped inside single quotes, so the quotes are closed, an escaped quote
	    // is added and they are opened again: it's becomes 'it'\''s'.
	    quoted += "'\\''";
	} else {
	    quoted += c;
	}
    }
    return quoted + "'";
}

std::string
BaseName(
    const std::string &path)
{
    std::string trimmed = path;
    // Trailing slashes go first, so that "src/lib/" gives "lib" and not an empty name. The size
    // test keeps a path of slashes alone from being trimmed to nothing.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
	trimmed.pop_back();
    }
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

std::string
JoinPath(
    const std::string &dir,
    const std::string &name)
{
    if (!dir.empty() && dir.back() == '/') {
	return dir + name;
    }
    return dir + "/" + name;
}

bool
UseColor(
    ColorWhen when)
{
    // An explicit choice is settled here, so NO_COLOR, TERM and the terminal test count only under
    // Auto.
    if (when != ColorWhen::Auto) {
	return when == ColorWhen::Always;
    }
    const char *noColor = std::getenv("NO_COLOR");
    if (noColor && *noColor) {
	return false;
    }
    const char *term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0) {
	return false;
    }
    return isatty(STDOUT_FILENO);
}

// The settings, the engine and the output are held by reference and must outlive the session.
Session::Session(
    const Settings &settings,
    Engine &engine,
    Output &out)
    : settings_(settings), engine_(engine), out_(out), comparer_(settings),
      palette_(UseColor(settings.color) ? Palette::Colored() : Palette::Plain()),
      words_(engine, settings.ignoreCase)
{
}

void
Session::Trouble(
    const std::string &message)
{
    // Flushing first puts the message after the output of the pairs already compared when both
    // streams end in the same place.
    out_.Flush();
    std::fprintf(stderr, "seqdelta: %s\n", message.c_str());
    std::fflush(stderr);
    // Differ takes the larger of the old status and 1, so a difference found later does not hide
    // the 2.
    status_ = 2;
}

// The name that messages give the side: its label, else its path.
std::string
Session::Shown(
    const Side &side,
    int index) const
{
    // Labels go by side: with a single label, side 0 shows the label and side 1 still shows its
    // path.
    if (static_cast<std::size_t>(index) < settings_.labels.size()) {
	return settings_.labels[static_cast<std::size_t>(index)];
    }
    return side.path;
}

std::string
Session::Header(
    const Side &side,
    int index,
    const FileTime &time) const
{
    // A label replaces the whole header text, time included.
    if (static_cast<std::size_t>(index) < settings_.labels.size()) {
	return settings_.labels[static_cast<std::size_t>(index)];
    }
    return side.path + "\t" + FormatTime(time);
}

std::string
Session::CommandLine(
    const std::string &path1,
    const std::string &path2) const
{
    std::string line = "diff";
    for (const std::string &word : settings_.optionWords) {
	line += " " + Quoted(word);
    }
    return line + " " + Quoted(path1) + " " + Quoted(path2) + "\n";
}

// Looks up both operands before judging either, because whether one may be absent depends on the
// other being there. Then it picks a directory, mixed or plain file comparison, and the status
// gathered on the way is the result.
int
Session::CompareOperands()
{
    Side sides[2];
    struct stat st[2];
    bool found[2];
    for (int k = 0; k < 2; k++) {
	sides[k].path = settings_.operands[static_cast<std::size_t>(k)];
	found[k] = StatPath(sides[k].path, st[k]);
	// Only a missing file can still turn out to be acceptable, so that case waits for the next
	// loop. Other failures, and any failure of "-", end the run here.
	if (!found[k] && (errno != ENOENT || sides[k].path == "-")) {
	    Trouble(SystemMessage(sides[k].path, errno));
	    return status_;
	}
    }
    for (int k = 0; k < 2; k++) {
	const bool mayBeAbsent = settings_.newFile
		|| (k == 0 && settings_.newFileFirstOnly);
	// Two missing operands are trouble even with newFile. With newFileFirstOnly, a missing first
	// operand passes if the second exists, but a missing second one does not.
	if (!found[k] && (!mayBeAbsent || !found[1 - k])) {
	    Trouble(SystemMessage(sides[k].path, ENOENT));
	    return status_;
	}
	sides[k].absent = !found[k];
    }
    // st[k] is filled in only when the lookup succeeded, so found has to be tested first.
    const bool dir0 = found[0] && S_ISDIR(st[0].st_mode);
    const bool dir1 = found[1] && S_ISDIR(st[1].st_mode);
    if (dir0 && dir1) {
	CompareDirectories(sides[0], sides[1]);
    } else if (dir0 || dir1) {
	const int dir = dir0 ? 0 : 1;
	Side &file = sides[1 - dir];
	if (file.path == "-") {
	    Trouble("cannot compare '-' to a directory");
	    return status_;
	}
	// A directory and a file: the file of the same name in the directory.
	Side inside{JoinPath(sides[dir].path, BaseName(file.path)), false};
	// The new path takes the directory's own slot, so left and right stay as the operands were
	// given.
	sides[dir] = inside;
	CompareFiles(sides[0], sides[1], false);
    } else {
	CompareFiles(sides[0], sides[1], false);
    }
    // The table comes after all comparisons because its column widths and bar scale depend on
    // every entry.
    if (settings_.stat && !settings_.brief && !settings_.chunks) {
	WriteStat();
    }
    return status_;
}

void
Session::CompareFiles(
    const Side &a,
    const Side &b,
    bool inDirectories)
{
    try {
	// Trouble thrown for one pair ends that pair only: it becomes a message and status 2, and the
	// caller goes on. The type is written with its namespace because plain Trouble names the
	// member function here.
	ComparePair(a, b, inDirectories);
    } catch (const seqdelta::Trouble &trouble) {
	Trouble(trouble.what());
    }
}

void
Session::Identical(
    const Side &a,
    const Side &b)
{
    if (settings_.reportIdentical) {
	out_ << "Files " + Shown(a, 0) + " and " + Shown(b, 1) + " are identical\n";
    }
}

// Tries the cheap answers first: same file, then binary content, then equal bytes. Only what is
// left is split into lines and given to the comparer. Each early return must leave the status
// right, since Differ is what raises it to 1.
void
Session::ComparePair(
    const Side &a,
    const Side &b,
    bool inDirectories)
{
    struct stat st[2];
    const Side *sides[2] = {&a, &b};
    for (int k = 0; k < 2; k++) {
	// An absent side is never looked up, so its st entry stays unset and every later use has to
	// check absent first.
	if (!sides[k]->absent && !StatPath(sides[k]->path, st[k])) {
	    throw seqdelta::Trouble(SystemMessage(sides[k]->path, errno));
	}
	if (!sides[k]->absent && S_ISDIR(st[k].st_mode)) {
	    throw seqdelta::Trouble(SystemMessage(sides[k]->path, EISDIR));
	}
    }
    // Side by side shows the lines of files that are the same too.
    const bool showAll = settings_.format == Format::SideBySide && !settings_.brief
	    && !settings_.chunks && !settings_.stat;

    // The same file twice (a path given twice, the same pipe) is the same
    // without a look at its content, which a pipe could give only once.
    const bool whole = settings_.range.empty();
    const bool sameFile = whole && !a.absent && !b.absent && SameFile(st[0], st[1]);
    if (sameFile && !showAll) {
	Identical(a, b);
	return;
    }

    Text texts[2];
    for (int k = 0; k < 2; k++) {
	texts[k].name = sides[k]->path;
	// When both sides are one file it is read once, and the second text gets a copy below; a
	// second read of a pipe would not find the content again.
	if (!sides[k]->absent && !(sameFile && k == 1)) {
	    ReadText(sides[k]->path, st[k], texts[k]);
	}
    }
    if (sameFile) {
	texts[1].bytes = texts[0].bytes;
	texts[1].mtime = texts[0].mtime;
    }
    const Text &ta = texts[0];
    const Text &tb = texts[1];

    if (!settings_.text && !settings_.chunks
	    && (LooksBinary(ta.bytes) || LooksBinary(tb.bytes))) {
	if (whole && ta.bytes == tb.bytes) {
	    Identical(a, b);
	    return;
	}
	Differ();
	if (settings_.brief) {
	    out_ << "Files " + Shown(a, 0) + " and " + Shown(b, 1) + " differ\n";
	} else if (settings_.stat) {
	    StatEntry entry;
	    entry.name = StatName(a.absent ? "/dev/null" : a.path,
		    b.absent ? "/dev/null" : b.path);
	    entry.binary = true;
	    entry.size1 = ta.bytes.size();
	    entry.size2 = tb.bytes.size();
	    stats_.push_back(entry);
	} else {
	    out_ << "Binary files " + Shown(a, 0) + " and " + Shown(b, 1) + " differ\n";
	}
	return;
    }
    // Equal bytes are equal lines under every option.
    const bool sameBytes = whole && ta.bytes == tb.bytes;
    // Side by side goes on even with equal bytes, since it still has rows to print.
    if (sameBytes && !showAll) {
	Identical(a, b);
	return;
    }

    for (Text &text : texts) {
	SplitLines(text, settings_.stripTrailingCr);
    }
    Comparison comparison;
    if (sameBytes) {
	const std::uint32_t m = static_cast<std::uint32_t>(ta.lines.size());
	// Bounds count lines from 1 and include both ends, so three equal lines give 1 to 3 on each
	// side. The chunk list stays empty, and the writer prints every row as common.
	comparison.bounds = Bounds{1, m, 1, m};
    } else {
	comparison = comparer_.Compare(ta, tb, engine_);
    }

    if (settings_.chunks) {
	std::string text;
	for (const Chunk &chunk : comparison.chunks) {
	    // Each chunk is one row of first line and count for either side: "3 1 3 2" sets one line
	    // at 3 against two lines at 3.
	    text += std::to_string(chunk.first1) + " " + std::to_string(chunk.count1)
		    + " " + std::to_string(chunk.first2) + " "
		    + std::to_string(chunk.count2) + "\n";
	}
	out_ << text;
	if (!comparison.chunks.empty()) {
	    Differ();
	}
	return;
    }
    // The bytes can differ here while the comparison, made under the settings, finds nothing to
    // report.
    if (!comparison.Differs() && !showAll) {
	Identical(a, b);
	return;
    }
    if (comparison.Differs()) {
	Differ();
    }
    if (settings_.brief) {
	out_ << "Files " + Shown(a, 0) + " and " + Shown(b, 1) + " differ\n";
	return;
    }
    if (settings_.stat) {
	StatEntry entry;
	entry.name = StatName(a.absent ? "/dev/null" : a.path,
		b.absent ? "/dev/null" : b.path);
	for (const Hunk &hunk : Comparer::Hunks(comparison, 0)) {
	    // A hunk covers the chunks from begin up to, but not including, end. A chunk of two old
	    // and three new lines adds 2 deletions and 3 insertions.
	    for (std::size_t c = hunk.begin; c < hunk.end; c++) {
		entry.deletions += comparison.chunks[c].count1;
		entry.insertions += comparison.chunks[c].count2;
	    }
	}
	stats_.push_back(entry);
	return;
    }
    // Among directories the output of many pairs runs together, so a command line with the real
    // paths, not the labels, introduces each one.
    if (inDirectories) {
	out_ << CommandLine(a.path, b.path);
    }
    const FilePair pair{ta, tb, Header(a, 0, ta.mtime), Header(b, 1, tb.mtime),
	    comparison};
    const Style style{settings_, palette_, words_};
    switch (settings_.format) {
    case Format::Unified:
	WriteUnified(out_, pair, style);
	break;
    case Format::Context:
	WriteContext(out_, pair, style);
	break;
    case Format::Normal:
	WriteNormal(out_, pair, style);
	break;
    case Format::SideBySide:
	WriteSideBySide(out_, pair, style);
	// The other formats have returned by now if nothing differs; this one gets here with common
	// rows only, so the report of identical files follows them.
	if (!comparison.Differs()) {
	    Identical(a, b);
	}
	break;
    }
}

void
Session::WriteStat()
{
    // With no entries nothing is written, not even a summary line.
    WriteStatTable(out_, stats_, settings_.statWidth, palette_);
}

} // namespace seqdelta
