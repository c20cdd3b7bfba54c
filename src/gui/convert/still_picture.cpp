/*
 * Paints an image centred in the widget at the largest size that keeps its shape, reusing a scaled
 * copy until the image or the fitted size changes.
 */
#include "gui/convert/still_picture.h"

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
  // Painting compares sizes only, so a new image of the same fitted size would otherwise show the
  // old picture.
  scaled_ = QImage();
  update();
}

QRect StillPicture::imageRect() const {
  if (image_.isNull()) {
    return {};
  }
  // A 1920x1080 image in a 400x400 widget becomes 400x225, with its top left corner at (0, 87).
  const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
  const QPoint topLeft((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
  return {topLeft, fitted};
}

void StillPicture::paintEvent(QPaintEvent*) {
  if (image_.isNull()) {
    return;
  }
  const QRect target = imageRect();
  if (scaled_.size() != target.size()) {
    scaled_ = image_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  QPainter painter(this);
  painter.drawImage(target.topLeft(), scaled_);
}

}  // namespace reelcraft
