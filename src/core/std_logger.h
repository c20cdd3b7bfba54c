#pragma once

// The plain standard-error logger: one line with the local date and time to the second in
// front ("2025/03/14 09:26:53 message"), apart from the log file and its verbose copy. Used
// for the diagnostics of outside players, which a developer watches in the terminal.
//
// Thread contract: callable from any thread; each line reaches standard error in a single
// write(2), so lines of concurrent callers never interleave.

#include <string_view>

namespace reelcraft::logging {

void StandardLine(std::string_view message);

}  // namespace reelcraft::logging
