// engine.cpp --
//
//	The engine: the package's core called on the tool's lines where they
//	are. Lines whose compared text is not their own (rewritten, or with
//	GNU diff's white space rules applied) are first written out one after
//	another in a buffer of the call's own.

#include "engine.h"

#include <climits>

#include "tcl_support.h"
#include "trouble.h"

namespace seqdelta {

namespace {

// Appends line under the space rule to out.
void
AppendSpaced(
    std::string_view line,
    SpaceRule rule,
    std::string &out)
{
    std::size_t end = line.size();
    if (rule != SpaceRule::kKeep) {
	while (end > 0 && IsSpaceByte(line[end - 1])) {
	    end--;
	}
    }
    if (rule != SpaceRule::kOneBlank) {
	out.append(line.data(), end);
	return;
    }
    for (std::size_t k = 0; k < end;) {
	if (!IsSpaceByte(line[k])) {
	    out += line[k++];
	    continue;
	}
	out += ' ';
	while (k < end && IsSpaceByte(line[k])) {
	    k++;
	}
    }
}

// The text of one sequence as the engine compares it, when that is not
// the lines themselves.
class ComparedText {
public:
    // The lines to hand the engine: lines, or the text made of them.
    LineSpan Span() const { return LineSpan(lines_); }

    void Reserve(LineSpan lines) {
	std::size_t bytes = 0;
	for (std::size_t i = 0; i < lines.size(); i++) {
	    bytes += lines[i].size();
	}
	text_.reserve(bytes);
	places_.reserve(lines.size());
    }
    void Add(std::string_view line, SpaceRule rule) {
	const std::size_t start = text_.size();
	AppendSpaced(line, rule, text_);
	places_.emplace_back(start, text_.size() - start);
    }
    // Once every line is added: the lines as views into the text.
    void Finish() {
	lines_ = Lines(text_.data());
	lines_.Reserve(places_.size());
	for (const auto &[start, length] : places_) {
	    lines_.Add(start, length);
	}
	places_.clear();
	places_.shrink_to_fit();
    }

private:
    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> places_;
    Lines lines_;
};

// The engine's options record, released on every way out.
class CoreOptions {
public:
    explicit CoreOptions(const EngineOptions &options) {
	InitDiffOpts(&opts_);
	opts_.ignore = options.ignore;
	opts_.noempty = options.noEmpty ? 1 : 0;
	if (options.align.empty()) {
	    return;
	}
	if (options.align.size() > static_cast<std::size_t>(INT_MAX / 2)) {
	    throw OutOfMemory();
	}
	const int length = static_cast<int>(2 * options.align.size());
	int *pairs = ReserveAlignPairs(&opts_, length);
	if (pairs == nullptr) {
	    throw OutOfMemory();
	}
	for (const auto &[line1, line2] : options.align) {
	    // Line numbers are checked to stay below a billion.
	    *pairs++ = static_cast<int>(line1);
	    *pairs++ = static_cast<int>(line2);
	}
	SortAlignPairs(&opts_);
	NormaliseOpts(&opts_);
    }
    CoreOptions(const CoreOptions &) = delete;
    CoreOptions &operator=(const CoreOptions &) = delete;
    ~CoreOptions() { FreeDiffOpts(&opts_); }

    const DiffOpts *get() const { return &opts_; }

private:
    DiffOpts opts_;
};

} // namespace

Engine::Engine(
    const char *argv0)
    : argv0_(argv0)
{
}

Engine::~Engine() = default;

std::string
Engine::Version() const
{
    return SEQDELTA_TOOL_VERSION;
}

TclSupport &
Engine::Tcl()
{
    if (!tcl_) {
	tcl_ = std::make_unique<TclSupport>(argv0_);
    }
    return *tcl_;
}

std::string
Engine::CheckPattern(
    const std::string &pattern)
{
    return Tcl().CheckPattern(pattern);
}

MatchVector
Engine::Match(
    LineSpan first,
    LineSpan second,
    const EngineOptions &options)
{
    MatchVector j(first.size() + 1, 0);
    if (first.empty() || second.empty()) {
	return j;
    }
    if (first.size() >= UINT32_MAX || second.size() >= UINT32_MAX) {
	throw Trouble("too many lines to compare");
    }

    // With rewrites on either side both sides are compared as Tcl reads
    // them, so that their bytes stay comparable.
    const bool rewrites = !options.rewriteFirst.empty()
	    || !options.rewriteSecond.empty();
    ComparedText compared[2];
    LineSpan spans[2] = {first, second};
    if (rewrites || options.space != SpaceRule::kKeep) {
	for (int k = 0; k < 2; k++) {
	    ComparedText &text = compared[k];
	    text.Reserve(spans[k]);
	    if (rewrites) {
		Tcl().RewriteLines(spans[k],
			k == 0 ? options.rewriteFirst : options.rewriteSecond,
			(options.ignore & kIgnoreCase) != 0,
			[&](std::string_view line) { text.Add(line, options.space); });
	    } else {
		for (std::size_t i = 0; i < spans[k].size(); i++) {
		    text.Add(spans[k][i], options.space);
		}
	    }
	    text.Finish();
	    spans[k] = text.Span();
	}
    }

    const CoreOptions opts(options);
    const std::uint32_t m = static_cast<std::uint32_t>(first.size());
    const std::uint32_t n = static_cast<std::uint32_t>(second.size());
    Block<Uint> found;
    const SdStatus status = MatchLines(spans[0].Views(), m, spans[1].Views(),
	    n, opts.get(), TclCharRules(), nullptr, &found);
    if (status == SD_NO_MEMORY) {
	throw OutOfMemory();
    }
    if (status != SD_OK) {
	throw Trouble("the engine stopped before the end of the comparison");
    }

    // The core's promise, which every format relies on: matched pairs in
    // increasing order, inside the second sequence.
    std::uint32_t last = 0;
    for (std::uint32_t i = 1; i <= m; i++) {
	const std::uint32_t k = found[i];
	if (k == 0) {
	    continue;
	}
	if (k <= last || k > n) {
	    throw Trouble("the engine matched line " + std::to_string(i)
		    + " with line " + std::to_string(k)
		    + ", which does not fit the matches before it");
	}
	j[i] = k;
	last = k;
    }
    return j;
}

} // namespace seqdelta
