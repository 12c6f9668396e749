// words.cpp --
//
//	Cutting lines into words and matching them through the engine.

#include "words.h"

namespace seqdelta {

namespace {

// Changed lines longer than this many bytes are shown without word
// marks: matching the words of two long lines costs time that grows faster
// than their length, and a mark in a line that long helps little.
constexpr std::size_t kWordMarkLimit = 4000;

// The text of the token that stands for a line end in --word-diff: no
// other token has it, since two bytes of this kind never form one.
const char kLineEndToken[] = "\x01\x01";

// The explicit length of 2 matches the token's two bytes, so the array's terminating null takes no
// part.
bool
IsLineEnd(
    std::string_view token)
{
    return token == std::string_view(kLineEndToken, 2);
}

enum class Kind { Space, Word, Other };

// Takes an unsigned char because bytes from 0x80 up would be negative in a signed one and miss the
// last word test. A newline is not among the spaces and falls to Other.
Kind
KindOf(
    unsigned char c)
{
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') {
	return Kind::Space;
    }
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
	    || c == '_' || c >= 0x80) {
	return Kind::Word;
    }
    return Kind::Other;
}

// The first byte decides, since Tokenize never mixes kinds within a token.
bool
IsSpaceToken(
    std::string_view token)
{
    return !token.empty() && KindOf(static_cast<unsigned char>(token[0])) == Kind::Space;
}

} // namespace

// The tokens are views into line, in order and without gaps, so they live no longer than its
// bytes. "x += 10;" gives seven: "x", " ", "+", "=", " ", "10" and ";". An empty line gives none.
std::vector<std::string_view>
Tokenize(
    std::string_view line)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
	const Kind kind = KindOf(static_cast<unsigned char>(line[i]));
	std::size_t k = i + 1;
	if (kind != Kind::Other) {
	    while (k < line.size()
		    && KindOf(static_cast<unsigned char>(line[k])) == kind) {
		k++;
	    }
	}
	tokens.push_back(line.substr(i, k - i));
	i = k;
    }
    return tokens;
}

// The engine is kept by reference and must outlive the marker.
WordMarker::WordMarker(
    Engine &engine,
    bool nocase)
    : engine_(engine)
{
    options_.ignore = nocase ? kIgnoreCase : 0;
}

// Both lists are cleared first and filled after the last early return, so a false result leaves
// them empty.
bool
WordMarker::Mark(
    std::string_view line1,
    std::string_view line2,
    Marks &marks1,
    Marks &marks2)
{
    marks1.clear();
    marks2.clear();
    if (line1.size() > kWordMarkLimit || line2.size() > kWordMarkLimit) {
	return false;
    }
    const std::vector<std::string_view> tokens1 = Tokenize(line1);
    const std::vector<std::string_view> tokens2 = Tokenize(line2);
    if (tokens1.empty() || tokens2.empty()) {
	return false;
    }
    Lines table1(line1.data()), table2(line2.data());
    for (std::string_view token : tokens1) {
	table1.Add(token);
    }
    for (std::string_view token : tokens2) {
	table2.Add(token);
    }
    const MatchVector j = engine_.Match(table1, table2, options_);
    bool shared = false;
    // j counts from 1 on both sides, with 0 for a token that has no partner, hence the i - 1 here.
    // Shared white space does not count, but a shared "(" is enough.
    for (std::size_t i = 1; i < j.size(); i++) {
	if (j[i] && !IsSpaceToken(tokens1[i - 1])) {
	    shared = true;
	}
    }
    if (!shared) {
	return false;
    }
    // Finds the offset by pointer difference, so token must be a view into line. A token that
    // starts where the last mark stops extends it: unmatched "foo" at 0 and "(" at 3 become the
    // single range [0, 4).
    auto mark = [](Marks &marks, std::string_view line, std::string_view token) {
	const std::size_t start = static_cast<std::size_t>(token.data() - line.data());
	if (!marks.empty() && marks.back().second == start) {
	    marks.back().second = start + token.size();
	} else {
	    marks.emplace_back(start, start + token.size());
	}
    };
    // j maps old tokens to new ones, so the new tokens without a partner have to be found by
    // elimination.
    std::vector<bool> matched2(tokens2.size(), false);
    for (std::size_t i = 1; i < j.size(); i++) {
	if (j[i]) {
	    matched2[j[i] - 1] = true;
	} else {
	    mark(marks1, line1, tokens1[i - 1]);
	}
    }
    for (std::size_t k = 0; k < tokens2.size(); k++) {
	if (!matched2[k]) {
	    mark(marks2, line2, tokens2[k]);
	}
    }
    return true;
}

