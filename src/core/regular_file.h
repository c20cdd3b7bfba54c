#pragma once

// Opening a file that must be a regular file (the log, and the log read back by "logs").
// A FIFO would block the open until a peer appears, and a FIFO or a device may never end a
// read or may swallow every write, so anything but a regular file is refused without waiting.

#include <sys/types.h>

#include <string>

#include "core/error.h"

namespace reelcraft::utils {

inline constexpr const char* kNotARegularFile = "not a regular file";

// open(2) with `flags` plus close-on-exec and no controlling terminal, made without blocking,
// then checked with fstat; the descriptor returned is blocking again. The error is the
// system's text, or kNotARegularFile.
Expected<int> OpenRegularFile(const std::string& path, int flags, mode_t mode = 0);

}  // namespace reelcraft::utils
