/*
 * Passes the latest picture between threads and circulates pixel buffers, keeping the slot,
 * counter and spares under one mutex.
 */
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
      keepSpareLocked(std::move(frame_->pixels));
    }
    frame_ = std::move(frame);
  }
  // Runs after the lock is released, so a callback that calls back into the slot cannot deadlock.
  if (wasEmpty && frameReady_) {
    frameReady_();
  }
}

std::optional<Frame> FrameSlot::Take() {
  const std::lock_guard lock(mutex_);
  // A plain move would leave the optional engaged, and the next Publish would not notify.
  return std::exchange(frame_, std::nullopt);
}

std::int64_t FrameSlot::Replaced() const {
  const std::lock_guard lock(mutex_);
  return replaced_;
}

std::vector<std::uint32_t> FrameSlot::Spare() {
  const std::lock_guard lock(mutex_);
  if (spare_.empty()) {
    return {};
  }
  std::vector<std::uint32_t> pixels = std::move(spare_.back());
  spare_.pop_back();
  return pixels;
}

void FrameSlot::Recycle(std::vector<std::uint32_t> pixels) {
  const std::lock_guard lock(mutex_);
  keepSpareLocked(std::move(pixels));
}

void FrameSlot::keepSpareLocked(std::vector<std::uint32_t> pixels) {
  // Tests capacity, not size: a cleared buffer still saves an allocation.
  if (pixels.capacity() > 0 && spare_.size() < kSpareBuffers) {
    spare_.push_back(std::move(pixels));
  }
}

}  // namespace reelcraft::player
