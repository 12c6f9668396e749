// formats.cpp --
//
//	The patch formats: unified, context and normal diffs, as GNU patch and
//	git apply read them, and unified with its changes shown word by word.

#include "formats.h"

#include <algorithm>

namespace seqdelta {

namespace {

// Turns the chunks of one comparison into patch text. Each writer walks the hunks from
// Comparer::Hunks, builds the text of a hunk or chunk in a string and hands it to Output in one
// piece. Lines go through AppendLine, which adds prefix, colour and word marks, and EndsIncomplete
// decides after each whether the no-newline notice follows; the word diff takes its own path
// through WordMarker. Line numbers in hunks and chunks count from 1 while the line arrays count
// from 0, hence the many "- 1". FunctionLines keeps its place between hunks, so the hunks must be
// visited in ascending order.
const char kNoNewline[] = "\\ No newline at end of file\n";

// Function lines are cut to this many bytes.
constexpr std::size_t kFunctionLineLimit = 40;

// A line's text for the output: as it is, or under -t with its tabs
// expanded.
std::string_view
Shown(
    std::string_view line,
    const Settings &settings,
    std::string &scratch)
{
    // The returned view points either into the text or into scratch, so scratch must outlive its
    // use.
    if (!settings.expandTabs || line.find('\t') == std::string_view::npos) {
	return line;
    }
    scratch.clear();
    std::uint64_t column = 0;
    for (char c : line) {
	if (c == '\t') {
	    // Goes to the next multiple of tabSize, which must not be zero. With tabSize 8, "ab" and a
	    // tab stand at column 2, next is 8, and six spaces are added; a tab already at column 8
	    // goes to 16.
	    const std::uint64_t next = (column / settings.tabSize + 1) * settings.tabSize;
	    scratch.append(static_cast<std::size_t>(next - column), ' ');
	    column = next;
	} else {
	    scratch += c;
	    // UTF-8 continuation bytes (10xxxxxx) take no column, so a two-byte letter moves the next
	    // tab stop by one and not by two.
	    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
		column++;
	    }
	}
    }
    return scratch;
}

bool
EndsIncomplete(
    const Text &text,
    std::uint32_t line)
{
    // Line counts from 1, so only the last line of the text can match.
    return text.incomplete && line == text.lines.size();
}

// Appends one changed or context line: its prefix, the line with its
// changed words marked (when marks is given), in colour tint.
void
AppendLine(
    std::string &out,
    const std::string &tint,
    std::string_view prefix,
    std::string_view line,
    const Marks *marks,
    const Style &style)
{
    const Palette &palette = style.palette;
    out += tint;
    out.append(prefix.data(), prefix.size());
    // The marks were worked out on the raw line and would not fit one whose tabs have become
    // spaces, so under tab expansion the line is written without them.
    if (marks && !marks->empty() && !style.settings.expandTabs) {
	AppendMarked(out, line, *marks, palette.mark, palette.unmark);
    } else {
	std::string scratch;
	const std::string_view shown = Shown(line, style.settings, scratch);
	out.append(shown.data(), shown.size());
    }
    // The reset comes before the newline, so that the colour never runs on into the next line.
    // Context lines pass an empty tint and get no reset either.
    if (!tint.empty()) {
	out += palette.reset;
    }
    out += '\n';
}

// The word marks of the k-th removed and k-th added line of a change, in
// colour only.
void
MarkPairs(
    const Text &a,
    const Text &b,
    const Chunk &chunk,
    const Style &style,
    std::vector<Marks> &marks1,
    std::vector<Marks> &marks2)
{
    // Sized even when no marks are made, because the writers take the address of marks1[k] and
    // marks2[k] for each line of the chunk.
    marks1.assign(chunk.count1, Marks());
    marks2.assign(chunk.count2, Marks());
    if (!style.palette.On()) {
	return;
    }
    // Lines are paired by position. With three removed and two added lines, the first two pairs
    // are marked and the third removed line keeps its empty marks.
    const std::uint32_t pairs = std::min(chunk.count1, chunk.count2);
    for (std::uint32_t k = 0; k < pairs; k++) {
	style.words.Mark(a.lines[chunk.first1 - 1 + k], b.lines[chunk.first2 - 1 + k],
		marks1[k], marks2[k]);
    }
}

std::string
UnifiedRange(
    std::uint32_t first,
    std::uint32_t count)
{
    if (count == 0) {
	return std::to_string(first - 1) + ",0";
    }
    if (count == 1) {
	return std::to_string(first);
    }
    return std::to_string(first) + "," + std::to_string(count);
}

// "a,b" of the context and normal formats: the first and last line, the
// line before when there is none.
std::string
LineRange(
    std::uint32_t first,
    std::uint32_t count)
{
    // Unlike UnifiedRange, the second number is the last line and not a count: first 5 and count 3
    // give "5,7", and count 0 gives just "4".
    if (count == 0) {
	return std::to_string(first - 1);
    }
    if (count == 1) {
	return std::to_string(first);
    }
    return std::to_string(first) + "," + std::to_string(first + count - 1);
}

void
WriteHeaders(
    Output &out,
    const FilePair &pair,
    const Style &style,
    const char *prefix1,
    const char *prefix2)
{
    // The prefixes come from the caller because "--- " stands for the first file in the unified
    // format but for the second in the context format.
    const Palette &palette = style.palette;
    std::string text;
    text += palette.header + prefix1 + pair.header1 + palette.reset + "\n";
    text += palette.header + prefix2 + pair.header2 + palette.reset + "\n";
    out << text;
}

} // namespace

