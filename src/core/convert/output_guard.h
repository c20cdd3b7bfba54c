#pragma once

// Checks on the file a conversion writes, made by every run that starts ffmpeg on it.
// Before ffmpeg starts: ffmpeg's "-y" truncates the output at once, so an output that is one
// of the run's own inputs (reached through any name: a symbolic link, a hard link, another
// spelling of the path) would destroy that input while it is being read.
//
// Stateless; safe from any thread. The file-system checks are made when called, so call them
// just before starting ffmpeg.

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace reelcraft {

// The first of `candidates` that is the same file as `path`, compared by device and inode
// with links followed. A path that cannot be looked up (it does not exist yet, for one)
// matches nothing: there is nothing there to lose.
std::optional<std::string> sameFileAs(const std::string& path,
                                      const std::vector<std::string>& candidates);

// Fails with "output would overwrite the input: <outputPath>" when the output is one of
// `inputs` (the source, the cover picture: every file ffmpeg is given with "-i").
Status refuseOverwritingInputs(const std::string& outputPath,
                               const std::vector<std::string>& inputs);

}  // namespace reelcraft
