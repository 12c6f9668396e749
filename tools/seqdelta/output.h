// output.h --
//
//	Standard output, buffered, and the colours of the output.

#ifndef SEQDELTA_TOOL_OUTPUT_H
#define SEQDELTA_TOOL_OUTPUT_H

#include <string>
#include <string_view>

namespace seqdelta {

class Output {
public:
    Output() { buffer_.reserve(kFlushSize * 2); }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    Output &operator<<(std::string_view text) {
	buffer_.append(text.data(), text.size());
	if (buffer_.size() >= kFlushSize) {
	    Flush();
	}
	return *this;
    }
    Output &operator<<(char c) {
	buffer_.push_back(c);
	return *this;
    }

    // Writes what is buffered; throws Trouble on a write error other than
    // a reader that went away, which ends the run quietly.
    void Flush();

private:
    static constexpr std::size_t kFlushSize = 1 << 16;
    std::string buffer_;
};

// The escape sequences of the output; all empty without colour.
struct Palette {
    std::string header, hunk, deleted, inserted, reset, mark, unmark;

    static Palette Plain() { return Palette(); }
    static Palette Colored() {
	return Palette{"\033[1m", "\033[36m", "\033[31m", "\033[32m",
		"\033[0m", "\033[7m", "\033[27m"};
    }
    bool On() const { return !reset.empty(); }
};

} // namespace seqdelta

#endif