FunctionLines::FunctionLines(
    const std::vector<std::string> &patterns)
{
    for (const std::string &pattern : patterns) {
	patterns_.push_back(std::make_unique<PosixPattern>(pattern, false));
    }
}

std::string_view
FunctionLines::Before(
    const Text &text,
    std::uint32_t first)
{
    for (; scanned_ + 1 < first && scanned_ < text.lines.size(); scanned_++) {
	const std::string_view line = text.lines[scanned_];
	for (const auto &pattern : patterns_) {
	    if (pattern->Matches(line)) {
		found_ = line;
		break;
	    }
	}
    }
    std::string_view shown = found_.substr(0, std::min(found_.size(), kFunctionLineLimit));
    // As diff shows it: without the white space that the cut leaves at
    // its end.
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t'
	    || shown.back() == '\r' || shown.back() == '\v' || shown.back() == '\f')) {
	shown.remove_suffix(1);
    }
    return shown;
}

void
WriteUnified(
    Output &out,
    const FilePair &pair,
    const Style &style)
{
    const Settings &settings = style.settings;
    const Palette &palette = style.palette;
    const std::vector<Chunk> &chunks = pair.comparison.chunks;
    const std::string context = settings.initialTab ? "\t" : " ";
    const std::string minus = settings.initialTab ? "-\t" : "-";
    const std::string plus = settings.initialTab ? "+\t" : "+";
    FunctionLines functions(settings.functionLines);

    WriteHeaders(out, pair, style, "--- ", "+++ ");
    for (const Hunk &hunk : Comparer::Hunks(pair.comparison, settings.context)) {
	std::string text = palette.hunk + "@@ -" + UnifiedRange(hunk.first1, hunk.count1)
		+ " +" + UnifiedRange(hunk.first2, hunk.count2) + " @@";
	if (functions.Active()) {
	    // The search ends before the hunk's first line, leading context included, so a function
	    // line that the hunk itself shows is not repeated here.
	    const std::string_view line = functions.Before(pair.a, hunk.first1);
	    if (!line.empty()) {
		text += " ";
		text.append(line.data(), line.size());
	    }
	}
	text += palette.reset + "\n";

	std::uint32_t i = hunk.first1;
	// Writes the unchanged lines from i up to but not including stop, taken from the first text.
	// The line number i is shared with the chunk loop, which moves it past the removed lines.
	auto contextUpTo = [&](std::uint32_t stop) {
	    for (; i < stop; i++) {
		const std::string_view line = pair.a.lines[i - 1];
		// In a word diff, context lines carry no prefix column.
		if (settings.wordDiff) {
		    text.append(line.data(), line.size());
		    text += '\n';
		    continue;
		}
		AppendLine(text, "", context, line, nullptr, style);
		if (EndsIncomplete(pair.a, i)) {
		    text += kNoNewline;
		}
	    }
	};
	for (std::size_t c = hunk.begin; c < hunk.end; c++) {
	    const Chunk &chunk = chunks[c];
	    contextUpTo(chunk.first1);
	    if (settings.wordDiff) {
		// The whole chunk goes to WordDiff at once, not line by line, so its two sides may differ
		// in their number of lines.
		std::vector<std::string_view> old, added;
		for (std::uint32_t k = 0; k < chunk.count1; k++) {
		    old.push_back(pair.a.lines[chunk.first1 - 1 + k]);
		}
		for (std::uint32_t k = 0; k < chunk.count2; k++) {
		    added.push_back(pair.b.lines[chunk.first2 - 1 + k]);
		}
		text += style.words.WordDiff(old, added, palette);
	    } else {
		std::vector<Marks> marks1, marks2;
		MarkPairs(pair.a, pair.b, chunk, style, marks1, marks2);
		for (std::uint32_t k = 0; k < chunk.count1; k++) {
		    AppendLine(text, palette.deleted, minus,
			    pair.a.lines[chunk.first1 - 1 + k], &marks1[k], style);
		    if (EndsIncomplete(pair.a, chunk.first1 + k)) {
			text += kNoNewline;
		    }
		}
		for (std::uint32_t k = 0; k < chunk.count2; k++) {
		    AppendLine(text, palette.inserted, plus,
			    pair.b.lines[chunk.first2 - 1 + k], &marks2[k], style);
		    if (EndsIncomplete(pair.b, chunk.first2 + k)) {
			text += kNoNewline;
		    }
		}
	    }
	    // Skips what the chunk removed. For a pure insertion count1 is 0 and i stays, so the line
	    // after the insertion is still written as context.
	    i = chunk.first1 + chunk.count1;
	}
	// What is left after the last chunk is the trailing context.
	contextUpTo(hunk.first1 + hunk.count1);
	out << text;
    }
}

