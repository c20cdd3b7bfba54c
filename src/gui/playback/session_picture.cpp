#include "gui/playback/session_picture.h"

#include <memory>
#include <utility>
#include <vector>

namespace reelcraft {

std::shared_ptr<sessionPicture> sessionPicture::Create(QPointer<StillPicture> picture,
                                                       postFunc post) {
  auto target = std::make_shared<sessionPicture>(std::move(picture));
  target->slot_ = std::make_shared<player::FrameSlot>(
      [weak = std::weak_ptr<sessionPicture>(target), post = std::move(post)] {
        post([weak] {
          if (const std::shared_ptr<sessionPicture> t = weak.lock()) {
            t->showLatest();
          }
        });
      });
  return target;
}

void sessionPicture::showLatest() {
  std::optional<player::Frame> frame = slot_->Take();
  if (!frame) {
    return;
  }
  // The frame's own buffer, already in the screen's format: nothing is converted or copied
  // here, and the buffer goes back to the slot once the picture lets go of it.
  lastShown_ = frameImage(std::move(*frame), slot_);
  ++framesShown_;
  if (picture_) {
    picture_->showFrame(lastShown_);
  }
}

namespace {

// A frame's pixels owned by the picture made over them, and where to hand them back.
struct framePixels {
  std::vector<std::uint32_t> pixels;
  std::weak_ptr<player::FrameSlot> slot;
};

void releasePixels(void* owned) {
  std::unique_ptr<framePixels> frame(static_cast<framePixels*>(owned));
  if (const std::shared_ptr<player::FrameSlot> slot = frame->slot.lock()) {
    slot->Recycle(std::move(frame->pixels));
  }
}

}  // namespace

QImage frameImage(player::Frame frame, const std::shared_ptr<player::FrameSlot>& recycleTo) {
  const auto width = static_cast<int>(frame.width);
  const auto height = static_cast<int>(frame.height);
  if (width <= 0 || height <= 0 ||
      frame.pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return {};
  }
  // The picture owns the pixels from here; its last copy hands them back to the slot.
  auto owned = std::make_unique<framePixels>(
      framePixels{std::move(frame.pixels), std::weak_ptr<player::FrameSlot>(recycleTo)});
  std::uint32_t* bits = owned->pixels.data();
  return {reinterpret_cast<uchar*>(bits),
          width,
          height,
          static_cast<qsizetype>(width) * 4,
          QImage::Format_RGB32,
          releasePixels,
          owned.release()};
}

}  // namespace reelcraft
