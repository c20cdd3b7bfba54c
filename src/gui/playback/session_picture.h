#pragma once

// The picture target of an embedded playback session: the frame slot the session's picture
// task publishes to, drained on the GUI thread into the pane's picture. The slot's frame-ready
// notification posts one step; that step takes whatever frame is newest by then, so a slow GUI
// thread shows the latest frame instead of piling frames up. The last frame shown is kept for
// the cover capture.
//
// Thread contract: created, read and destroyed on the GUI thread. The slot is published to
// from the session's picture task; the notification only posts (through `post`, which must be
// safe from any thread) and the posted step holds the target weakly, so a step that comes due
// after the target is gone does nothing.

#include <cstdint>
#include <functional>
#include <memory>

#include <QImage>
#include <QPointer>

#include "core/playback/frame_slot.h"
#include "gui/ui/still_picture.h"

namespace reelcraft {

class sessionPicture {
 public:
  using postFunc = std::function<void(std::function<void()>)>;

  // A target drawing into `picture` (which may go first: frames are then only kept).
  static std::shared_ptr<sessionPicture> Create(QPointer<StillPicture> picture, postFunc post);

  // What the session publishes its frames to.
  const std::shared_ptr<player::FrameSlot>& slot() const { return slot_; }
  // The last frame shown; null before the first.
  const QImage& lastShown() const { return lastShown_; }
  std::int64_t framesShown() const { return framesShown_; }

  // Not for callers: use Create, which wires the slot to the new target.
  explicit sessionPicture(QPointer<StillPicture> picture) : picture_(std::move(picture)) {}

 private:
  // Takes the newest frame from the slot and shows it. GUI thread.
  void showLatest();

  QPointer<StillPicture> picture_;
  std::shared_ptr<player::FrameSlot> slot_;
  QImage lastShown_;
  std::int64_t framesShown_ = 0;
};

// The frame as a picture in the screen's format (RGB32), over the frame's own pixels instead
// of a copy. When the picture's last copy goes, the pixels are handed back to `recycleTo` for
// the next frames (when it is still there; else they are freed).
QImage frameImage(player::Frame frame, const std::shared_ptr<player::FrameSlot>& recycleTo = {});

}  // namespace reelcraft
