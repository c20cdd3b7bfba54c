#include "gui/ui/still_picture.h"

#include <cmath>
#include <utility>

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>

namespace reelcraft {

// The frames of a moving picture, scaled to the shown size as they are painted: an opaque
// child exactly over the picture's rectangle, so that a new frame repaints that rectangle
// alone and nothing beneath it (the stage and the panels behind are covered there).
class FrameSurface : public QWidget {
 public:
  explicit FrameSurface(StillPicture* picture) : QWidget(picture), picture_(picture) {
    setObjectName(QStringLiteral("videoFrameSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent* event) override { picture_->paintFrame(this, event); }

 private:
  StillPicture* picture_;
};

StillPicture::StillPicture(QWidget* parent) : QWidget(parent), surface_(new FrameSurface(this)) {
  setObjectName(QStringLiteral("videoPicture"));
  // Transparent: the stage shows around the picture.
  setAttribute(Qt::WA_NoSystemBackground);
}

void StillPicture::setImage(QImage image) {
  hideOwnWindow();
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
  shownFrameCurrent_ = false;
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
    hideOwnWindow();
    return;
  }
  if (surface_->geometry() != target) {
    surface_->setGeometry(target);
  }
  surface_->show();
  if (presentOnOwnWindow(target)) {
    return;  // the surface beneath that window need not repaint
  }
  surface_->update();
}

void StillPicture::setOverlay(ui::LookCache* cache) {
  overlay_ = cache;
}

void StillPicture::representSoon() {
  if (representPending_) {
    return;
  }
  representPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        representPending_ = false;
        if (moving_) {
          placeFrame();
        }
      },
      Qt::QueuedConnection);
}

void StillPicture::makeOwnWindowSoon(QSize size) {
  if (makingOwnWindow_) {
    return;
  }
  makingOwnWindow_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, size] {
        makingOwnWindow_ = false;
        QWidget* top = window();
        if (native_ || top == this) {
          return;
        }
        native_ = ui::X11FrameWindow::Create(top);
        // Without shared images (a remote display) it is of no use.
        if (!native_ || !native_->Reserve(size)) {
          giveUpOwnWindow(top);
        } else if (moving_) {
          placeFrame();  // the frame on show moves over to it
        }
      },
      Qt::QueuedConnection);
}

bool StillPicture::presentOnOwnWindow(QRect target) {
  QWidget* top = window();
  if (overlay_ == nullptr || overlay_->panel() == nullptr ||
      image_.format() != QImage::Format_RGB32 || top == this || !isVisible() ||
      devicePixelRatioF() != 1.0) {
    hideOwnWindow();
    return false;
  }
  const QRect inWindow(mapTo(top, target.topLeft()), target.size());
  if (native_ && !native_->IsIn(top)) {
    native_.reset();  // the picture moved to another window, or the window was made anew
  }
  if (!native_) {
    // Made between frames: making it waits on the X server a few times, which this frame
    // must not wait for. The toolkit draws the frames until then.
    if (ownWindowFailedIn_ != top) {
      makeOwnWindowSoon(target.size());
    }
    return false;
  }
  const QImage* look = overlay_->CurrentLook();
  if (look == nullptr) {
    hideOwnWindow();
    return false;
  }
  QImage* buffer = native_->Buffer(target.size());
  if (buffer == nullptr) {
    // No shared image of this size: the toolkit draws from now on, without trying anew for
    // every frame.
    giveUpOwnWindow(top);
    return false;
  }
  scaler_.Scale(image_, *buffer);
  QWidget* panel = overlay_->panel();
  const QPoint panelAt = panel->mapTo(top, QPoint(0, 0)) - inWindow.topLeft();
  const QList<QWidget*> over = otherWidgetsOver(inWindow);
  if (QRect(panelAt, panel->size()).intersects(buffer->rect()) || !over.isEmpty()) {
    QPainter painter(buffer);
    painter.drawImage(panelAt, *look);
    // What the window draws over the picture besides (the focus outline, a notice) is drawn
    // over the frame too, as the toolkit would have drawn it over the picture.
    for (QWidget* widget : over) {
      widget->render(&painter, widget->mapTo(top, QPoint(0, 0)) - inWindow.topLeft(), QRegion(),
                     QWidget::DrawChildren);
    }
  }
  native_->Present(inWindow.topLeft());
  return true;
}

