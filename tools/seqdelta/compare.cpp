// compare.cpp --
//
//	From two texts to their changes and hunks.
//
//	GNU diff's options become the engine's options: -i and -w are the
//	engine's own rules for case and white space; -b and -Z are its rules
//	for white space that follow the user's own --regsub rewrites (as the
//	engine applies its ignore rules after the rewrites); -E expands tabs in the lines the engine compares; --strip-trailing-cr
//	is applied when the lines are cut. -B and -I do not change which lines
//	are equal: they set changes aside after the matching.

#include "compare.h"

#include <algorithm>
#include <regex.h>

#include "trouble.h"

namespace seqdelta {

namespace {

// Lines lo to hi of one text as a range; lo is clamped to one past the
// last line, so that a range that starts beyond the end names where the
// text ends.
void
Region(
    std::size_t size,
    const std::vector<std::uint32_t> &range,
    int side,
    std::uint32_t &lo,
    std::uint32_t &hi)
{
    const std::uint32_t count = static_cast<std::uint32_t>(size);
    if (range.empty()) {
	lo = 1;
	hi = count;
	return;
    }
    std::uint32_t from = range[2 * side];
    std::uint32_t to = range[2 * side + 1];
    if (to < from) {
	// The package takes the one line at the start of such a range.
	to = from;
    }
    if (from > count) {
	lo = count + 1;
	hi = count;
	return;
    }
    lo = from;
    hi = std::min(to, count);
}

} // namespace

struct PosixPattern::Compiled {
    regex_t re;
};

PosixPattern::PosixPattern(
    const std::string &pattern,
    bool nocase)
    : compiled_(std::make_unique<Compiled>())
{
    if (regcomp(&compiled_->re, pattern.c_str(),
	    REG_NOSUB | (nocase ? REG_ICASE : 0)) != 0) {
	// The command line has been checked.
	throw Trouble("invalid regular expression '" + pattern + "'");
    }
}

PosixPattern::~PosixPattern()
{
    regfree(&compiled_->re);
}

bool
PosixPattern::Matches(
    std::string_view line) const
{
    // regexec needs a terminated string; a NUL byte ends the line for it.
    const std::string copy(line);
    return regexec(&compiled_->re, copy.c_str(), 0, nullptr, 0) == 0;
}

bool
Comparison::Differs() const
{
    return std::any_of(chunks.begin(), chunks.end(),
	    [](const Chunk &chunk) { return !chunk.ignorable; });
}

Comparer::Comparer(
    const Settings &settings)
    : settings_(settings)
{
    options_.ignore = (settings.ignoreAllSpace ? kIgnoreAllSpace : 0)
	    | (settings.spaceRuns ? kIgnoreSpaceRuns : 0)
	    | (settings.ignoreCase ? kIgnoreCase : 0)
	    | (settings.noDigit ? kIgnoreDigits : 0);
    options_.noEmpty = settings.noEmpty;
    options_.rewriteFirst = settings.rewriteFirst;
    options_.rewriteSecond = settings.rewriteSecond;
    if (!settings.ignoreAllSpace) {
	if (settings.ignoreSpaceChange) {
	    options_.space = SpaceRule::kOneBlank;
	} else if (settings.ignoreTrailingSpace) {
	    options_.space = SpaceRule::kDropTrailing;
	}
    }
    newlineCounts_ = !(settings.ignoreAllSpace || settings.ignoreSpaceChange
	    || settings.ignoreTrailingSpace);
    spaceBlank_ = !newlineCounts_;
    for (const std::string &pattern : settings.ignoreMatching) {
	ignorePatterns_.push_back(
		std::make_unique<PosixPattern>(pattern, settings.ignoreCase));
    }
}

// The lines lo to hi of the text as the engine compares them: the lines
// themselves where they are, or under -E with their tabs expanded, one
// after the other in storage, as expanded.
LineSpan
Comparer::ComparisonTexts(
    const Text &text,
    std::uint32_t lo,
    std::uint32_t hi,
    Lines &expanded,
    std::string &storage) const
{
    if (hi < lo) {
	return LineSpan();
    }
    const LineSpan lines(text.lines, lo - 1, hi - lo + 1);
    if (!settings_.ignoreTabExpansion) {
	return lines;
    }
    const std::uint64_t tab = settings_.tabSize;
    std::vector<std::pair<std::size_t, std::size_t>> places;
    places.reserve(lines.size());
    storage.clear();
    for (std::size_t i = 0; i < lines.size(); i++) {
	const std::size_t start = storage.size();
	std::uint64_t column = 0;
	for (char c : lines[i]) {
	    if (c == '\t') {
		const std::uint64_t next = (column / tab + 1) * tab;
		storage.append(static_cast<std::size_t>(next - column), ' ');
		column = next;
	    } else {
		storage += c;
		// The bytes that continue a UTF-8 character take no column.
		if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
		    column++;
		}
	    }
	}
	places.emplace_back(start, storage.size() - start);
	// A newline after each, as in a file, for the engine's decoding.
	storage += '\n';
    }
    if (storage.size() >= UINT32_MAX) {
	throw Trouble(text.name + ": too large with its tabs expanded");
    }
    expanded = Lines(storage.data());
    expanded.Reserve(places.size());
    for (const auto &[start, length] : places) {
	expanded.Add(start, length);
    }
    return LineSpan(expanded);
}

