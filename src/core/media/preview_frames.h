#pragma once

// Still pictures of a source for the convert screen: three seconds of small PNG frames from
// around the middle of the file. Keeps no state between calls; may run on any thread.

#include <stop_token>
#include <string>
#include <vector>

#include "core/error.h"

namespace reelcraft {

// Asks ffmpeg for frames of `path` starting at max(0, duration / 2 - 1) seconds, 640 pixels
// wide at 8 frames per second, into a new private directory "reelcraft-frames-XXXXXX" in the
// temporary directory. Gives the frame paths sorted ascending (chronological), or an error.
// A failed run removes the directory; a successful run that wrote no frame leaves it empty.
// Blocks for the ffmpeg run; there is no deadline, but a stop request kills ffmpeg at once
// and gives the error "cancelled" (a stop requested before the call starts nothing).
Expected<std::vector<std::string>> capturePreviewFrames(const std::string& path, double duration,
                                                        const std::stop_token& stop = {});

// The "-ss" text for a source of `duration` seconds: "%.2f" of max(0, duration / 2 - 1), with
// a duration that is not a finite number counting as 0.
std::string previewStartOffset(double duration);

}  // namespace reelcraft
