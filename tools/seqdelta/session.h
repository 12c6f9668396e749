// session.h --
//
//	One run of the tool: the comparison of its two operands, files or
//	directories, with what it reports and the exit status it ends with.

#ifndef SEQDELTA_TOOL_SESSION_H
#define SEQDELTA_TOOL_SESSION_H

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "compare.h"
#include "engine.h"
#include "options.h"
#include "output.h"
#include "words.h"

namespace seqdelta {

// One side of a comparison: a path, or a file that is absent and taken as
// empty (-N).
struct Side {
    std::string path;
    bool absent = false;
};

// A line of --stat.
struct StatEntry {
    std::string name;
    std::uint64_t insertions = 0;
    std::uint64_t deletions = 0;
    bool binary = false;
    std::uint64_t size1 = 0, size2 = 0;
};

class Session {
public:
    Session(const Settings &settings, Engine &engine, Output &out);

    // Compares the operands; returns the exit status.
    int CompareOperands();

private:
    void CompareFiles(const Side &a, const Side &b, bool inDirectories);
    void CompareDirectories(const Side &a, const Side &b);
    void ComparePair(const Side &a, const Side &b, bool inDirectories);
    void CompareEntry(const std::string &dir1, const std::string &dir2,
	    const std::string &name, bool in1, bool in2);
    void Trouble(const std::string &message);
    void Differ() { status_ = std::max(status_, 1); }
    std::string Shown(const Side &side, int index) const;
    std::string Header(const Side &side, int index, const FileTime &time) const;
    std::string CommandLine(const std::string &path1, const std::string &path2) const;
    void Identical(const Side &a, const Side &b);
    void WriteStat();

    const Settings &settings_;
    Engine &engine_;
    Output &out_;
    Comparer comparer_;
    Palette palette_;
    WordMarker words_;
    int status_ = 0;
    std::vector<StatEntry> stats_;
    // The directories being compared, from the operands down, to stop at
    // a directory that contains itself through a link.
    std::vector<std::pair<dev_t, ino_t>> ancestors_;
};

// dir/name.
std::string JoinPath(const std::string &dir, const std::string &name);

// Whether to colour: always, never, or with auto when standard output is
// a terminal, NO_COLOR is unset or empty and TERM is not "dumb".
bool UseColor(ColorWhen when);

// "{old => new}/common" as git names a pair of paths in --stat.
std::string StatName(const std::string &path1, const std::string &path2);

// Writes the --stat lines of entries and their summary.
void WriteStatTable(Output &out, const std::vector<StatEntry> &entries,
	std::uint64_t width, const Palette &palette);

} // namespace seqdelta

#endif