// Whether two lines are equal under the options.
bool
Comparer::SameLines(
    std::string_view x,
    std::string_view y,
    Engine &engine) const
{
    if (options_.Exact()) {
	return x == y;
    }
    Lines lineX(x.data()), lineY(y.data());
    lineX.Add(x);
    lineY.Add(y);
    const MatchVector j = engine.Match(lineX, lineY, options_);
    return j[1] == 1;
}

// Matches the lines first against second and records the pairs in j,
// shifted by offset1 and offset2: first[0] is line offset1 + 1 of j's
// numbering, second[0] line offset2 + 1.
void
Comparer::MatchLines(
    LineSpan first,
    LineSpan second,
    const EngineOptions &options,
    Engine &engine,
    MatchVector &j,
    std::size_t offset1,
    std::size_t offset2) const
{
    if (first.empty() || second.empty()) {
	return;
    }
    const MatchVector found = engine.Match(first, second, options);
    for (std::size_t i = 1; i < found.size(); i++) {
	if (found[i]) {
	    j[offset1 + i] = static_cast<std::uint32_t>(offset2 + found[i]);
	}
    }
}

// Under -B and -I: the lines that count are matched first, among
// themselves, so that the changes that matter are as few as a longest
// common subsequence of those lines makes them; the lines that -B and -I
// set aside are then matched inside the gaps between those pairs, which
// keeps changes of nothing but such lines apart from the others.
void
Comparer::MatchSettingAside(
    LineSpan first,
    LineSpan second,
    const EngineOptions &options,
    Engine &engine,
    MatchVector &j) const
{
    std::vector<std::size_t> kept1, kept2;
    Lines counted1(first.Base()), counted2(second.Base());
    for (std::size_t i = 0; i < first.size(); i++) {
	if (!IgnorableLine(first[i])) {
	    kept1.push_back(i + 1);
	    counted1.Add(first[i]);
	}
    }
    for (std::size_t k = 0; k < second.size(); k++) {
	if (!IgnorableLine(second[k])) {
	    kept2.push_back(k + 1);
	    counted2.Add(second[k]);
	}
    }
    MatchVector counted(counted1.size() + 1, 0);
    MatchLines(counted1, counted2, options, engine, counted, 0, 0);
    std::size_t prev1 = 0, prev2 = 0;
    auto gap = [&](std::size_t i, std::size_t k) {
	MatchLines(first.Part(prev1, i - 1 - prev1), second.Part(prev2, k - 1 - prev2),
		options, engine, j, prev1, prev2);
	prev1 = i;
	prev2 = k;
    };
    for (std::size_t c = 1; c < counted.size(); c++) {
	if (counted[c]) {
	    const std::size_t i = kept1[c - 1];
	    const std::size_t k = kept2[counted[c] - 1];
	    gap(i, k);
	    j[i] = static_cast<std::uint32_t>(k);
	}
    }
    gap(first.size() + 1, second.size() + 1);
}

Comparison
Comparer::Compare(
    const Text &a,
    const Text &b,
    Engine &engine) const
{
    try {
	return CompareLines(a, b, engine);
    } catch (const OutOfMemory &) {
	throw Trouble("not enough memory to compare " + a.name + " and " + b.name);
    }
}

