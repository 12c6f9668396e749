// directories.cpp --
//
//	Two directories compared entry by entry in the order of their names,
//	as diff does: files present on both sides are compared, an entry on
//	one side only is reported with "Only in" (or, under -N, compared with
//	an empty file), subdirectories are compared in turn under -r and
//	named as common otherwise, and entries of different kinds are named
//	as such.

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fnmatch.h>

#include "session.h"
#include "input.h"
#include "trouble.h"

namespace seqdelta {

namespace {

// The names in a directory, without . and .., sorted bytewise; throws
// Trouble when it cannot be read.
std::vector<std::string>
ReadNames(
    const std::string &path)
{
    DIR *dir = opendir(path.c_str());
    if (!dir) {
	throw seqdelta::Trouble(SystemMessage(path, errno));
    }
    std::vector<std::string> names;
    errno = 0;
    while (const struct dirent *entry = readdir(dir)) {
	const std::string name = entry->d_name;
	if (name != "." && name != "..") {
	    names.push_back(name);
	}
    }
    const int err = errno;
    closedir(dir);
    if (err != 0) {
	throw seqdelta::Trouble(SystemMessage(path, err));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What diff calls a file of this kind in its messages.
const char *
KindName(
    const struct stat &st)
{
    if (S_ISREG(st.st_mode)) {
	return st.st_size == 0 ? "regular empty file" : "regular file";
    }
    if (S_ISDIR(st.st_mode)) {
	return "directory";
    }
    if (S_ISFIFO(st.st_mode)) {
	return "fifo";
    }
    if (S_ISSOCK(st.st_mode)) {
	return "socket";
    }
    if (S_ISCHR(st.st_mode)) {
	return "character special file";
    }
    if (S_ISBLK(st.st_mode)) {
	return "block special file";
    }
    if (S_ISLNK(st.st_mode)) {
	return "symbolic link";
    }
    return "weird file";
}

// The kinds of file whose content can be compared.
bool
Readable(
    const struct stat &st)
{
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)
	    || S_ISBLK(st.st_mode);
}

} // namespace

void
Session::CompareDirectories(
    const Side &a,
    const Side &b)
{
    std::vector<std::string> names1, names2;
    struct stat st;
    bool looped = false;
    for (const Side *side : {&a, &b}) {
	if (side->absent || !StatPath(side->path, st)) {
	    continue;
	}
	const auto id = std::make_pair(st.st_dev, st.st_ino);
	if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
	    looped = true;
	}
    }
    if (looped) {
	Trouble("warning: " + a.path + ": recursive directory loop");
	return;
    }
    try {
	if (!a.absent) {
	    names1 = ReadNames(a.path);
	}
	if (!b.absent) {
	    names2 = ReadNames(b.path);
	}
    } catch (const seqdelta::Trouble &trouble) {
	Trouble(trouble.what());
	return;
    }
    auto excluded = [&](const std::string &name) {
	for (const std::string &pattern : settings_.excludes) {
	    if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
		return true;
	    }
	}
	return false;
    };

    std::size_t pushed = 0;
    for (const Side *side : {&a, &b}) {
	if (!side->absent && StatPath(side->path, st)) {
	    ancestors_.emplace_back(st.st_dev, st.st_ino);
	    pushed++;
	}
    }
    std::size_t i = 0, k = 0;
    while (i < names1.size() || k < names2.size()) {
	const int order = i == names1.size() ? 1 : k == names2.size() ? -1
		: names1[i].compare(names2[k]);
	const std::string &name = order <= 0 ? names1[i] : names2[k];
	if (!excluded(name)) {
	    CompareEntry(a.path, b.path, name, order <= 0, order >= 0);
	}
	if (order <= 0) {
	    i++;
	}
	if (order >= 0) {
	    k++;
	}
    }
    ancestors_.resize(ancestors_.size() - pushed);
}

// The entry name of the directories dir1 and dir2, present in the first
// when in1 and in the second when in2.
void
Session::CompareEntry(
    const std::string &dir1,
    const std::string &dir2,
    const std::string &name,
    bool in1,
    bool in2)
{
    const std::string path1 = JoinPath(dir1, name);
    const std::string path2 = JoinPath(dir2, name);
    struct stat st1, st2;
    if (!in1 || !in2) {
	const bool asEmpty = settings_.newFile || (!in1 && settings_.newFileFirstOnly);
	const std::string &path = in1 ? path1 : path2;
	struct stat &present = in1 ? st1 : st2;
	if (!asEmpty) {
	    out_ << "Only in " + (in1 ? dir1 : dir2) + ": " + name + "\n";
	    Differ();
	} else if (!StatPath(path, present)) {
	    Trouble(SystemMessage(path, errno));
	} else if (S_ISDIR(present.st_mode) && settings_.recursive) {
	    CompareDirectories(Side{path1, !in1}, Side{path2, !in2});
	} else if (Readable(present)) {
	    CompareFiles(Side{path1, !in1}, Side{path2, !in2}, true);
	} else {
	    out_ << "Only in " + (in1 ? dir1 : dir2) + ": " + name + "\n";
	    Differ();
	}
	return;
    }
    const bool found1 = StatPath(path1, st1);
    if (!found1) {
	Trouble(SystemMessage(path1, errno));
    }
    const bool found2 = StatPath(path2, st2);
    if (!found2) {
	Trouble(SystemMessage(path2, errno));
    }
    if (!found1 || !found2) {
	return;
    }
    const bool isDir1 = S_ISDIR(st1.st_mode);
    const bool isDir2 = S_ISDIR(st2.st_mode);
    if (isDir1 && isDir2) {
	if (settings_.recursive) {
	    CompareDirectories(Side{path1, false}, Side{path2, false});
	} else {
	    out_ << "Common subdirectories: " + path1 + " and " + path2 + "\n";
	}
	return;
    }
    if (isDir1 != isDir2 || !Readable(st1) || !Readable(st2)
	    || (st1.st_mode & S_IFMT) != (st2.st_mode & S_IFMT)) {
	out_ << std::string("File ") + path1 + " is a " + KindName(st1) + " while file "
		+ path2 + " is a " + KindName(st2) + "\n";
	Differ();
	return;
    }
    CompareFiles(Side{path1, false}, Side{path2, false}, true);
}

} // namespace seqdelta
