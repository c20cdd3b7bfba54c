#pragma once

// The hand-over of decoded pictures from the picture task to the pane: one slot holding the
// latest frame not yet taken. A newer frame replaces an untaken one, so a slow GUI thread
// never piles frames up; the picture task itself still reads and paces every frame.
//
// Thread contract: Publish is called by the picture task, Take by the GUI thread; one mutex
// guards the slot. The frame-ready callback runs on the publishing thread, only when the slot
// turns from empty to full, so at most one notification is waiting at any time: the GUI posts
// a step to its own thread there, and that step calls Take.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace reelcraft::player {

// One RGBA picture (alpha 255), width x height x 4 bytes, rows top to bottom.
struct Frame {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> rgba = {};
  std::int64_t number = 0;  // 1 for the first frame of a run
  double position = 0;      // seconds; the position after this frame
};

class FrameSlot {
 public:
  explicit FrameSlot(std::function<void()> frameReady = {}) : frameReady_(std::move(frameReady)) {}

  // Puts the frame in the slot, replacing one not yet taken.
  void Publish(Frame frame);
  // The frame in the slot, leaving it empty; nullopt when there is none.
  std::optional<Frame> Take();
  // Frames that were replaced before anyone took them.
  std::int64_t Replaced() const;

 private:
  const std::function<void()> frameReady_;
  mutable std::mutex mutex_;
  std::optional<Frame> frame_;  // guarded by mutex_
  std::int64_t replaced_ = 0;   // guarded by mutex_
};

}  // namespace reelcraft::player
