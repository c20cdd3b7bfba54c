#pragma once

// Finding a program on the PATH the way the child-process start does, for callers that must
// report a missing tool before they start it. Safe from any thread (reads the environment).

#include <string>
#include <string_view>

#include "core/error.h"

namespace reelcraft::process {

// The path of the first executable regular file named `name` in the PATH directories (an
// empty element meaning the working directory); a name with a slash is checked as it is.
// Fails with "exec: \"NAME\": executable file not found in $PATH".
Expected<std::string> LookPath(std::string_view name);

}  // namespace reelcraft::process
