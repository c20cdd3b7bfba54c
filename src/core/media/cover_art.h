#pragma once

// Cover pictures chosen on the convert screen, each copied into a file of its own in the
// temporary directory, whose path becomes the cover setting. The application never removes
// these files. Stateless; safe from any thread.
//
// Capturing from an embedded playback session needs the session's decoded frame, which the
// GUI holds: it encodes that frame as PNG to snapshotCoverPath() itself and uses
// captureCoverFromFrameFile only when the session has drawn no frame yet.

#include <string>
#include <string_view>

#include "core/error.h"

namespace reelcraft {

inline constexpr std::string_view kNoFrameAvailable = "no frame available";

// "reelcraft-cover-<nanoseconds>.png" in the temporary directory, for a new snapshot.
std::string snapshotCoverPath();

// "reelcraft-cover-import-<nanoseconds><extension>", the extension of `chosenPath` as written
// (".JPG" stays ".JPG"; none when the name has none).
std::string importedCoverPath(std::string_view chosenPath);

// Copies the preview frame on screen (`currentFrame`, a file path) byte for byte to a new
// snapshotCoverPath() file (0644). Fails with "no frame available" when there is no frame, or
// with the system's error on reading or writing (a half-written copy is removed).
Expected<std::string> captureCoverFromFrameFile(const std::string& currentFrame);

// Copies the chosen picture byte for byte to a new importedCoverPath() file (0644) and gives
// its path. A file whose content is not a PNG or JPEG picture is refused with
// "not a PNG or JPEG image: <path>", so a mistaken pick never becomes the cover that a later
// conversion fails on. A missing or unreadable file gives the system's error.
Expected<std::string> importCoverImage(const std::string& path);

}  // namespace reelcraft
