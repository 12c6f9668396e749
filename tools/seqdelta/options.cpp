// options.cpp --
//
//	The option table, the parser and the text of --help.

#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex.h>

#include "trouble.h"

namespace seqdelta {

namespace {

// Turns the command line into a Settings value. Two tables map the spellings of an option to an
// Id, so that long and short forms end in the same case of Apply, the one place that stores an
// option's effect. ParseCommandLine walks the words once, collects the values that the tables ask
// for and hands them to Apply. Bad input leaves as a UsageError, an unreadable exclude file as a
// Trouble. Rewrite patterns are only recorded during parsing; CheckRewritePatterns tests them
// afterwards, because that needs an engine.
enum class Id {
    Align, Brief, Chunks, Color, Context, ContextNum, Exclude, ExcludeFrom,
    ExpandTabs, Help, HorizonLines, IgnoreAllSpace, IgnoreBlankLines,
    IgnoreCase, IgnoreMatching, IgnoreSpaceChange, IgnoreTabExpansion,
    IgnoreTrailingSpace, InitialTab, Label, LeftColumn, Minimal, NewFile,
    NoDigit, NoEmpty, Normal, Range, Recursive, Regsub, RegsubLeft,
    RegsubRight, ReportIdentical, ShowCFunction, ShowFunctionLine,
    SideBySide, SpaceRuns, SpeedLargeFiles, Stat, StripTrailingCr,
    SuppressCommon, TabSize, Text, UnidirectionalNewFile, Unified,
    UnifiedNum, Version, Width, WordDiff,
};

// How many values an option takes. Optional: a value only as
// --name=VALUE, as GNU tools have it.
enum Arity { kNone = 0, kOne = 1, kTwo = 2, kFour = 4, kOptional = -1 };

// The name is stored without its two dashes, since ResolveLong compares it with the text between
// the dashes and any equals sign. The arity tells ParseCommandLine how many words to consume, so
// Apply may index that many values without checking.
struct LongOption {
    const char *name;
    Arity arity;
    Id id;
};

// In the order of the names, which is the order of a message that lists
// the options an abbreviation could mean.
const LongOption longOptions[] = {
    {"align", kTwo, Id::Align},
    {"brief", kNone, Id::Brief},
    {"chunks", kNone, Id::Chunks},
    {"color", kOptional, Id::Color},
    {"context", kOptional, Id::Context},
    {"exclude", kOne, Id::Exclude},
    {"exclude-from", kOne, Id::ExcludeFrom},
    {"expand-tabs", kNone, Id::ExpandTabs},
    {"help", kNone, Id::Help},
    {"horizon-lines", kOne, Id::HorizonLines},
    {"ignore-all-space", kNone, Id::IgnoreAllSpace},
    {"ignore-blank-lines", kNone, Id::IgnoreBlankLines},
    {"ignore-case", kNone, Id::IgnoreCase},
    {"ignore-matching-lines", kOne, Id::IgnoreMatching},
    {"ignore-space-change", kNone, Id::IgnoreSpaceChange},
    {"ignore-tab-expansion", kNone, Id::IgnoreTabExpansion},
    {"ignore-trailing-space", kNone, Id::IgnoreTrailingSpace},
    {"initial-tab", kNone, Id::InitialTab},
    {"label", kOne, Id::Label},
    {"left-column", kNone, Id::LeftColumn},
    {"minimal", kNone, Id::Minimal},
    {"new-file", kNone, Id::NewFile},
    {"nodigit", kNone, Id::NoDigit},
    {"noempty", kNone, Id::NoEmpty},
    {"normal", kNone, Id::Normal},
    {"range", kFour, Id::Range},
    {"recursive", kNone, Id::Recursive},
    {"regsub", kTwo, Id::Regsub},
    {"regsub-left", kTwo, Id::RegsubLeft},
    {"regsub-right", kTwo, Id::RegsubRight},
    {"report-identical-files", kNone, Id::ReportIdentical},
    {"show-c-function", kNone, Id::ShowCFunction},
    {"show-function-line", kOne, Id::ShowFunctionLine},
    {"side-by-side", kNone, Id::SideBySide},
    {"space-runs", kNone, Id::SpaceRuns},
    {"speed-large-files", kNone, Id::SpeedLargeFiles},
    {"stat", kOptional, Id::Stat},
    {"strip-trailing-cr", kNone, Id::StripTrailingCr},
    {"suppress-common-lines", kNone, Id::SuppressCommon},
    {"tabsize", kOne, Id::TabSize},
    {"text", kNone, Id::Text},
    {"unidirectional-new-file", kNone, Id::UnidirectionalNewFile},
    {"unified", kOptional, Id::Unified},
    {"version", kNone, Id::Version},
    {"width", kOne, Id::Width},
    {"word-diff", kNone, Id::WordDiff},
};

// A letter either takes a value or does not; there is no optional form. That is why -u and -U have
// separate Ids while --unified=NUM needs just one: "-u5" is read as -u followed by an unknown
// letter 5.
struct ShortOption {
    char letter;
    bool takesValue;
    Id id;
};

// Each letter appears once. The lookup in ParseCommandLine does not stop at a match, so a repeated
// letter would silently take the later entry.
const ShortOption shortOptions[] = {
    {'a', false, Id::Text},
    {'b', false, Id::IgnoreSpaceChange},
    {'B', false, Id::IgnoreBlankLines},
    {'c', false, Id::Context},
    {'C', true, Id::ContextNum},
    {'d', false, Id::Minimal},
    {'E', false, Id::IgnoreTabExpansion},
    {'F', true, Id::ShowFunctionLine},
    {'h', false, Id::Help},
    {'i', false, Id::IgnoreCase},
    {'I', true, Id::IgnoreMatching},
    {'L', true, Id::Label},
    {'N', false, Id::NewFile},
    {'p', false, Id::ShowCFunction},
    {'q', false, Id::Brief},
    {'r', false, Id::Recursive},
    {'s', false, Id::ReportIdentical},
    {'t', false, Id::ExpandTabs},
    {'T', false, Id::InitialTab},
    {'u', false, Id::Unified},
    {'U', true, Id::UnifiedNum},
    {'v', false, Id::Version},
    {'w', false, Id::IgnoreAllSpace},
    {'W', true, Id::Width},
    {'x', true, Id::Exclude},
    {'X', true, Id::ExcludeFrom},
    {'y', false, Id::SideBySide},
    {'Z', false, Id::IgnoreTrailingSpace},
};

// GNU diff's expression for -p: a line that begins with a letter, a
// dollar sign or an underscore, as a C function's first line does.
constexpr char kCFunctionLine[] = "^[[:alpha:]$_]";

// Finds the table entry for a long name, which may be shortened to any beginning that fits one
// entry alone. "ignore-s" gives ignore-space-change, while "ignore-t" fits both
// ignore-tab-expansion and ignore-trailing-space and is refused. The reference points into the
// static table, so it stays valid after the call.
const LongOption &
ResolveLong(
    const std::string &name)
{
    // Exact names must be tried before beginnings: "exclude" is also the start of "exclude-from"
    // and "regsub" of "regsub-left", so they would otherwise be ambiguous.
    for (const LongOption &option : longOptions) {
	if (name == option.name) {
	    return option;
	}
    }
    std::vector<const LongOption *> found;
    for (const LongOption &option : longOptions) {
	// An empty name, as in "--=x", is a beginning of every entry; leaving it out here makes it an
	// unrecognized option instead of a list of the whole table.
	if (!name.empty() && std::strncmp(option.name, name.c_str(), name.size()) == 0) {
	    found.push_back(&option);
	}
    }
    if (found.size() == 1) {
	return *found[0];
    }
    if (found.size() > 1) {
	std::string message = "option '--" + name + "' is ambiguous; possibilities:";
	for (const LongOption *option : found) {
	    message += std::string(" '--") + option->name + "'";
	}
	throw UsageError(message);
    }
    throw UsageError("unrecognized option '--" + name + "'");
}

// A count of digits only (leading zeros are not octal); a count too large
// for 64 bits is taken as the largest, which means "all" wherever counts
// are used.
bool
ParseCount(
    const std::string &text,
    std::uint64_t &value)
{
    // Without this test an empty text would pass the loop untouched and count as zero, so
    // "--context=" would be accepted.
    if (text.empty()) {
	return false;
    }
    value = 0;
    for (char c : text) {
	if (c < '0' || c > '9') {
	    return false;
	}
	const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
	// Tests before multiplying, so the arithmetic never wraps. The largest value is
	// 18446744073709551615: with 1844674407370955161 read so far, a next digit 5 still fits
	// exactly, but a 6 sets the maximum. Once there, further digits leave it there, yet they are
	// still checked for being digits.
	if (value > (UINT64_MAX - digit) / 10) {
	    value = UINT64_MAX;
	} else if (value != UINT64_MAX) {
	    value = value * 10 + digit;
	}
    }
    return true;
}

// Reads a line number counted from 1. The upper limit keeps the value inside 32 bits, so the cast
// loses nothing, and it also rejects a count that ParseCount cut down to the 64-bit maximum.
std::uint32_t
LineNumber(
    const std::string &text,
    const char *option)
{
    std::uint64_t value;
    if (!ParseCount(text, value) || value < 1 || value > 999999999) {
	throw UsageError("invalid line number '" + text + "' for '" + option + "'");
    }
    return static_cast<std::uint32_t>(value);
}

// Compiles the expression only to learn whether it is valid, then discards it. A mistake is thus
// reported as a usage error that names the option, before any file is compared.
void
CheckPosixPattern(
    const std::string &pattern,
    const char *option,
    bool nocase)
{
    regex_t re;
    // Without REG_EXTENDED the syntax is that of basic regular expressions, as the help text
    // promises for -F and -I. REG_NOSUB is enough because no match is made here.
    const int code = regcomp(&re, pattern.c_str(),
	    REG_NOSUB | (nocase ? REG_ICASE : 0));
    if (code != 0) {
	char reason[256];
	// regerror cuts the text to the buffer and ends it with a null, so a long reason is shortened
	// rather than overrunning.
	regerror(code, &re, reason, sizeof(reason));
	throw UsageError("invalid regular expression '" + pattern + "' for '"
		+ option + "': " + reason);
    }
    regfree(&re);
}

// Each option that selects a format goes through here. Repeating the same format is fine, so "-u
// -U5" works, but "-u -y" is refused.
void
SetFormat(
    Settings &settings,
    Format format)
{
    // formatGiven separates a chosen unified format from the default one. Without it, --normal
    // alone would conflict with the initial value of format.
    if (settings.formatGiven && settings.format != format) {
	throw UsageError("conflicting output style options");
    }
    settings.format = format;
    settings.formatGiven = true;
}

// Wraps ParseCount for option values; what is the noun used in the message, such as "width". Zero
// and the 64-bit maximum both pass, so a caller with narrower limits tests them itself.
std::uint64_t
Count(
    const std::string &text,
    const char *what)
{
    std::uint64_t value;
    if (!ParseCount(text, value)) {
	throw UsageError(std::string("invalid ") + what + " '" + text + "'");
    }
    return value;
}

// Appends one pattern for each nonempty line to those already collected, so -x and -X can be mixed
// and repeated. Lines are taken literally: blanks and carriage returns stay part of the pattern,
// and there is no comment syntax.
void
ReadExcludeFile(
    const std::string &path,
    std::vector<std::string> &excludes)
{
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file) {
	throw Trouble(path + ": " + std::strerror(errno));
    }
    std::string line;
    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc(file)) != EOF;) {
	if (c == '\n') {
	    if (!line.empty()) {
		excludes.push_back(line);
	    }
	    line.clear();
	} else {
	    line += static_cast<char>(c);
	}
    }
    // Keeps a last line that has no newline after it.
    if (!line.empty()) {
	excludes.push_back(line);
    }
    std::fclose(file);
}

