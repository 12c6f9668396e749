// engine.cpp --
//
//	The engine: the package's core called on the tool's lines where they
//	are. Lines whose compared text is not their own (rewritten, or with
//	GNU diff's white space rules applied) are first written out one after
//	another in a buffer of the call's own.

#include "engine.h"

#include <climits>
#include <cstring>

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
    // The lines of the text, once it is finished.
    LineSpan Span() const { return LineSpan(lines_); }

    void Reserve(LineSpan lines) {
	std::size_t bytes = 0;
	for (std::size_t i = 0; i < lines.size(); i++) {
	    bytes += lines[i].size() + 1;
	}
	text_.reserve(bytes);
	lines_.Reserve(lines.size());
    }
    // Each line is followed by a newline, as in a file, so that decoding
    // the characters of one never reads into the next.
    void Add(std::string_view line, SpaceRule rule) {
	const std::size_t start = text_.size();
	AppendSpaced(line, rule, text_);
	if (text_.size() >= UINT32_MAX) {
	    throw Trouble("the lines as compared take 4 GB or more");
	}
	lines_.Add(start, text_.size() - start);
	text_ += '\n';
    }
    // Once every line is added: the text is where it stays.
    void Finish() { lines_.Rebase(text_.data()); }

private:
    std::string text_;
    Lines lines_;
};

// Whether a line holds a byte beyond ASCII, eight bytes at a time.
bool
HasNonAscii(
    LineSpan lines)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    for (std::size_t i = 0; i < lines.size(); i++) {
	const std::string_view line = lines[i];
	const char *p = line.data();
	const char *const end = p + line.size();
	std::uint64_t high = 0;
	for (; end - p >= 8; p += 8) {
	    std::uint64_t word;
	    std::memcpy(&word, p, sizeof(word));
	    high |= word;
	}
	for (; p < end; p++) {
	    high |= static_cast<unsigned char>(*p);
	}
	if (high & kHighBits) {
	    return true;
	}
    }
    return false;
}

// The rules for text of ASCII alone, which the core answers by itself:
// it never asks these.
int
DecodeByte(
    const char *src,
    std::uint32_t *ch)
{
    *ch = static_cast<unsigned char>(*src);
    return 1;
}

int
InNoClass(
    std::uint32_t)
{
    return 0;
}

std::uint32_t
Unchanged(
    std::uint32_t ch)
{
    return ch;
}

const CharRules kAsciiRules = {DecodeByte, InNoClass, InNoClass, InNoClass,
    Unchanged};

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
    if (first.empty() || second.empty()) {
	return MatchVector(first.size() + 1, 0);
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

    // The ignore options look at characters, and beyond ASCII the
    // package's rules are Tcl's.
    const CharRules *rules = &kAsciiRules;
    if (tcl_ || (options.ignore != 0
	    && (HasNonAscii(spans[0]) || HasNonAscii(spans[1])))) {
	rules = &Tcl().Rules();
    }

    const CoreOptions opts(options);
    const std::uint32_t m = static_cast<std::uint32_t>(first.size());
    const std::uint32_t n = static_cast<std::uint32_t>(second.size());
    Block<Uint> found;
    const SdStatus status = MatchLines(spans[0].Table(), m, spans[1].Table(),
	    n, opts.get(), *rules, nullptr, &found);
    if (status == SD_NO_MEMORY) {
	throw OutOfMemory();
    }
    if (status != SD_OK) {
	throw Trouble("the engine stopped before the end of the comparison");
    }

    // The core's promise, which every format relies on: matched pairs in
    // increasing order, inside the second sequence.
    MatchVector j(std::size_t(m) + 1, 0);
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
