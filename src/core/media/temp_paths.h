#pragma once

// Where the application's temporary files go: preview frame directories, extracted, captured
// and imported cover pictures. Names carry a nanosecond time stamp or a random suffix.
//
// Every file or directory the process makes there is recorded when it is made, and removed
// when the application exits (RemoveTemporaryFiles): only what was recorded, never anything
// else that merely looks alike. Thread contract: any thread; one mutex guards the record.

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
// TempDirectory() and gives its absolute path, or the system's error. It is recorded.
Expected<std::string> MakeTempDirectory(std::string_view prefix);

// Records a file or directory this process has just made, for removal at exit.
void RecordTemporaryFile(const std::string& path);
// Removes a recorded file, or a directory with all it holds, at once, and forgets it.
void RemoveTemporaryFile(const std::string& path);
// Removes everything recorded and forgets it; what cannot be removed is logged. Called once
// the work that may still use the files has stopped; gives how many were there to remove.
int RemoveTemporaryFiles();

}  // namespace reelcraft
