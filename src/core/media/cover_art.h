#pragma once

// Cover pictures chosen on the convert screen, each copied into a file of its own in the
// temporary directory, whose path becomes the cover setting. The copies are recorded as the
// application's temporary files and go when it exits. Stateless; safe from any thread.
//
// Capturing from an embedded playback session needs the session's decoded frame, which the
// GUI holds: it encodes that frame as PNG to snapshotCoverPath() itself and uses
// captureCoverFromFrameFile only when the session has drawn no frame yet.

#include <cstdint>
#include <stop_token>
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

// The largest picture importCoverImage takes, and how its refusal names it.
inline constexpr std::int64_t kMaxCoverBytes = std::int64_t{64} << 20;
inline constexpr std::string_view kMaxCoverText = "64 MiB";

// Copies the chosen picture byte for byte to a new importedCoverPath() file (0644) and gives
// its path. The copy is streamed a chunk at a time, so it may run on a background task and
// never holds the picture whole. A file whose first bytes are not a PNG or JPEG signature is
// refused with "not a PNG or JPEG image: <path>", so a mistaken pick never becomes the cover
// that a later conversion fails on; one over kMaxCoverBytes with "cover picture too large:
// 3.0 GiB (at most 64 MiB)", before anything is copied. A missing or unreadable file gives the
// system's error. A stop request ends the copy with "cancelled"; a failed or stopped copy
// leaves nothing behind.
Expected<std::string> importCoverImage(const std::string& path, const std::stop_token& stop = {});

}  // namespace reelcraft
