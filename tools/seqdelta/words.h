// words.h --
//
//	Changed words: the words of two lines matched by the engine, as the
//	colour output marks them and --word-diff shows them.
//
//	A line is cut into tokens: runs of word characters (letters, digits,
//	the underscore and every byte of a multi-byte character), runs of
//	white space, and each other character on its own. Two lines' tokens
//	are compared like the lines of two files.

#ifndef SEQDELTA_TOOL_WORDS_H
#define SEQDELTA_TOOL_WORDS_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine.h"
#include "output.h"

namespace seqdelta {

// Byte ranges [first, second) of a line.
using Marks = std::vector<std::pair<std::size_t, std::size_t>>;

std::vector<std::string_view> Tokenize(std::string_view line);

class WordMarker {
public:
    WordMarker(Engine &engine, bool nocase);

    // The stretches of two lines that differ, as ranges of each line.
    // Returns false, and no marks, when the lines share no word (a line
    // rewritten from scratch is shown plainly rather than as one long
    // mark) or are too long to be worth it.
    bool Mark(std::string_view line1, std::string_view line2,
	    Marks &marks1, Marks &marks2);

    // The changed words of a block of removed lines against a block of
    // added lines, as --word-diff shows them: the text of the new lines
    // with the removed words as [-...-] and the added ones as {+...+},
    // line by line, every line ending in a newline. Equal words are shown
    // as the new lines have them; in colour the marks are coloured too.
    std::string WordDiff(const std::vector<std::string_view> &old,
	    const std::vector<std::string_view> &added, const Palette &palette);

private:
    Engine &engine_;
    EngineOptions options_;
};

// Appends line to out with the ranges of marks between on and off.
void AppendMarked(std::string &out, std::string_view line, const Marks &marks,
	const std::string &on, const std::string &off);

} // namespace seqdelta

#endif
