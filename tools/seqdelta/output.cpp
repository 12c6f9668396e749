// output.cpp --
//
//	Writing standard output.

#include "output.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "input.h"
#include "trouble.h"

namespace seqdelta {

void
Output::Flush()
{
    std::size_t done = 0;
    while (done < buffer_.size()) {
	const ssize_t wrote = write(STDOUT_FILENO, buffer_.data() + done,
		buffer_.size() - done);
	if (wrote < 0) {
	    if (errno == EINTR) {
		continue;
	    }
	    if (errno == EPIPE) {
		// Where SIGPIPE is ignored, as under some shells' job
		// control, the reader that went away shows up here.
		std::_Exit(2);
	    }
	    buffer_.clear();
	    throw Trouble(SystemMessage("standard output", errno));
	}
	done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
}

} // namespace seqdelta
