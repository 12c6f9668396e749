// compare.h --
//
//	The comparison of two texts: what GNU diff's options and the package's
//	own make of equal lines, the engine's matching of the lines, and the
//	changes that follow from it, grouped into hunks.

#ifndef SEQDELTA_TOOL_COMPARE_H
#define SEQDELTA_TOOL_COMPARE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "input.h"
#include "options.h"

namespace seqdelta {

// count1 lines of the first text from line first1 (counted from 1) are
// replaced by count2 lines of the second from first2. An empty side names
// the line before which the other side's lines go.
struct Chunk {
    std::uint32_t first1, count1, first2, count2;
    bool ignorable = false;   // all its lines are blank or match -I (-B, -I)
};

// The lines that take part (all of them, or those of --range): lo to hi,
// counted from 1; hi is lo - 1 when none does.
struct Bounds {
    std::uint32_t lo1, hi1, lo2, hi2;
};

struct Comparison {
    std::vector<Chunk> chunks;
    Bounds bounds;

    // Whether any change counts: one that -B and -I do not set aside.
    bool Differs() const;
};

// A run of chunks shown together with its context: lines first1 to
// first1 + count1 - 1 of the first text, likewise of the second, holding
// chunks[begin] to chunks[end - 1].
struct Hunk {
    std::uint32_t first1, count1, first2, count2;
    std::size_t begin, end;
};

// A POSIX basic regular expression, as GNU diff's -I and -F take them.
class PosixPattern {
public:
    PosixPattern(const std::string &pattern, bool nocase);
    PosixPattern(const PosixPattern &) = delete;
    PosixPattern &operator=(const PosixPattern &) = delete;
    ~PosixPattern();
    bool Matches(std::string_view line) const;
private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

class Comparer {
public:
    explicit Comparer(const Settings &settings);

    // Compares the two texts; throws Trouble when the engine fails.
    Comparison Compare(const Text &a, const Text &b, Engine &engine) const;

    // The options that the engine gets for the lines; also those under
    // which changed words are found.
    const EngineOptions &Options() const { return options_; }

    // The hunks of the comparison with context lines of context: changes
    // share a hunk when no more than 2 * context unchanged lines lie
    // between them; a change that -B or -I sets aside is shown only where
    // it falls inside a hunk or its context.
    static std::vector<Hunk> Hunks(const Comparison &comparison,
	    std::uint64_t context);

private:
    Comparison CompareLines(const Text &a, const Text &b, Engine &engine) const;
    bool Ignorable(const Text &a, const Text &b, const Chunk &chunk) const;
    bool IgnorableLine(std::string_view line) const;
    void MatchLines(LineSpan first, LineSpan second,
	    const EngineOptions &options, Engine &engine, MatchVector &j,
	    std::size_t offset1, std::size_t offset2) const;
    void MatchSettingAside(LineSpan first, LineSpan second,
	    const EngineOptions &options, Engine &engine,
	    MatchVector &j) const;
    bool Blank(std::string_view line) const;
    LineSpan ComparisonTexts(const Text &text, std::uint32_t lo, std::uint32_t hi,
	    Lines &expanded, std::string &storage) const;
    bool SameLines(std::string_view x, std::string_view y,
	    Engine &engine) const;

    const Settings &settings_;
    EngineOptions options_;
    // Whether an incomplete last line differs from a complete one; not
    // under the options that ignore white space at line end, for which
    // the missing newline is such white space.
    bool newlineCounts_;
    bool spaceBlank_;      // a line of white space is blank (-B)
    std::vector<std::unique_ptr<PosixPattern>> ignorePatterns_;
};

} // namespace seqdelta

#endif