std::string
WordMarker::WordDiff(
    const std::vector<std::string_view> &old,
    const std::vector<std::string_view> &added,
    const Palette &palette)
{
    // The tokens of each block one after the other in a buffer of their
    // own, each line followed by the line end token.
    auto tokensOf = [](const std::vector<std::string_view> &lines, std::string &buffer,
	    std::vector<std::pair<std::size_t, std::size_t>> &places) {
	for (std::string_view line : lines) {
	    for (std::string_view token : Tokenize(line)) {
		// Offsets are stored rather than views because the buffer may move as it grows; they
		// become tokens once both buffers are complete.
		places.emplace_back(buffer.size(), token.size());
		buffer.append(token.data(), token.size());
	    }
	    places.emplace_back(buffer.size(), 2);
	    buffer += kLineEndToken;
	}
    };
    std::string buffer1, buffer2;
    std::vector<std::pair<std::size_t, std::size_t>> places1, places2;
    tokensOf(old, buffer1, places1);
    tokensOf(added, buffer2, places2);
    Lines tokens1(buffer1.data()), tokens2(buffer2.data());
    for (const auto &[start, length] : places1) {
	tokens1.Add(start, length);
    }
    for (const auto &[start, length] : places2) {
	tokens2.Add(start, length);
    }
    const MatchVector j = engine_.Match(tokens1, tokens2, options_);
    const std::size_t m = tokens1.size();
    const std::size_t n = tokens2.size();

    // Runs of equal, removed and added tokens, line ends as newlines.
    enum { kEqual, kRemoved, kAdded };
    std::vector<std::pair<int, std::string>> runs;
    auto emit = [&](int kind, std::string_view token) {
	if (runs.empty() || runs.back().first != kind) {
	    runs.emplace_back(kind, std::string());
	}
	if (IsLineEnd(token)) {
	    runs.back().second += '\n';
	} else {
	    runs.back().second.append(token.data(), token.size());
	}
    };
    // Merges both lists, relying on partners in j that increase. Removed tokens go first, then
    // added ones up to the partner of i, then the pair itself. With old "a", "b", "c", new "a",
    // "x", "c" and partners 1, 0, 3, this emits equal a, removed b, added x, equal c.
    std::size_t i = 1, k = 1;
    while (i <= m || k <= n) {
	if (i <= m && j[i] == 0) {
	    emit(kRemoved, tokens1[i - 1]);
	    i++;
	} else if (k <= n && (i > m || k < j[i])) {
	    emit(kAdded, tokens2[k - 1]);
	    k++;
	} else {
	    // The new side's text is used because, with case ignored, a pair may differ in spelling.
	    emit(kEqual, tokens2[k - 1]);
	    i++;
	    k++;
	}
    }

    std::string out;
    for (const auto &[kind, text] : runs) {
	if (kind == kEqual) {
	    out += text;
	    continue;
	}
	const std::string open = (kind == kRemoved ? palette.deleted : palette.inserted)
		+ (kind == kRemoved ? "[-" : "{+");
	const std::string close = (kind == kRemoved ? "-]" : "+}") + palette.reset;
	std::size_t start = 0;
	// Marks are closed before each newline and reopened after it, so none spans two lines: a
	// removed "ab\ncd" becomes "[-ab-]", a newline and "[-cd-]". Empty pieces get no marks.
	while (start <= text.size()) {
	    std::size_t nl = text.find('\n', start);
	    const std::size_t stop = nl == std::string::npos ? text.size() : nl;
	    if (stop > start) {
		out += open;
		out.append(text, start, stop - start);
		out += close;
	    }
	    if (nl == std::string::npos) {
		break;
	    }
	    out += '\n';
	    start = nl + 1;
	}
    }
    return out;
}

// The ranges must be ascending, disjoint and within line, as Mark builds them; otherwise the
// unsigned start - at would wrap around. Without marks the line is copied unchanged.
void
AppendMarked(
    std::string &out,
    std::string_view line,
    const Marks &marks,
    const std::string &on,
    const std::string &off)
{
    std::size_t at = 0;
    for (const auto &[start, stop] : marks) {
	out.append(line.data() + at, start - at);
	out += on;
	out.append(line.data() + start, stop - start);
	out += off;
	at = stop;
    }
    out.append(line.data() + at, line.size() - at);
}

} // namespace seqdelta