QList<QWidget*> StillPicture::otherWidgetsOver(QRect inWindow) const {
  // The overlay's own container holds nothing else over the picture: the look stands for it.
  const QWidget* panel = overlay_ != nullptr ? overlay_->panel() : nullptr;
  QList<QWidget*> over;
  for (QObject* child : window()->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget->isWindow() || !widget->isVisible() ||
        widget->isAncestorOf(this) || widget == panel ||
        (panel != nullptr && widget->isAncestorOf(panel))) {
      continue;
    }
    const QRegion drawn = widget->mask().isEmpty() ? QRegion(widget->geometry())
                                                   : widget->mask().translated(widget->pos());
    if (drawn.intersects(inWindow)) {
      over.append(widget);
    }
  }
  return over;
}

void StillPicture::giveUpOwnWindow(QWidget* top) {
  hideOwnWindow();
  native_.reset();
  ownWindowFailedIn_ = top;
}

void StillPicture::hideOwnWindow() {
  if (native_ && native_->shown()) {
    native_->Hide();
    surface_->update();  // the toolkit draws the frame again
  }
}

void StillPicture::paintFrame(QWidget* surface, QPaintEvent* event) {
  const QSize shown = surface->size();
  if (image_.isNull() || shown.isEmpty()) {
    return;
  }
  QPainter painter(surface);
  if (framesOnOwnWindow()) {
    QBackingStore* store = window()->backingStore();
    const QPaintEngine* engine = painter.paintEngine();
    if (store != nullptr && engine != nullptr && engine->paintDevice() == store->paintDevice()) {
      // The frame is on its own window over this spot. A repaint here means that something
      // over the picture changed, or that the layout moved it: the frame is put again.
      representSoon();
      return;
    }
  }
  if (image_.format() == QImage::Format_RGB32 && scaleIntoDevice(painter, event->region(), shown)) {
    return;
  }
  if (!shownFrameCurrent_ || shownFrame_.size() != shown) {
    if (shownFrame_.size() != shown) {
      shownFrame_ = QImage(shown, QImage::Format_RGB32);
    }
    if (image_.format() == QImage::Format_RGB32) {
      scaler_.Scale(image_, shownFrame_);
    } else {
      QPainter scaling(&shownFrame_);
      scaling.setRenderHint(QPainter::SmoothPixmapTransform);
      scaling.drawImage(shownFrame_.rect(), image_);
    }
    shownFrameCurrent_ = true;
  }
  const QRect dirty = event->rect();
  painter.drawImage(dirty.topLeft(), shownFrame_, dirty);
}

bool StillPicture::scaleIntoDevice(QPainter& painter, const QRegion& region, QSize shown) {
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
  if (device == nullptr || device->devType() != QInternal::Image) {
    return false;
  }
  auto* buffer = static_cast<QImage*>(device);
  const QTransform toDevice = painter.deviceTransform();
  if ((buffer->format() != QImage::Format_RGB32 &&
       buffer->format() != QImage::Format_ARGB32_Premultiplied) ||
      buffer->devicePixelRatio() != 1.0 || toDevice.type() > QTransform::TxTranslate) {
    return false;
  }
  const QPoint offset(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));
  // Only what the toolkit asked to be repainted: the rest of the buffer may hold what other
  // widgets over the picture drew and will not draw again.
  QRegion wanted = region.translated(offset) & buffer->rect();
  const QRegion allowed = engine->systemClip();
  if (!allowed.isEmpty()) {
    wanted &= allowed;
  }
  // Written as the painter itself writes: into the buffer it paints, without detaching it.
  auto* pixels = const_cast<uchar*>(buffer->constBits());  // NOLINT(*-const-cast)
  const qsizetype stride = buffer->bytesPerLine();
  for (const QRect& part : wanted) {
    scaler_.ScalePart(image_, shown, part.translated(-offset),
                      pixels + part.top() * stride + static_cast<qsizetype>(part.left()) * 4,
                      stride);
  }
  return true;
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

void StillPicture::moveEvent(QMoveEvent*) {
  if (moving_) {
    placeFrame();
  }
}

void StillPicture::hideEvent(QHideEvent*) {
  hideOwnWindow();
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
