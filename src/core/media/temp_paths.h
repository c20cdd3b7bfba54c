#pragma once

// Where the application's temporary files go: preview frame directories, extracted and
// captured cover pictures. Names carry a nanosecond time stamp or a random suffix, and the
// application never removes what it leaves there. Stateless; safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace reelcraft {

// TMPDIR when it is set and not empty, else "/tmp".
std::string TempDirectory();

// The current wall-clock time as nanoseconds since the Unix epoch.
std::int64_t UnixNanos();

// TempDirectory() joined with a file name, lexically cleaned ("/tmp/" + "a" is "/tmp/a").
std::string TempFilePath(std::string_view fileName);

// Creates a new directory "<prefix>XXXXXX" (random suffix, permissions 0700) in
// TempDirectory() and gives its absolute path, or the system's error.
Expected<std::string> MakeTempDirectory(std::string_view prefix);

}  // namespace reelcraft
