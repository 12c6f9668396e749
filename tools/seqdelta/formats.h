// formats.h --
//
//	The output formats of one pair of texts: unified (with --word-diff as
//	a variant), context, normal and side by side.

#ifndef SEQDELTA_TOOL_FORMATS_H
#define SEQDELTA_TOOL_FORMATS_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compare.h"
#include "input.h"
#include "options.h"
#include "output.h"
#include "words.h"

namespace seqdelta {

// The last line before each hunk that matches one of the -p and -F
// expressions, searched in the first text. Hunks are asked for in order.
class FunctionLines {
public:
    explicit FunctionLines(const std::vector<std::string> &patterns);
    bool Active() const { return !patterns_.empty(); }
    // The line before line first, cut to 40 bytes as diff and git cut it,
    // or an empty view.
    std::string_view Before(const Text &text, std::uint32_t first);
private:
    std::vector<std::unique_ptr<PosixPattern>> patterns_;
    std::uint32_t scanned_ = 0;
    std::string_view found_;
};

// What every format needs of one pair.
struct FilePair {
    const Text &a;
    const Text &b;
    std::string header1;   // "NAME\tTIME" or a label
    std::string header2;
    const Comparison &comparison;
};

struct Style {
    const Settings &settings;
    const Palette &palette;
    WordMarker &words;
};

void WriteUnified(Output &out, const FilePair &pair, const Style &style);
void WriteContext(Output &out, const FilePair &pair, const Style &style);
void WriteNormal(Output &out, const FilePair &pair, const Style &style);
void WriteSideBySide(Output &out, const FilePair &pair, const Style &style);

} // namespace seqdelta

#endif
