#include "gui/ui/still_picture.h"

#include <cmath>
#include <utility>

#include <QPainter>

namespace reelcraft {

StillPicture::StillPicture(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("videoPicture"));
  // Transparent: the stage shows around the picture.
  setAttribute(Qt::WA_NoSystemBackground);
}

void StillPicture::setImage(QImage image) {
  image_ = std::move(image);
  moving_ = false;
  scaled_ = QImage();
  update();
}

void StillPicture::showFrame(QImage frame) {
  image_ = std::move(frame);
  moving_ = true;
  scaled_ = QImage();
  update();
}

void StillPicture::setDisplayAspect(double ratio) {
  displayAspect_ = ratio > 0 ? ratio : 0;
  scaled_ = QImage();
  update();
}

QRect StillPicture::imageRect() const {
  if (image_.isNull()) {
    return {};
  }
  // A shape of the display aspect, fine enough that rounding does not show.
  const QSize shape = displayAspect_ > 0
                          ? QSize(static_cast<int>(std::lround(displayAspect_ * 10000)), 10000)
                          : image_.size();
  const QSize fitted = shape.scaled(size(), Qt::KeepAspectRatio);
  const QPoint topLeft((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
  return {topLeft, fitted};
}

void StillPicture::paintEvent(QPaintEvent*) {
  if (image_.isNull()) {
    return;
  }
  const QRect target = imageRect();
  QPainter painter(this);
  if (moving_) {
    // A frame is drawn once or twice before the next replaces it: scaled while it is drawn,
    // in one pass into the target (bilinear, as the smooth copy would be), with no scaled copy.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
    return;
  }
  if (scaled_.size() != target.size()) {
    scaled_ = image_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  painter.drawImage(target.topLeft(), scaled_);
}

}  // namespace reelcraft