void
WriteContext(
    Output &out,
    const FilePair &pair,
    const Style &style)
{
    const Settings &settings = style.settings;
    const Palette &palette = style.palette;
    const std::vector<Chunk> &chunks = pair.comparison.chunks;
    const std::string gap = settings.initialTab ? "\t" : " ";
    FunctionLines functions(settings.functionLines);

    WriteHeaders(out, pair, style, "*** ", "--- ");
    for (const Hunk &hunk : Comparer::Hunks(pair.comparison, settings.context)) {
	std::string text = palette.hunk + "***************";
	if (functions.Active()) {
	    const std::string_view line = functions.Before(pair.a, hunk.first1);
	    if (!line.empty()) {
		text += " ";
		text.append(line.data(), line.size());
	    }
	}
	text += palette.reset + "\n";

	// Taken over the whole hunk, before either side is written: a single removal anywhere makes
	// the first side list all its lines.
	bool removes = false, adds = false;
	std::vector<std::vector<Marks>> marks1(hunk.end - hunk.begin);
	std::vector<std::vector<Marks>> marks2(hunk.end - hunk.begin);
	for (std::size_t c = hunk.begin; c < hunk.end; c++) {
	    removes = removes || chunks[c].count1 > 0;
	    adds = adds || chunks[c].count2 > 0;
	    // Marks need both texts, but the sides are written one after the other, so they are made
	    // here for each chunk and kept until its side is written.
	    MarkPairs(pair.a, pair.b, chunks[c], style,
		    marks1[c - hunk.begin], marks2[c - hunk.begin]);
	}

	// One side of the hunk: its range line, then, when the side has
	// changes of its own, its lines.
	auto side = [&](const Text &t, std::uint32_t first, std::uint32_t count,
		bool changes, const char *open, const char *close, bool old) {
	    text += palette.hunk + open + LineRange(first, count) + close
		    + palette.reset + "\n";
	    // A side with nothing of its own to show would only repeat the context that the other side
	    // lists, so its range line is enough.
	    if (!changes) {
		return;
	    }
	    std::uint32_t line = first;
	    // Runs one step past the last chunk to write the trailing context. In that step chunks[c]
	    // is not part of the hunk and must not be read; start is then the line after the side's
	    // last, for example 10 for first 3 and count 7.
	    for (std::size_t c = hunk.begin; c <= hunk.end; c++) {
		const bool last = c == hunk.end;
		const std::uint32_t start = last ? first + count
			: (old ? chunks[c].first1 : chunks[c].first2);
		for (; line < start; line++) {
		    AppendLine(text, "", " " + gap, t.lines[line - 1], nullptr, style);
		    if (EndsIncomplete(t, line)) {
			text += kNoNewline;
		    }
		}
		if (last) {
		    break;
		}
		const Chunk &chunk = chunks[c];
		const std::uint32_t n = old ? chunk.count1 : chunk.count2;
		// A chunk that both removes and adds is shown with "!" on both sides; otherwise its lines
		// get "-" or "+", and on the other side n is 0 and nothing is written.
		const bool both = chunk.count1 > 0 && chunk.count2 > 0;
		const std::string prefix = std::string(both ? "!" : old ? "-" : "+") + gap;
		const std::vector<Marks> &marks = old ? marks1[c - hunk.begin]
			: marks2[c - hunk.begin];
		for (std::uint32_t k = 0; k < n; k++) {
		    AppendLine(text, old ? palette.deleted : palette.inserted, prefix,
			    t.lines[line - 1], &marks[k], style);
		    if (EndsIncomplete(t, line)) {
			text += kNoNewline;
		    }
		    line++;
		}
	    }
	};
	side(pair.a, hunk.first1, hunk.count1, removes, "*** ", " ****", true);
	side(pair.b, hunk.first2, hunk.count2, adds, "--- ", " ----", false);
	out << text;
    }
}

