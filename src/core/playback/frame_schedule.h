#pragma once

// The picture task's pacing: an absolute schedule of frame times. A reader that falls behind
// gets the late frames due at once, back to back, until it has caught up; no frame is
// skipped. Pure; owned by one picture task.

#include <chrono>

namespace reelcraft::player {

using PlayClock = std::chrono::steady_clock;

// 1 second / max(fps, 0.1) in whole nanoseconds; 1 second when fps is not greater than 0.
std::chrono::nanoseconds FrameDuration(double fps);

class FrameSchedule {
 public:
  FrameSchedule(std::chrono::nanoseconds frameDuration, PlayClock::time_point start)
      : duration_(frameDuration), next_(start) {}

  // When the next frame is due (the task sleeps until then when it is in the future).
  PlayClock::time_point Due() const { return next_; }
  // The next frame was shown: the one after it is due one frame duration later.
  void Advance() { next_ += duration_; }
  // After a hold, the next frame is due one frame duration after `now`.
  void Hold(PlayClock::time_point now) { next_ = now + duration_; }

 private:
  std::chrono::nanoseconds duration_;
  PlayClock::time_point next_;
};

}  // namespace reelcraft::player
