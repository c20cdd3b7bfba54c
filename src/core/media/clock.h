#pragma once

// Clock texts for durations and playback positions. Pure; safe from any thread.

#include <cstdint>
#include <string>

namespace reelcraft {

struct ClockParts {
  std::int64_t hours = 0;
  std::int64_t minutes = 0;  // 0..59
  std::int64_t seconds = 0;  // 0..59
};

// Splits a number of seconds into whole hours, minutes and seconds after truncating it to
// whole nanoseconds. Negative and NaN values count as 0; values beyond the nanosecond range
// are clamped to it.
ClockParts SplitClock(double seconds);

// A playback position: "MM:SS" below an hour, else "H:MM:SS" with unpadded hours.
// 5.9 gives "00:05", 3600 gives "1:00:00".
std::string formatClock(double seconds);

}  // namespace reelcraft
