#include "gui/playback/session_picture.h"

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
  // In the screen's own format, so that scaling and drawing it every frame take the fast paths
  // (about a quarter less time per frame than drawing the RGBA picture).
  lastShown_ = frameImage(std::move(*frame)).convertToFormat(QImage::Format_RGB32);
  ++framesShown_;
  if (picture_) {
    picture_->setImage(lastShown_);
  }
}

QImage frameImage(player::Frame frame) {
  const auto width = static_cast<int>(frame.width);
  const auto height = static_cast<int>(frame.height);
  if (width <= 0 || height <= 0 ||
      frame.rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return {};
  }
  // The picture owns the bytes from here and frees them with its last copy.
  auto* bytes = new std::vector<std::uint8_t>(std::move(frame.rgba));
  return {bytes->data(),
          width,
          height,
          static_cast<qsizetype>(width) * 4,
          QImage::Format_RGBX8888,
          [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); },
          bytes};
}

}  // namespace reelcraft
