#include "gui/ui/still_picture.h"

#include <cmath>
#include <utility>

#include <QPaintEvent>
#include <QPainter>

namespace reelcraft {

// The frames of a moving picture, already scaled to the shown size: an opaque child exactly
// over the picture's rectangle, so that a new frame repaints that rectangle alone and nothing
// beneath it (the stage and the panels behind are covered there).
class FrameSurface : public QWidget {
 public:
  FrameSurface(QWidget* parent, const QImage& shown) : QWidget(parent), shown_(shown) {
    setObjectName(QStringLiteral("videoFrameSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.drawImage(dirty.topLeft(), shown_, dirty);
  }

 private:
  const QImage& shown_;
};

StillPicture::StillPicture(QWidget* parent)
    : QWidget(parent), surface_(new FrameSurface(this, shownFrame_)) {
  setObjectName(QStringLiteral("videoPicture"));
  // Transparent: the stage shows around the picture.
  setAttribute(Qt::WA_NoSystemBackground);
}

void StillPicture::setImage(QImage image) {
  image_ = std::move(image);
  moving_ = false;
  scaled_ = QImage();
  shownFrame_ = QImage();
  surface_->hide();
  update();
}

void StillPicture::showFrame(QImage frame) {
  image_ = std::move(frame);
  scaled_ = QImage();
  if (!moving_) {
    moving_ = true;
    update();  // the still goes: the surface covers its rectangle from now on
  }
  placeFrame();
}

void StillPicture::placeFrame() {
  const QRect target = imageRect();
  if (image_.isNull() || target.isEmpty()) {
    surface_->hide();
    return;
  }
  if (shownFrame_.size() != target.size()) {
    shownFrame_ = QImage(target.size(), QImage::Format_RGB32);
  }
  if (image_.format() == QImage::Format_RGB32) {
    scaler_.Scale(image_, shownFrame_);
  } else {
    QPainter painter(&shownFrame_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shownFrame_.rect(), image_);
  }
  if (surface_->geometry() != target) {
    surface_->setGeometry(target);
  }
  surface_->show();
  surface_->update();
}

void StillPicture::setDisplayAspect(double ratio) {
  displayAspect_ = ratio > 0 ? ratio : 0;
  scaled_ = QImage();
  if (moving_) {
    placeFrame();
  }
  update();
}

void StillPicture::resizeEvent(QResizeEvent*) {
  if (moving_) {
    placeFrame();
  }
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
  if (image_.isNull() || moving_) {
    return;  // a moving picture is on the frame surface
  }
  const QRect target = imageRect();
  if (scaled_.size() != target.size()) {
    scaled_ = image_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  QPainter painter(this);
  painter.drawImage(target.topLeft(), scaled_);
}

}  // namespace reelcraft