// Applies the option id with its values (empty for an optional value not
// given).
void
Apply(
    Settings &settings,
    Id id,
    const std::vector<std::string> &values)
{
    // A copy that is empty when no value came, so the cases below can use it without a bounds
    // check. Cases with an optional value must still look at values.empty(): "--color" means auto,
    // but "--color=" brings an empty value and is an error.
    const std::string v0 = values.empty() ? std::string() : values[0];
    switch (id) {
    case Id::Align:
	settings.align.emplace_back(LineNumber(values[0], "--align"),
		LineNumber(values[1], "--align"));
	break;
    case Id::Brief:
	settings.brief = true;
	break;
    case Id::Chunks:
	settings.chunks = true;
	break;
    case Id::Color:
	if (values.empty() || v0 == "auto") {
	    settings.color = ColorWhen::Auto;
	} else if (v0 == "always") {
	    settings.color = ColorWhen::Always;
	} else if (v0 == "never") {
	    settings.color = ColorWhen::Never;
	} else {
	    throw UsageError("invalid argument '" + v0
		    + "' for '--color' (use auto, always or never)");
	}
	break;
    case Id::Context:
	SetFormat(settings, Format::Context);
	// A bare -c leaves the length alone, so "-C 5 -c" keeps 5. Context and unified share this one
	// setting, with 3 as its initial value.
	if (!values.empty()) {
	    settings.context = Count(v0, "context length");
	}
	break;
    case Id::ContextNum:
	SetFormat(settings, Format::Context);
	settings.context = Count(v0, "context length");
	break;
    case Id::Exclude:
	settings.excludes.push_back(v0);
	break;
    case Id::ExcludeFrom:
	ReadExcludeFile(v0, settings.excludes);
	break;
    case Id::ExpandTabs:
	settings.expandTabs = true;
	break;
    case Id::Help:
	settings.help = true;
	break;
    case Id::HorizonLines:
	// The number is checked and then dropped, so a malformed one is still an error although the
	// option has no effect.
	Count(v0, "horizon length");
	break;
    case Id::IgnoreAllSpace:
	settings.ignoreAllSpace = true;
	break;
    case Id::IgnoreBlankLines:
	settings.ignoreBlankLines = true;
	break;
    case Id::IgnoreCase:
	settings.ignoreCase = true;
	break;
    case Id::IgnoreMatching:
	settings.ignoreMatching.push_back(v0);
	break;
    case Id::IgnoreSpaceChange:
	settings.ignoreSpaceChange = true;
	break;
    case Id::IgnoreTabExpansion:
	settings.ignoreTabExpansion = true;
	break;
    case Id::IgnoreTrailingSpace:
	settings.ignoreTrailingSpace = true;
	break;
    case Id::InitialTab:
	settings.initialTab = true;
	break;
    case Id::Label:
	// At most two labels make sense, one for each file, and they are kept in the order given.
	if (settings.labels.size() >= 2) {
	    throw UsageError("too many file label options");
	}
	settings.labels.push_back(v0);
	break;
    case Id::LeftColumn:
	settings.leftColumn = true;
	break;
    case Id::Minimal:
    case Id::SpeedLargeFiles:
	// The engine always looks for a longest common subsequence.
	break;
    case Id::NewFile:
	settings.newFile = true;
	break;
    case Id::NoDigit:
	settings.noDigit = true;
	break;
    case Id::NoEmpty:
	settings.noEmpty = true;
	break;
    case Id::Normal:
	SetFormat(settings, Format::Normal);
	break;
    case Id::Range:
	// A later --range replaces an earlier one, unlike --align, which accumulates. Clearing first
	// keeps the vector at either no numbers or four.
	settings.range.clear();
	for (const std::string &value : values) {
	    settings.range.push_back(LineNumber(value, "--range"));
	}
	break;
    case Id::Recursive:
	settings.recursive = true;
	break;
    case Id::Regsub:
    case Id::RegsubLeft:
    case Id::RegsubRight:
	// Records the pattern once, together with the long option's name, so CheckRewritePatterns can
	// say which option was wrong even when the pattern goes into both lists below.
	settings.patterns.emplace_back(id == Id::Regsub ? "--regsub"
		: id == Id::RegsubLeft ? "--regsub-left" : "--regsub-right",
		values[0]);
	// Left-only rewrites skip the second list and right-only ones skip the first; a plain --regsub
	// enters both. Given --regsub A, --regsub-left B and --regsub-right C, the first file gets A
	// then B and the second A then C, in command-line order.
	if (id != Id::RegsubRight) {
	    settings.rewriteFirst.push_back(Rewrite{values[0], values[1]});
	}
	if (id != Id::RegsubLeft) {
	    settings.rewriteSecond.push_back(Rewrite{values[0], values[1]});
	}
	break;
    case Id::ReportIdentical:
	settings.reportIdentical = true;
	break;
    case Id::ShowCFunction:
	settings.functionLines.push_back(kCFunctionLine);
	break;
    case Id::ShowFunctionLine:
	// Checked at once and always with case significant; -i plays no part here, unlike for -I.
	CheckPosixPattern(v0, "--show-function-line", false);
	settings.functionLines.push_back(v0);
	break;
    case Id::SideBySide:
	SetFormat(settings, Format::SideBySide);
	break;
    case Id::SpaceRuns:
	settings.spaceRuns = true;
	break;
    case Id::Stat:
	settings.stat = true;
	// Without a value the width stays as it was, 80 unless an earlier --stat=WIDTH set it.
	if (!values.empty()) {
	    settings.statWidth = Count(v0, "width");
	}
	break;
    case Id::StripTrailingCr:
	settings.stripTrailingCr = true;
	break;
    case Id::SuppressCommon:
	settings.suppressCommon = true;
	break;
    case Id::TabSize:
	settings.tabSize = Count(v0, "tabsize");
	// Zero would give no tab stops at all, and the upper limit also catches a count that
	// ParseCount cut down to its maximum.
	if (settings.tabSize == 0 || settings.tabSize > 1000000) {
	    throw UsageError("invalid tabsize '" + v0 + "'");
	}
	break;
    case Id::Text:
	settings.text = true;
	break;
    case Id::UnidirectionalNewFile:
	settings.newFileFirstOnly = true;
	break;
    case Id::Unified:
	SetFormat(settings, Format::Unified);
	if (!values.empty()) {
	    settings.context = Count(v0, "context length");
	}
	break;
    case Id::UnifiedNum:
	SetFormat(settings, Format::Unified);
	settings.context = Count(v0, "context length");
	break;
    case Id::Version:
	settings.version = true;
	break;
    case Id::Width:
	settings.width = Count(v0, "width");
	if (settings.width == 0) {
	    throw UsageError("invalid width '" + v0 + "'");
	}
	break;
    case Id::WordDiff:
	// Word marking belongs to the hunks of a unified diff, so this claims that format: it goes
	// together with -u but conflicts with --normal, -c or -y.
	SetFormat(settings, Format::Unified);
	settings.wordDiff = true;
	break;
    }
}

} // namespace