Comparison
Comparer::CompareLines(
    const Text &a,
    const Text &b,
    Engine &engine) const
{
    Comparison result;
    Bounds &bounds = result.bounds;
    Region(a.lines.size(), settings_.range, 0, bounds.lo1, bounds.hi1);
    Region(b.lines.size(), settings_.range, 1, bounds.lo2, bounds.hi2);

    Lines expanded1, expanded2;
    std::string storage1, storage2;
    const LineSpan first = ComparisonTexts(a, bounds.lo1, bounds.hi1, expanded1, storage1);
    const LineSpan second = ComparisonTexts(b, bounds.lo2, bounds.hi2, expanded2, storage2);
    const std::size_t m = first.size();
    const std::size_t n = second.size();

    // An incomplete last line can only equal the other text's incomplete
    // last line, where the newline counts: such lines are kept out of the
    // engine's matching and paired afterwards, so that the matching stays
    // a longest one.
    const bool last1 = newlineCounts_ && a.incomplete && m > 0
	    && bounds.hi1 == a.lines.size();
    const bool last2 = newlineCounts_ && b.incomplete && n > 0
	    && bounds.hi2 == b.lines.size();
    const LineSpan matched1 = first.Part(0, m - (last1 ? 1 : 0));
    const LineSpan matched2 = second.Part(0, n - (last2 ? 1 : 0));

    EngineOptions options = options_;
    options.align.clear();
    for (const auto &[line1, line2] : settings_.align) {
	if (line1 >= bounds.lo1 && line2 >= bounds.lo2) {
	    options.align.emplace_back(line1 - bounds.lo1 + 1, line2 - bounds.lo2 + 1);
	}
    }

    const bool pairLast = last1 && last2 && options.align.empty()
	    && SameLines(first[m - 1], second[n - 1], engine);
    // The chunks between the matched pairs of j, in the texts' line numbers.
    auto chunksOf = [&](const MatchVector &j) {
	std::vector<Chunk> chunks;
	std::uint32_t prev1 = 0, prev2 = 0;
	auto add = [&](std::uint32_t i, std::uint32_t k) {
	    if (i > prev1 + 1 || k > prev2 + 1) {
		chunks.push_back(Chunk{bounds.lo1 + prev1, i - prev1 - 1,
			bounds.lo2 + prev2, k - prev2 - 1});
	    }
	    prev1 = i;
	    prev2 = k;
	};
	for (std::size_t i = 1; i <= m; i++) {
	    if (j[i]) {
		add(static_cast<std::uint32_t>(i), j[i]);
	    }
	}
	add(static_cast<std::uint32_t>(m + 1), static_cast<std::uint32_t>(n + 1));
	if (settings_.ignoreBlankLines || !ignorePatterns_.empty()) {
	    for (Chunk &chunk : chunks) {
		chunk.ignorable = Ignorable(a, b, chunk);
	    }
	}
	return chunks;
    };
    auto match = [&](bool settingAside) {
	MatchVector j;
	if (!matched1.empty() && !matched2.empty() && !settingAside) {
	    // The engine's own vector, so that no other is held while it
	    // works.
	    j = engine.Match(matched1, matched2, options);
	    j.resize(m + 1, 0);
	} else {
	    j.assign(m + 1, 0);
	    if (!matched1.empty() && !matched2.empty()) {
		MatchSettingAside(matched1, matched2, options, engine, j);
	    }
	}
	if (pairLast) {
	    j[m] = static_cast<std::uint32_t>(n);
	}
	return chunksOf(j);
    };

    result.chunks = match(false);
    if ((settings_.ignoreBlankLines || !ignorePatterns_.empty())
	    && options.align.empty() && result.Differs()) {
	// Which of two longest matchings leaves fewer changes that count
	// depends on the texts: the one of all lines, in which the lines that
	// -B and -I set aside anchor the others as usual, or the one of the
	// lines that count. Both are tried; the one that shows less wins.
	std::vector<Chunk> other = match(true);
	auto shown = [](const std::vector<Chunk> &chunks) {
	    std::uint64_t lines = 0;
	    for (const Chunk &chunk : chunks) {
		if (!chunk.ignorable) {
		    lines += chunk.count1 + chunk.count2;
		}
	    }
	    return lines;
	};
	if (shown(other) < shown(result.chunks)) {
	    result.chunks = std::move(other);
	}
    }
    return result;
}

