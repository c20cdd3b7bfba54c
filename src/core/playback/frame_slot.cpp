#include "core/playback/frame_slot.h"

#include <utility>

namespace reelcraft::player {

void FrameSlot::Publish(Frame frame) {
  bool wasEmpty = false;
  {
    const std::lock_guard lock(mutex_);
    wasEmpty = !frame_.has_value();
    if (!wasEmpty) {
      ++replaced_;
    }
    frame_ = std::move(frame);
  }
  if (wasEmpty && frameReady_) {
    frameReady_();
  }
}

std::optional<Frame> FrameSlot::Take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(frame_, std::nullopt);
}

std::int64_t FrameSlot::Replaced() const {
  const std::lock_guard lock(mutex_);
  return replaced_;
}

}  // namespace reelcraft::player
