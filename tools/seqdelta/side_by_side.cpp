// side_by_side.cpp --
//
//	Two columns, the lines of the first text on the left and those of the
//	second on the right, with a gutter mark between them: nothing for a
//	common line, | for a changed one, < for a line only on the left and >
//	for one only on the right, \ and / for lines whose text is the same
//	but of which only the right or only the left one ends in a newline. The columns are laid out as diff -y lays
//	them out for the same width, so that the two outputs can be compared
//	column for column: the right column starts at a tab stop near the
//	middle, each column is as wide as fits both, and the gutter mark sits
//	halfway between the end of the left column and the start of the right
//	one. Text is measured in display columns (a wide character takes two,
//	a combining or control character none, nor does a byte that is not
//	part of a character); what does not fit is cut.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cwchar>

#include "formats.h"

namespace seqdelta {

namespace {

struct Layout {
    std::int64_t tab;      // tab stops every tab columns
    std::int64_t half;     // the width of each column's text
    std::int64_t right;    // where the right column starts
    std::int64_t gutter;   // where the gutter mark goes
};

Layout
MakeLayout(
    std::uint64_t width,
    std::uint64_t tabSize)
{
    const std::int64_t w = static_cast<std::int64_t>(std::min<std::uint64_t>(width, INT_MAX));
    const std::int64_t t = static_cast<std::int64_t>(tabSize);
    const std::int64_t offset = (w + t + 3) / (2 * t) * t;
    const std::int64_t half = std::max<std::int64_t>(0, std::min(offset - 3, w - offset));
    Layout layout;
    layout.tab = t;
    layout.half = half;
    layout.right = half > 0 ? offset : w;
    layout.gutter = (half + layout.right - 1) / 2;
    return layout;
}

// Blanks from column from to column to: tabs where a tab stop is reached,
// then spaces.
void
Pad(
    std::string &out,
    std::int64_t from,
    std::int64_t to,
    const Layout &layout,
    const Style &style)
{
    if (!style.settings.expandTabs) {
	for (std::int64_t next = (from / layout.tab + 1) * layout.tab; next <= to;
		next = (from / layout.tab + 1) * layout.tab) {
	    out += '\t';
	    from = next;
	}
    }
    if (to > from) {
	out.append(static_cast<std::size_t>(to - from), ' ');
    }
}

// Writes the text of one column, which starts at column start, and
// returns the column where it ends. What does not fit into the column is
// left out, but still counted, so that a carriage return after it brings
// the text back into view as it would on a terminal. The right column
// keeps a tab that would reach its very end out, as diff does. marks, when
// given, are the byte ranges of line to show marked.
std::int64_t
AppendColumn(
    std::string &out,
    std::string_view line,
    std::int64_t start,
    bool rightColumn,
    const Layout &layout,
    const Style &style,
    const Marks *marks)
{
    const bool singleByte = MB_CUR_MAX == 1;
    const bool expand = style.settings.expandTabs;
    const std::int64_t half = layout.half;
    std::mbstate_t state{};
    std::int64_t column = 0;   // relative to start, counting what is left out
    std::int64_t position = 0; // where the cursor is, after what is shown
    std::size_t markIndex = 0;
    bool marked = false;
    auto setMarked = [&](std::size_t at) {
	if (!marks) {
	    return;
	}
	while (markIndex < marks->size() && (*marks)[markIndex].second <= at) {
	    markIndex++;
	}
	const bool want = markIndex < marks->size() && (*marks)[markIndex].first <= at;
	if (want != marked) {
	    out += want ? style.palette.mark : style.palette.unmark;
	    marked = want;
	}
    };
    auto show = [&](std::size_t at, std::size_t length) {
	setMarked(at);
	out.append(line.data() + at, length);
    };

    std::size_t i = 0;
    while (i < line.size()) {
	const unsigned char c = static_cast<unsigned char>(line[i]);
	if (c == '\t') {
	    // Tab stops count from the start of the column.
	    const std::int64_t next = (column / layout.tab + 1) * layout.tab;
	    if (expand) {
		// Spaces, as many as fit.
		const std::int64_t stop = std::min(next, half);
		if (stop > column) {
		    setMarked(i);
		    out.append(static_cast<std::size_t>(stop - column), ' ');
		    position = stop;
		}
	    } else if (rightColumn ? next < half : next <= half) {
		show(i, 1);
		position = next;
	    }
	    column = next;
	    i++;
	    continue;
	}
	if (c == '\r') {
	    // Back to the start of the line, then on to that of the column.
	    show(i, 1);
	    Pad(out, 0, start, layout, style);
	    column = position = 0;
	    i++;
	    continue;
	}
	if (c == '\b') {
	    show(i, 1);
	    column = std::max<std::int64_t>(0, column - 1);
	    position = std::max<std::int64_t>(0, position - 1);
	    i++;
	    continue;
	}
	std::size_t length = 1;
	std::int64_t width = 0;
	bool fits;
	if (singleByte) {
	    width = std::isprint(c) ? 1 : 0;
	    fits = column + width <= half;
	} else {
	    wchar_t wc;
	    const std::size_t got = std::mbrtowc(&wc, line.data() + i, line.size() - i, &state);
	    if (got == static_cast<std::size_t>(-1) || got == static_cast<std::size_t>(-2)) {
		// A byte that is not part of a character takes no column,
		// but is shown only inside the column.
		state = std::mbstate_t{};
		fits = column < half;
	    } else {
		length = got == 0 ? 1 : got;
		const int w = wcwidth(wc);
		width = w < 0 ? 0 : w;
		fits = column + width <= half;
	    }
	}
	if (fits) {
	    show(i, length);
	    position = column + width;
	}
	column += width;
	i += length;
    }
    if (marked) {
	out += style.palette.unmark;
    }
    return start + position;
}

} // namespace

void
WriteSideBySide(
    Output &out,
    const FilePair &pair,
    const Style &style)
{
    const Settings &settings = style.settings;
    const Palette &palette = style.palette;
    // With tabs expanded the columns need not start at tab stops.
    Layout layout = MakeLayout(settings.width, settings.expandTabs ? 1 : settings.tabSize);
    layout.tab = static_cast<std::int64_t>(settings.tabSize);
    const Bounds &bounds = pair.comparison.bounds;

    // One row. left or right is null where that side has no line.
    auto row = [&](const std::string_view *left, const std::string_view *right,
	    char gutter, const Marks *marks1, const Marks *marks2) {
	std::string text;
	std::int64_t column = 0;
	if (left) {
	    if (gutter != ' ') {
		text += palette.deleted;
	    }
	    column = AppendColumn(text, *left, 0, false, layout, style, marks1);
	    if (gutter != ' ') {
		text += palette.reset;
	    }
	}
	if (gutter == ' ' && settings.leftColumn) {
	    gutter = '(';
	    right = nullptr;
	}
	if (gutter != ' ') {
	    Pad(text, column, layout.gutter, layout, style);
	    text += gutter;
	    column = layout.gutter + 1;
	}
	if (right && !right->empty()) {
	    Pad(text, column, layout.right, layout, style);
	    if (gutter != ' ') {
		text += palette.inserted;
	    }
	    AppendColumn(text, *right, layout.right, true, layout, style, marks2);
	    if (gutter != ' ') {
		text += palette.reset;
	    }
	}
	text += '\n';
	out << text;
    };

    std::uint32_t i = bounds.lo1, k = bounds.lo2;
    auto common = [&](std::uint32_t stop) {
	for (; i < stop; i++, k++) {
	    if (!settings.suppressCommon) {
		const std::string_view left = pair.a.lines[i - 1];
		const std::string_view right = pair.b.lines[k - 1];
		row(&left, &right, ' ', nullptr, nullptr);
	    }
	}
    };
    for (const Chunk &chunk : pair.comparison.chunks) {
	common(chunk.first1);
	const std::uint32_t pairs = std::min(chunk.count1, chunk.count2);
	for (std::uint32_t p = 0; p < std::max(chunk.count1, chunk.count2); p++) {
	    const std::string_view leftLine = p < chunk.count1
		    ? pair.a.lines[chunk.first1 - 1 + p] : std::string_view();
	    const std::string_view rightLine = p < chunk.count2
		    ? pair.b.lines[chunk.first2 - 1 + p] : std::string_view();
	    const std::string_view *left = p < chunk.count1 ? &leftLine : nullptr;
	    const std::string_view *right = p < chunk.count2 ? &rightLine : nullptr;
	    Marks marks1, marks2;
	    if (p < pairs && palette.On()) {
		style.words.Mark(*left, *right, marks1, marks2);
	    }
	    char gutter = p < pairs ? '|' : left ? '<' : '>';
	    if (p < pairs && *left == *right) {
		// The same text, but only one of the two lines ends in a
		// newline.
		gutter = pair.a.incomplete && chunk.first1 + p == pair.a.lines.size()
			? '\\' : '/';
	    }
	    row(left, right, gutter, &marks1, &marks2);
	}
	i = chunk.first1 + chunk.count1;
	k = chunk.first2 + chunk.count2;
    }
    common(bounds.hi1 + 1);
}

} // namespace seqdelta
