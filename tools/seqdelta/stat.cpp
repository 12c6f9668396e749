// stat.cpp --
//
//	--stat: one line per pair of files with its count of changed lines
//	and a bar of + and -, then a summary, laid out as git lays them out.

#include <algorithm>
#include <string>

#include "session.h"

namespace seqdelta {

namespace {

// git gives the names at most this part of the width.
constexpr std::uint64_t kNameShare = 5;   // eighths

std::string
Plural(
    std::uint64_t count,
    const char *one,
    const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The bar length for count changes when the largest count, most, is drawn
// in width columns: at least one column for any change.
std::uint64_t
Scaled(
    std::uint64_t count,
    std::uint64_t width,
    std::uint64_t most)
{
    if (count == 0 || most <= width) {
	return count;
    }
    if (width == 0) {
	return 0;
    }
    return 1 + count * (width - 1) / most;
}

} // namespace

std::string
StatName(
    const std::string &path1,
    const std::string &path2)
{
    if (path1 == path2) {
	return path1;
    }
    // The common beginning and end, at slashes.
    std::size_t prefix = 0;
    for (std::size_t i = 0; i < std::min(path1.size(), path2.size()); i++) {
	if (path1[i] != path2[i]) {
	    break;
	}
	if (path1[i] == '/') {
	    prefix = i + 1;
	}
    }
    std::size_t suffix = 0;
    for (std::size_t i = 1; i <= std::min(path1.size(), path2.size()) - prefix; i++) {
	if (path1[path1.size() - i] != path2[path2.size() - i]) {
	    break;
	}
	if (path1[path1.size() - i] == '/') {
	    suffix = i;
	}
    }
    if (prefix == 0 && suffix == 0) {
	return path1 + " => " + path2;
    }
    return path1.substr(0, prefix) + "{"
	    + path1.substr(prefix, path1.size() - prefix - suffix) + " => "
	    + path2.substr(prefix, path2.size() - prefix - suffix) + "}"
	    + path1.substr(path1.size() - suffix);
}

void
WriteStatTable(
    Output &out,
    const std::vector<StatEntry> &entries,
    std::uint64_t width,
    const Palette &palette)
{
    if (entries.empty()) {
	return;
    }
    std::uint64_t most = 0, insertions = 0, deletions = 0;
    std::size_t nameWidth = 0, countWidth = 1;
    for (const StatEntry &entry : entries) {
	nameWidth = std::max(nameWidth, entry.name.size());
	if (entry.binary) {
	    countWidth = std::max<std::size_t>(countWidth, 3);
	    continue;
	}
	const std::uint64_t changes = entry.insertions + entry.deletions;
	most = std::max(most, changes);
	countWidth = std::max(countWidth, std::to_string(changes).size());
	insertions += entry.insertions;
	deletions += entry.deletions;
    }
    const std::size_t nameLimit = static_cast<std::size_t>(width * kNameShare / 8);
    nameWidth = std::min(nameWidth, std::max<std::size_t>(nameLimit, 3));
    // " NAME | COUNT BAR", one column short of the width as git leaves it.
    const std::uint64_t fixed = 1 + nameWidth + 3 + countWidth + 1 + 1;
    const std::uint64_t barWidth = width > fixed ? width - fixed : 0;

    std::string text;
    for (const StatEntry &entry : entries) {
	std::string name = entry.name;
	if (name.size() > nameWidth) {
	    name = "..." + name.substr(name.size() - (nameWidth - 3));
	}
	text += " " + name + std::string(nameWidth - name.size(), ' ') + " | ";
	if (entry.binary) {
	    text += "Bin " + std::to_string(entry.size1) + " -> "
		    + std::to_string(entry.size2) + " bytes\n";
	    continue;
	}
	const std::string count = std::to_string(entry.insertions + entry.deletions);
	text += std::string(countWidth - count.size(), ' ') + count;
	// The bar is scaled as a whole and the removals within it, so that
	// rounding never makes it longer than the largest one.
	const std::uint64_t total = Scaled(entry.insertions + entry.deletions,
		barWidth, most);
	const std::uint64_t minus = std::min(total,
		Scaled(entry.deletions, barWidth, most));
	const std::uint64_t plus = total - minus;
	if (plus + minus > 0) {
	    text += " ";
	}
	if (plus) {
	    text += palette.inserted + std::string(plus, '+') + palette.reset;
	}
	if (minus) {
	    text += palette.deleted + std::string(minus, '-') + palette.reset;
	}
	text += "\n";
    }
    text += " " + Plural(entries.size(), "file changed", "files changed");
    if (insertions > 0 || deletions == 0) {
	text += ", " + Plural(insertions, "insertion(+)", "insertions(+)");
    }
    if (deletions > 0 || insertions == 0) {
	text += ", " + Plural(deletions, "deletion(-)", "deletions(-)");
    }
    text += "\n";
    out << text;
}

} // namespace seqdelta
