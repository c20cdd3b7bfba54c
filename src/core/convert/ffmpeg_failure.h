#pragma once

// How a failed ffmpeg run explains itself: the exit status alone says nothing, the last line
// ffmpeg wrote to standard error usually names the cause ("No space left on device").
// Pure functions and constants; safe from any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace reelcraft {

// How much of ffmpeg's standard error a run keeps: the tail, for the log and the job's card.
inline constexpr std::size_t ffmpegErrorTailBytes = std::size_t{64} * 1024;

// "<error>: <the last non-blank line of the tail>", or the error alone when there is none.
std::string ffmpegFailureText(std::string_view error, std::string_view stderrTail);

}  // namespace reelcraft