// Walks the words from left to right, applying each option as it is met, so later settings can
// override earlier ones. The whole line is parsed even after --help or --version, which means that
// a bad option anywhere still raises UsageError. The number of operands is not checked here; Run
// does that.
Settings
ParseCommandLine(
    const std::vector<std::string> &args)
{
    Settings settings;
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; i++) {
	const std::string &arg = args[i];
	// Everything after "--" is an operand, even words that begin with a dash. The "--" itself goes
	// into neither operands nor optionWords.
	if (arg == "--") {
	    settings.operands.insert(settings.operands.end(),
		    args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
	    break;
	}
	// A lone "-" is standard input, not an option. An empty word also lands here, since the first
	// character of an empty string reads as a null.
	if (arg == "-" || arg[0] != '-') {
	    settings.operands.push_back(arg);
	    continue;
	}
	// Options are kept as typed, abbreviations included, and separate values are added after them
	// further down, so the list can be printed back in order.
	settings.optionWords.push_back(arg);
	if (arg.compare(0, 2, "--") == 0) {
	    const std::size_t eq = arg.find('=');
	    const bool inline_ = eq != std::string::npos;
	    // Cuts at the first equals sign only: "--unified=5" has it at index 9, giving the 7
	    // characters "unified" and the value "5", while "--label=a=b" gives the value "a=b".
	    const std::string name = arg.substr(2,
		    inline_ ? eq - 2 : std::string::npos);
	    const LongOption &option = ResolveLong(name);
	    std::vector<std::string> values;
	    if (inline_) {
		values.push_back(arg.substr(eq + 1));
	    }
	    // Must come before the arithmetic on arity below, because kOptional is negative. The next
	    // word is never taken as the value: in "--color always", the second word is an operand.
	    if (option.arity == kOptional) {
		Apply(settings, option.id, values);
		continue;
	    }
	    if (option.arity == kNone && inline_) {
		throw UsageError(std::string("option '--") + option.name
			+ "' doesn't allow an argument");
	    }
	    if (option.arity > 1 && inline_) {
		throw UsageError(std::string("option '--") + option.name
			+ "' takes its " + std::to_string(option.arity)
			+ " values as separate words");
	    }
	    // Cannot go below zero: the checks above have refused an inline value for options that
	    // take none or several. What remains is 0 for "--label=x", 1 for "--label x" and 4 for
	    // --range.
	    const std::size_t need = static_cast<std::size_t>(option.arity) - values.size();
	    // The last value would be at index i + need, which has to lie inside args. With --range as
	    // the first of 4 words, 0 + 4 is not below 4, so one number is lacking. When need is 0 the
	    // test never fails.
	    if (i + need >= n) {
		throw UsageError(option.arity == kOne
			? std::string("option '--") + option.name + "' requires an argument"
			: std::string("option '--") + option.name + "' requires "
			  + std::to_string(option.arity) + " arguments");
	    }
	    for (std::size_t k = 0; k < need; k++) {
		// Values are taken whatever they look like, so a pattern or label may begin with a dash.
		// Advancing i keeps the outer loop from reading them again as options or operands.
		values.push_back(args[++i]);
		settings.optionWords.push_back(args[i]);
	    }
	    Apply(settings, option.id, values);
	    continue;
	}
	// A cluster of short options such as -bw or -U5.
	for (std::size_t k = 1; k < arg.size(); k++) {
	    const char letter = arg[k];
	    const ShortOption *option = nullptr;
	    for (const ShortOption &candidate : shortOptions) {
		if (candidate.letter == letter) {
		    option = &candidate;
		}
	    }
	    if (!option) {
		throw UsageError(std::string("invalid option -- '") + letter + "'");
	    }
	    if (!option->takesValue) {
		Apply(settings, option->id, {});
		continue;
	    }
	    // The rest of the cluster is the value, so "-bU5" means -b and then -U with "5". Only when
	    // nothing is left does the next word serve, as in "-bU 5".
	    std::string value = arg.substr(k + 1);
	    if (value.empty()) {
		if (i + 1 >= n) {
		    throw UsageError(std::string("option requires an argument -- '")
			    + letter + "'");
		}
		value = args[++i];
		settings.optionWords.push_back(value);
	    }
	    Apply(settings, option->id, {value});
	    // The remaining characters belonged to the value and must not be read as further letters.
	    break;
	}
    }
    // Waits until all words are read because -i may follow -I, and the check has to compile the
    // expression with the final case setting.
    for (const std::string &pattern : settings.ignoreMatching) {
	CheckPosixPattern(pattern, "--ignore-matching-lines", settings.ignoreCase);
    }
    return settings;
}

