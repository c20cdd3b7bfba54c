/*
 * Converts a frame rate into a frame's duration.
 */
#include "core/playback/frame_schedule.h"

#include <algorithm>

namespace reelcraft::player {

std::chrono::nanoseconds FrameDuration(double fps) {
  // Written negated so NaN lands here too.
  if (!(fps > 0)) {
    return std::chrono::seconds(1);
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / std::max(fps, 0.1)));
}

}  // namespace reelcraft::player
