#include "gui/ui/look_cache.h"

#include <optional>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QChildEvent>
#include <QDataStream>
#include <QLabel>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

namespace reelcraft::ui {

namespace {

// Everything the panel's look depends on that changes without an event reaching it: the
// controls' places, states, texts and values. None when a control is of a kind whose state
// this cannot see, or paints its own background (the toolkit could then repaint it alone,
// without the panel beneath).
std::optional<QByteArray> lookState(QWidget* panel) {
  QByteArray state;
  QDataStream out(&state, QIODevice::WriteOnly);
  out << panel->size() << panel->devicePixelRatioF() << panel->isActiveWindow();
  for (QWidget* widget : panel->findChildren<QWidget*>()) {
    if (widget->isWindow()) {
      continue;  // a window of its own is painted apart
    }
    if (widget->autoFillBackground() || widget->testAttribute(Qt::WA_OpaquePaintEvent)) {
      return std::nullopt;
    }
    out << widget->geometry() << widget->isVisible() << widget->isEnabled() << widget->hasFocus()
        << widget->underMouse();
    if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
      out << button->text() << button->isDown() << button->isChecked() << button->icon().cacheKey();
    } else if (const auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
      out << slider->minimum() << slider->maximum() << slider->value() << slider->sliderPosition()
          << slider->isSliderDown();
    } else if (const auto* label = qobject_cast<QLabel*>(widget)) {
      out << label->text() << label->pixmap().cacheKey();
    } else {
      return std::nullopt;
    }
  }
  return state;
}

}  // namespace

LookCache* LookCache::Keep(QWidget* panel) {
  if (auto* kept = panel->findChild<LookCache*>(QString(), Qt::FindDirectChildrenOnly)) {
    return kept;
  }
  return new LookCache(panel);
}

LookCache::LookCache(QWidget* panel) : QObject(panel), panel_(panel) {
  watch(panel);
  followWindow();
}

void LookCache::watch(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || (widget != panel_ && widget->isWindow())) {
    return;
  }
  widget->installEventFilter(this);
  for (QObject* child : widget->children()) {
    watch(child);
  }
}

bool LookCache::eventFilter(QObject* watched, QEvent* event) {
  if (taking_ || panel_ == nullptr) {
    return false;
  }
  if (watched != panel_ && (watched == window_ || watched == handle_)) {
    // A repaint of the window is about to start: the look is taken now when it changed, since
    // the controls cannot be painted into the picture from inside the pass.
    if (event->type() == QEvent::UpdateRequest) {
      refresh();
    }
    return false;
  }
  if (event->type() != QEvent::Paint) {
    // Whatever reaches the panel or a control may change how it looks.
    valid_ = false;
    if (event->type() == QEvent::ChildAdded) {
      watch(static_cast<QChildEvent*>(event)->child());
    }
    if (event->type() == QEvent::ParentChange) {
      followWindow();
    }
    return false;
  }
  if (watched == panel_) {
    return paintPanel(static_cast<QPaintEvent*>(event));
  }
  // A control under a panel drawn from the picture is in the picture already: the toolkit
  // paints the panel before the controls on it, in the same pass and into the same device.
  // A control painted alone into another device (a grab of it) paints itself.
  if (pictureDevice_ == nullptr) {
    return false;
  }
  const QPainter probe(static_cast<QWidget*>(watched));
  return probe.paintEngine() != nullptr && probe.paintEngine()->paintDevice() == pictureDevice_;
}

void LookCache::followWindow() {
  // A panel not yet in a window is its own, and is watched already.
  QWidget* window = panel_->window() != panel_ ? panel_->window() : nullptr;
  if (window != window_) {
    if (window_ != nullptr) {
      window_->removeEventFilter(this);
    }
    window_ = window;
    if (window_ != nullptr) {
      window_->installEventFilter(this);
    }
  }
  // The toolkit asks for a window's repaint through its platform window, once it has one.
  QWindow* handle = window_ != nullptr ? window_->windowHandle() : nullptr;
  if (handle != handle_) {
    if (handle_ != nullptr) {
      handle_->removeEventFilter(this);
    }
    handle_ = handle;
    if (handle_ != nullptr) {
      handle_->installEventFilter(this);
    }
  }
}

void LookCache::refresh() {
  if (!panel_->isVisible()) {
    return;
  }
  std::optional<QByteArray> state = lookState(panel_);
  if (!state) {
    valid_ = false;
    return;
  }
  if (!valid_ || *state != lookState_ || look_.size() != pixelSize()) {
    lookState_ = std::move(*state);
    take();
  }
}

bool LookCache::paintPanel(QPaintEvent* event) {
  // The panel may have come into its window with a parent of its; its repaints start there.
  followWindow();
  // The look must be what the controls show now; a paint that did not start with a request
  // (the window shown or uncovered) paints as usual.
  const std::optional<QByteArray> state = valid_ ? lookState(panel_) : std::nullopt;
  if (!state || *state != lookState_ || look_.size() != pixelSize()) {
    pictureDevice_ = nullptr;
    return false;
  }
  QPainter painter(panel_);
  painter.setClipRegion(event->region());
  painter.drawImage(QPoint(0, 0), look_);
  pictureDevice_ =
      painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
  return true;
}

QSize LookCache::pixelSize() const {
  return panel_->size() * panel_->devicePixelRatioF();
}

void LookCache::take() {
  if (look_.size() != pixelSize()) {
    look_ = QImage(pixelSize(), QImage::Format_ARGB32_Premultiplied);
  }
  look_.setDevicePixelRatio(panel_->devicePixelRatioF());
  look_.fill(Qt::transparent);
  taking_ = true;
  panel_->render(&look_, QPoint(), QRegion(), QWidget::DrawChildren);
  taking_ = false;
  valid_ = true;
  ++takes_;
}

}  // namespace reelcraft::ui