bool
Comparer::Blank(
    std::string_view line) const
{
    if (!spaceBlank_) {
	return line.empty();
    }
    return std::all_of(line.begin(), line.end(), IsSpaceByte);
}

bool
Comparer::IgnorableLine(
    std::string_view line) const
{
    if (settings_.ignoreBlankLines && Blank(line)) {
	return true;
    }
    for (const auto &pattern : ignorePatterns_) {
	if (pattern->Matches(line)) {
	    return true;
	}
    }
    return false;
}

bool
Comparer::Ignorable(
    const Text &a,
    const Text &b,
    const Chunk &chunk) const
{
    for (std::uint32_t k = 0; k < chunk.count1; k++) {
	if (!IgnorableLine(a.lines[chunk.first1 - 1 + k])) {
	    return false;
	}
    }
    for (std::uint32_t k = 0; k < chunk.count2; k++) {
	if (!IgnorableLine(b.lines[chunk.first2 - 1 + k])) {
	    return false;
	}
    }
    return true;
}

std::vector<Hunk>
Comparer::Hunks(
    const Comparison &comparison,
    std::uint64_t context)
{
    const std::vector<Chunk> &chunks = comparison.chunks;
    const Bounds &bounds = comparison.bounds;
    const std::size_t count = chunks.size();
    // Unchanged lines between chunk i and the next one.
    auto gap = [&](std::size_t i) -> std::uint64_t {
	return chunks[i + 1].first1 - (chunks[i].first1 + chunks[i].count1);
    };

    // A change set aside by -B or -I still has to be shown when it lies
    // inside the context of one that is shown: the context of a hunk holds
    // only lines that are the same in both texts.
    std::vector<bool> shown(count);
    for (std::size_t i = 0; i < count; i++) {
	shown[i] = !chunks[i].ignorable;
    }
    for (std::size_t i = 1; i < count; i++) {
	if (!shown[i] && shown[i - 1] && gap(i - 1) < context) {
	    shown[i] = true;
	}
    }
    for (std::size_t i = count; i-- > 1;) {
	if (!shown[i - 1] && shown[i] && gap(i - 1) < context) {
	    shown[i - 1] = true;
	}
    }

    const std::uint64_t join = context > UINT64_MAX / 2 ? UINT64_MAX : 2 * context;
    std::vector<Hunk> hunks;
    std::size_t i = 0;
    while (i < count) {
	if (!shown[i]) {
	    i++;
	    continue;
	}
	const std::size_t begin = i;
	std::size_t last = i;
	std::uint64_t between = 0;   // unchanged lines since the last shown chunk
	for (std::size_t k = i + 1; k < count; k++) {
	    between += gap(k - 1);
	    if (between > join) {
		break;
	    }
	    if (shown[k]) {
		last = k;
		between = 0;
	    } else {
		between += chunks[k].count1;
	    }
	}
	const Chunk &s = chunks[begin];
	const Chunk &e = chunks[last];
	const std::uint64_t before = std::min<std::uint64_t>({context,
		s.first1 - bounds.lo1, s.first2 - bounds.lo2});
	const std::uint64_t after = std::min<std::uint64_t>({context,
		static_cast<std::uint64_t>(bounds.hi1) + 1 - (e.first1 + e.count1),
		static_cast<std::uint64_t>(bounds.hi2) + 1 - (e.first2 + e.count2)});
	Hunk hunk;
	hunk.first1 = static_cast<std::uint32_t>(s.first1 - before);
	hunk.first2 = static_cast<std::uint32_t>(s.first2 - before);
	hunk.count1 = static_cast<std::uint32_t>(e.first1 + e.count1 + after - hunk.first1);
	hunk.count2 = static_cast<std::uint32_t>(e.first2 + e.count2 + after - hunk.first2);
	hunk.begin = begin;
	hunk.end = last + 1;
	hunks.push_back(hunk);
	i = last + 1;
    }
    return hunks;
}

} // namespace seqdelta