void
WriteNormal(
    Output &out,
    const FilePair &pair,
    const Style &style)
{
    const Settings &settings = style.settings;
    const Palette &palette = style.palette;
    const std::vector<Chunk> &chunks = pair.comparison.chunks;
    const std::string gap = settings.initialTab ? "\t" : " ";
    // With no context asked for, a hunk holds just changes, and each chunk gets its own command
    // line.
    for (const Hunk &hunk : Comparer::Hunks(pair.comparison, 0)) {
	for (std::size_t c = hunk.begin; c < hunk.end; c++) {
	    const Chunk &chunk = chunks[c];
	    std::string text = palette.hunk;
	    if (chunk.count1 == 0) {
		text += std::to_string(chunk.first1 - 1) + "a"
			+ LineRange(chunk.first2, chunk.count2);
	    } else if (chunk.count2 == 0) {
		text += LineRange(chunk.first1, chunk.count1) + "d"
			+ std::to_string(chunk.first2 - 1);
	    } else {
		text += LineRange(chunk.first1, chunk.count1) + "c"
			+ LineRange(chunk.first2, chunk.count2);
	    }
	    text += palette.reset + "\n";
	    std::vector<Marks> marks1, marks2;
	    MarkPairs(pair.a, pair.b, chunk, style, marks1, marks2);
	    for (std::uint32_t k = 0; k < chunk.count1; k++) {
		AppendLine(text, palette.deleted, "<" + gap,
			pair.a.lines[chunk.first1 - 1 + k], &marks1[k], style);
		if (EndsIncomplete(pair.a, chunk.first1 + k)) {
		    text += kNoNewline;
		}
	    }
	    // Only a change has two blocks to separate.
	    if (chunk.count1 > 0 && chunk.count2 > 0) {
		text += "---\n";
	    }
	    for (std::uint32_t k = 0; k < chunk.count2; k++) {
		AppendLine(text, palette.inserted, ">" + gap,
			pair.b.lines[chunk.first2 - 1 + k], &marks2[k], style);
		if (EndsIncomplete(pair.b, chunk.first2 + k)) {
		    text += kNoNewline;
		}
	    }
	    out << text;
	}
    }
}

} // namespace seqdelta
