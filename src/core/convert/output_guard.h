#pragma once

// Checks on the file a conversion writes, made by every run that starts ffmpeg on it.
// Before ffmpeg starts: ffmpeg's "-y" truncates the output at once, so an output that is one
// of the run's own inputs (reached through any name: a symbolic link, a hard link, another
// spelling of the path) would destroy that input while it is being read. Afterwards: ffmpeg
// can exit 0 and still leave an unplayable file (a full disk while it writes the trailer), so
// a run counts as a success only once its output probes.
//
// Stateless; safe from any thread. The file-system checks are made when called, so call them
// just before starting ffmpeg.

#include <optional>
#include <stop_token>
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

// Probes a finished conversion's output. Fails with the probe's own error, which the runs log;
// invalidOutputError turns it into the error they report. A stop request kills the probe
// ("cancelled"). An output's cover picture is not extracted.
Status probeOutput(const std::string& outputPath, const std::stop_token& stop = {});

// "conversion output is invalid: <probe error>".
Error invalidOutputError(const Error& probeError);

}  // namespace reelcraft
