#include "gui/ui/look_cache.h"

#include <array>
#include <optional>
#include <type_traits>
#include <utility>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QChildEvent>
#include <QLabel>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

namespace reelcraft::ui {

namespace {

// The bytes of a plain value, or of a text with its length, one after the other.
template <typename T>
void append(QByteArray& state, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  state.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void append(QByteArray& state, const QString& text) {
  append(state, text.size());
  state.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Everything the panel's look depends on that changes without an event reaching it: the
// controls' places, states, texts and values. None when a control is of a kind whose state
// this cannot see, or paints its own background (the toolkit could then repaint it alone,
// without the panel beneath).
std::optional<QByteArray> lookState(QWidget* panel) {
  QByteArray state;
  append(state, panel->size());
  append(state, panel->devicePixelRatioF());
  append(state, panel->isActiveWindow());
  for (QWidget* widget : panel->findChildren<QWidget*>()) {
    if (widget->isWindow()) {
      continue;  // a window of its own is painted apart
    }
    if (widget->autoFillBackground() || widget->testAttribute(Qt::WA_OpaquePaintEvent)) {
      return std::nullopt;
    }
    append(state, widget->geometry());
    const std::array<bool, 4> flags = {widget->isVisible(), widget->isEnabled(), widget->hasFocus(),
                                       widget->underMouse()};
    append(state, flags);
    if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
      append(state, button->text());
      const std::array<bool, 2> pressed = {button->isDown(), button->isChecked()};
      append(state, pressed);
      append(state, button->icon().cacheKey());
    } else if (const auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
      const std::array<int, 4> at = {slider->minimum(), slider->maximum(), slider->value(),
                                     slider->sliderPosition()};
      append(state, at);
      append(state, slider->isSliderDown());
    } else if (const auto* label = qobject_cast<QLabel*>(widget)) {
      append(state, label->text());
      append(state, label->pixmap().cacheKey());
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
  if (watched != panel_ && watched == window_) {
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
    checked_ = false;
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
}

void LookCache::refresh() {
  if (!panel_->isVisible()) {
    return;
  }
  if (takeIfChanged()) {
    checked_ = true;
  }
}

bool LookCache::takeIfChanged() {
  std::optional<QByteArray> state = lookState(panel_);
  if (!state) {
    valid_ = false;
    return false;
  }
  if (!valid_ || *state != lookState_ || look_.size() != pixelSize()) {
    lookState_ = std::move(*state);
    take();
  }
  return true;
}

const QImage* LookCache::CurrentLook() {
  if (panel_ == nullptr || !panel_->isVisible()) {
    return nullptr;
  }
  if ((!valid_ || look_.size() != pixelSize()) && !takeIfChanged()) {
    return nullptr;
  }
  return &look_;
}

bool LookCache::paintPanel(QPaintEvent* event) {
  // The panel may have come into its window with a parent of its; its repaints start there.
  followWindow();
  // The look must be what the controls show now: checked as this repaint started, or now for
  // a paint that did not start with a request (the window shown or uncovered), which paints
  // as usual when the look is not the controls' any more.
  const bool checked = std::exchange(checked_, false);
  if (!valid_ || look_.size() != pixelSize() || (!checked && lookState(panel_) != lookState_)) {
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