// CheckPattern answers with an empty string for a pattern it accepts and with the reason
// otherwise. The first bad pattern in command-line order ends the check. Run calls this after
// dealing with --help and --version, and only if there are patterns.
void
CheckRewritePatterns(
    const Settings &settings,
    Engine &engine)
{
    for (const auto &[option, pattern] : settings.patterns) {
	const std::string reason = engine.CheckPattern(pattern);
	if (!reason.empty()) {
	    throw UsageError("invalid regular expression '" + pattern
		    + "' for '" + option + "': " + reason);
	}
    }
}

// Builds the help text from a raw string, so its line breaks and spacing are printed as they
// stand. Option names, defaults and value counts are repeated here by hand; a change to the tables
// or to the defaults in Settings has to be made here too.
std::string
UsageText(
    const std::string &version)
{
    std::string text = R"(Usage: seqdelta [OPTION]... FILES
Compare FILES line by line with the SeqDelta package (version %VERSION%).
FILES are FILE1 FILE2, DIR1 DIR2, DIR FILE or FILE DIR; a FILE of '-' reads
standard input. The output is a unified diff unless another format is chosen.
Each option of the package's own stands beside the GNU diff option it is
closest to.

Output formats:
  -u, --unified[=NUM]       unified diff (the default) with NUM (3) lines of
                            context
  -U NUM                    output NUM lines of unified context
  -c, --context[=NUM]       context diff with NUM (3) lines of context
  -C NUM                    output NUM lines of copied context
      --normal              normal diff
  -y, --side-by-side        output in two columns
  -W, --width=NUM           output at most NUM (130) columns side by side
      --left-column         side by side: only the left column of common lines
      --suppress-common-lines  side by side: do not output common lines
  -t, --expand-tabs         expand tabs to spaces in the output
      --tabsize=NUM         tab stops every NUM (8) columns
  -T, --initial-tab         make tabs line up by starting lines with a tab
  -p, --show-c-function     show which C function each change is in
  -F, --show-function-line=RE  show the last line before each hunk that
                            matches the basic regular expression RE
      --word-diff           mark changed words as [-old-]{+new+} inside the
                            hunks of a unified diff
      --stat[=WIDTH]        one line per file with its count of changed lines
                            and a summary, as git prints them in WIDTH (80)
                            columns
      --chunks              print the package's chunk list, one chunk a line
  -q, --brief               report only whether the files differ
  -s, --report-identical-files  report when two files are the same
      --color[=WHEN]        colour the output and mark the changed words of
                            changed lines; WHEN is auto (the default), always
                            or never
  -L, --label=LABEL         use LABEL instead of the file name and timestamp
                            (once for FILE1, once more for FILE2)
  -a, --text                treat all files as text

Comparison:
  -i, --ignore-case         ignore case differences
  -E, --ignore-tab-expansion  ignore changes due to tab expansion
  -Z, --ignore-trailing-space  ignore white space at line end
  -b, --ignore-space-change ignore changes in the amount of white space
      --space-runs          the package's -b: every run of white space counts
                            as one blank, white space at the start of a line
                            does not count, white space at its end does
  -w, --ignore-all-space    ignore all white space
      --nodigit             count every run of digits as one digit
  -B, --ignore-blank-lines  ignore changes whose lines are all blank
      --noempty             do not let empty lines anchor the match
  -I, --ignore-matching-lines=RE  ignore changes whose lines all match the
                            basic regular expression RE
      --regsub PATTERN SUBST  rewrite the lines of both files with the Tcl
                            regular expression PATTERN before comparing them
                            (repeatable; the output shows the lines unchanged)
      --regsub-left PATTERN SUBST   the same for the lines of FILE1 only
      --regsub-right PATTERN SUBST  the same for the lines of FILE2 only
      --strip-trailing-cr   strip a carriage return at the end of each line
      --range FROM1 TO1 FROM2 TO2
                            compare only lines FROM1 to TO1 of FILE1 with
                            lines FROM2 to TO2 of FILE2
      --align LINE1 LINE2   make LINE1 of FILE1 correspond to LINE2 of FILE2
                            (repeatable)
  -d, --minimal             accepted; the package always finds a longest
      --speed-large-files   common subsequence
      --horizon-lines=NUM   accepted, no effect

Directories:
  -r, --recursive           recursively compare subdirectories
  -N, --new-file            treat absent files as empty
      --unidirectional-new-file  treat absent first files as empty
  -x, --exclude=PAT         exclude files and directories whose base name
                            matches the shell pattern PAT
  -X, --exclude-from=FILE   exclude the patterns in FILE, one a line

  -h, --help                display this help and exit
  -v, --version             print the package version and exit

Exit status is 0 if the inputs are the same, 1 if they differ, 2 if trouble.
)";
    const std::string placeholder = "%VERSION%";
    // Replaces the first placeholder only. The marker has to stay in the text: if find did not
    // meet it, replace would throw std::out_of_range.
    text.replace(text.find(placeholder), placeholder.size(), version);
    return text;
}

} // namespace seqdelta
