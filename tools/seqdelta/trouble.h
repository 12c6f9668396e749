// trouble.h --
//
//	The two ways a run of seqdelta fails: trouble (a file that cannot be
//	read, an error of the engine), which ends the comparison of one pair of
//	files with a message and exit status 2, and a usage error, which also
//	points at --help.

#ifndef SEQDELTA_TOOL_TROUBLE_H
#define SEQDELTA_TOOL_TROUBLE_H

#include <stdexcept>
#include <string>

namespace seqdelta {

class Trouble : public std::runtime_error {
public:
    explicit Trouble(const std::string &message) : std::runtime_error(message) {}
};

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace seqdelta

#endif
