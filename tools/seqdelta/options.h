// options.h --
//
//	The command line: what each option sets, and the parser that reads
//	options the way GNU tools do (clusters of short options, long options
//	by any unique beginning, --name=VALUE, options and operands in any
//	order, "--" ending the options).

#ifndef SEQDELTA_TOOL_OPTIONS_H
#define SEQDELTA_TOOL_OPTIONS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"

namespace seqdelta {

enum class Format {
    Unified,
    Context,
    Normal,
    SideBySide,
};

enum class ColorWhen { Auto, Always, Never };

struct Settings {
    // Output.
    Format format = Format::Unified;
    bool formatGiven = false;
    std::uint64_t context = 3;
    bool brief = false;               // -q
    bool reportIdentical = false;     // -s
    bool chunks = false;              // --chunks
    bool stat = false;                // --stat
    std::uint64_t statWidth = 80;
    bool wordDiff = false;            // --word-diff
    ColorWhen color = ColorWhen::Auto;
    std::vector<std::string> labels;
    bool text = false;                // -a
    bool initialTab = false;          // -T
    std::vector<std::string> functionLines;   // -p, -F: regular expressions

    // Side by side.
    std::uint64_t width = 130;
    bool leftColumn = false;
    bool suppressCommon = false;
    bool expandTabs = false;          // -t
    std::uint64_t tabSize = 8;

    // Comparison, as GNU diff's options name it.
    bool ignoreCase = false;          // -i
    bool ignoreAllSpace = false;      // -w
    bool ignoreSpaceChange = false;   // -b
    bool ignoreTrailingSpace = false; // -Z
    bool ignoreTabExpansion = false;  // -E
    bool ignoreBlankLines = false;    // -B
    bool stripTrailingCr = false;
    std::vector<std::string> ignoreMatching;  // -I: regular expressions

    // Comparison, as the package names it.
    bool spaceRuns = false;           // the package's -b
    bool noDigit = false;
    bool noEmpty = false;
    std::vector<Rewrite> rewriteFirst;    // --regsub and --regsub-left, in order
    std::vector<Rewrite> rewriteSecond;   // --regsub and --regsub-right, in order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> align;
    std::vector<std::uint32_t> range;     // from1 to1 from2 to2, or empty
    // The rewrite patterns with the option that gave each, to be checked
    // by the engine.
    std::vector<std::pair<std::string, std::string>> patterns;

    // Directories.
    bool recursive = false;           // -r
    bool newFile = false;             // -N
    bool newFileFirstOnly = false;    // --unidirectional-new-file
    std::vector<std::string> excludes;

    bool help = false;
    bool version = false;
    std::vector<std::string> operands;
    // The option words as given, for the "diff ..." line before each
    // pair of files of a directory comparison.
    std::vector<std::string> optionWords;
};

// Reads the command line (without the program name); throws UsageError.
Settings ParseCommandLine(const std::vector<std::string> &args);

// Checks what needs the engine's regular expressions; throws UsageError.
void CheckRewritePatterns(const Settings &settings, Engine &engine);

// The text of --help.
std::string UsageText(const std::string &version);

} // namespace seqdelta

#endif
