// engine.h --
//
//	The one door through which the tool reaches the comparison engine: two
//	sequences of lines, the engine's own options and rewrite lists in, the
//	matching of the lines out. Everything else (reading files, what GNU
//	diff's options mean, hunks and output) is the tool's.
//
//	The lines are byte strings without their line ends. A line of the first
//	sequence is matched with at most one line of the second, the matched
//	pairs in increasing order in both; between them the engine looks for a
//	longest common subsequence of the lines as its options make them equal.
//
//	The engine is the package's core, linked into the tool and called on
//	the lines where they lie. Tcl serves it only where the package's own
//	rules are Tcl's: the rewrite lists (Tcl regular expressions), and the
//	Unicode classes, case mapping and decoding of characters beyond ASCII
//	under the ignore options. The Tcl library is loaded, and an
//	interpreter started, the first time a comparison needs either.

#ifndef SEQDELTA_TOOL_ENGINE_H
#define SEQDELTA_TOOL_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../src/core/engine.h"
#include "trouble.h"

namespace seqdelta {

// Bits of EngineOptions::ignore, the engine's rules for equal lines: its
// -w, -b, -i and -nodigit.
constexpr unsigned kIgnoreAllSpace = IGNORE_ALL_SPACE;     // white space does not count
constexpr unsigned kIgnoreSpaceRuns = IGNORE_SPACE_CHANGE; // a run of white space counts as one blank, leading white space not at all
constexpr unsigned kIgnoreCase = IGNORE_CASE;              // case does not count (the rewrites match without regard to case too)
constexpr unsigned kIgnoreDigits = IGNORE_DIGIT;           // a run of digits counts as one digit

// One rewrite: every match of pattern (a Tcl regular expression) in a line
// is replaced by substitution (& and \1 to \9 name the match and its
// groups) before the line is compared. The output shows lines unchanged.
struct Rewrite {
    std::string pattern;
    std::string substitution;
};

// What becomes of white space (GNU diff's: blank, tab, vertical tab, form
// feed, carriage return) once the rewrites are done: nothing, white space
// at the end of a line dropped, or that and every other run of it made
// one blank. These are GNU diff's -Z and -b, here plain rules on the
// bytes rather than rewrites.
enum class SpaceRule { kKeep, kDropTrailing, kOneBlank };

// White space as GNU diff's options take it: the single-byte classes of
// the C library in the C locale (a newline never occurs inside a line).
inline bool
IsSpaceByte(
    char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

struct EngineOptions {
    unsigned ignore = 0;
    bool noEmpty = false;                // empty lines do not anchor the match
    std::vector<Rewrite> rewriteFirst;   // applied in order to the lines of the first sequence
    std::vector<Rewrite> rewriteSecond;  // and of the second
    SpaceRule space = SpaceRule::kKeep;  // after the rewrites, on both sequences
    // Pairs (line of the first, line of the second), counted from 1, that
    // must correspond: matched when they are equal, matched with nothing
    // else, and crossed by no match. Given in any order; the engine drops
    // pairs that cross or repeat earlier ones.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> align;

    // Whether two lines are equal only when their bytes are.
    bool Exact() const {
	return ignore == 0 && space == SpaceRule::kKeep && rewriteFirst.empty()
		&& rewriteSecond.empty();
    }
};

// Lines as views into one buffer, held as offsets from its start so that
// a large text costs eight bytes a line, in the form that the engine core
// reads where it lies. The buffer must stay where it is while the lines
// are used.
class Lines {
public:
    explicit Lines(const char *base = nullptr) : base_(base) {}

    const char *Base() const { return base_; }
    // The buffer, with the same lines, now lies at base.
    void Rebase(const char *base) { base_ = base; }
    void Reserve(std::size_t count) { entries_.reserve(count); }
    // The line of length bytes at offset from the start of the buffer;
    // both below 2^32.
    void Add(std::size_t offset, std::size_t length) {
	entries_.push_back(LineRef{static_cast<std::uint32_t>(offset),
		static_cast<std::uint32_t>(length)});
    }
    // A view into the buffer.
    void Add(std::string_view line) {
	Add(static_cast<std::size_t>(line.data() - base_), line.size());
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::string_view operator[](std::size_t i) const {
	return std::string_view(base_ + entries_[i].offset, entries_[i].length);
    }
    // Lines from start on, as the engine core reads them.
    LineTable Table(std::size_t start) const {
	return LineTable{base_, entries_.data() + start};
    }

private:
    const char *base_;
    std::vector<LineRef> entries_;
};

// A run of consecutive lines of a Lines, so that the engine can be given
// part of a text without a copy.
class LineSpan {
public:
    LineSpan() = default;
    LineSpan(const Lines &lines) : lines_(&lines), size_(lines.size()) {}
    LineSpan(const Lines &lines, std::size_t start, std::size_t size)
	: lines_(&lines), start_(start), size_(size) {}

    const char *Base() const { return lines_ ? lines_->Base() : nullptr; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view operator[](std::size_t i) const { return (*lines_)[start_ + i]; }
    // The lines as the engine core reads them; not for an empty span.
    LineTable Table() const { return lines_->Table(start_); }
    // count lines from start.
    LineSpan Part(std::size_t start, std::size_t count) const {
	LineSpan part;
	part.lines_ = lines_;
	part.start_ = start_ + start;
	part.size_ = count;
	return part;
    }

private:
    const Lines *lines_ = nullptr;
    std::size_t start_ = 0;
    std::size_t size_ = 0;
};

// The trouble of an engine that ran out of memory.
class OutOfMemory : public Trouble {
public:
    OutOfMemory() : Trouble("not enough memory") {}
};

// Entry i (from 1) is the line of the second sequence, from 1, matched with
// line i of the first, or 0; entry 0 is 0. The non-zero entries increase.
using MatchVector = std::vector<std::uint32_t>;

class TclSupport;

class Engine {
public:
    explicit Engine(const char *argv0);
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    ~Engine();

    // The version of the package whose engine this is, for --version.
    std::string Version() const;

    // An empty string when pattern is a regular expression the rewrites
    // accept, else the reason why not.
    std::string CheckPattern(const std::string &pattern);

    // Matches the lines; throws OutOfMemory when the engine runs out of
    // memory, Trouble when it fails otherwise.
    MatchVector Match(LineSpan first, LineSpan second,
	    const EngineOptions &options);

private:
    TclSupport &Tcl();

    const char *argv0_;
    std::unique_ptr<TclSupport> tcl_;   // started on first need
};

} // namespace seqdelta

#endif
