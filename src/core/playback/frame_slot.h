#pragma once

// The hand-over of decoded pictures from the picture task to the pane: one slot holding the
// latest frame not yet taken. A newer frame replaces an untaken one, so a slow GUI thread
// never piles frames up; the picture task itself still reads and paces every frame.
//
// The slot also keeps the pixel buffers of frames that are done with (replaced before they
// were taken, or handed back by the consumer once it has shown them), so that the picture
// task fills the same few buffers over and over instead of allocating one per frame.
//
// Thread contract: Publish and Spare are called by the picture task, Take by the GUI thread,
// Recycle by whichever thread lets go of a frame; one mutex guards the slot and the spare
// buffers. The frame-ready callback runs on the publishing thread, only when the slot turns
// from empty to full, so at most one notification is waiting at any time: the GUI posts a
// step to its own thread there, and that step calls Take.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace reelcraft::player {

// One picture: width x height pixels, rows top to bottom, each pixel a 32-bit word 0xFFRRGGBB
// (alpha always 255), which is the layout a window paints without converting.
struct Frame {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint32_t> pixels = {};
  std::int64_t number = 0;  // 1 for the first frame of a run
  double position = 0;      // seconds; the position after this frame
};

class FrameSlot {
 public:
  // How many done-with buffers the slot keeps: one being filled, one in the slot and one on
  // show is all a run needs.
  static constexpr std::size_t kSpareBuffers = 2;

  explicit FrameSlot(std::function<void()> frameReady = {}) : frameReady_(std::move(frameReady)) {}

  // Puts the frame in the slot, replacing one not yet taken (whose buffer becomes a spare).
  void Publish(Frame frame);
  // The frame in the slot, leaving it empty; nullopt when there is none.
  std::optional<Frame> Take();
  // Frames that were replaced before anyone took them.
  std::int64_t Replaced() const;

  // A buffer to fill for the next frame: a spare one when the slot has one (with its old
  // size and contents), else an empty one.
  std::vector<std::uint32_t> Spare();
  // Hands a frame's buffer back for reuse; beyond kSpareBuffers it is freed.
  void Recycle(std::vector<std::uint32_t> pixels);

 private:
  void keepSpareLocked(std::vector<std::uint32_t> pixels);

  const std::function<void()> frameReady_;
  mutable std::mutex mutex_;
  std::optional<Frame> frame_;                     // guarded by mutex_
  std::int64_t replaced_ = 0;                      // guarded by mutex_
  std::vector<std::vector<std::uint32_t>> spare_;  // guarded by mutex_
};

}  // namespace reelcraft::player
