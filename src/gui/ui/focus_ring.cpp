#include "gui/ui/focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>

#include "gui/ui/palette.h"

namespace reelcraft::ui {
namespace {

// The title green: bright on every dark surface and on the blue of the primary button.
const QColor kRingColor(0x4C, 0xE8, 0x70);
constexpr int kGap = 1;  // between the widget's edge and the ring
constexpr int kOutset = kGap + FocusRing::Width;

QPointer<FocusRing> instance;

// The outline, drawn over whatever lies below it; it takes no clicks and no focus.
class outlineWidget : public QWidget {
 public:
  outlineWidget() {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  // Only the outline is drawn: what lies inside it shows through, and a picture that draws
  // itself outside the toolkit's repaints may go on doing so there.
  void resizeEvent(QResizeEvent* /*event*/) override {
    const int inset = FocusRing::Width + 2;
    setMask(QRegion(rect()) - QRegion(rect().adjusted(inset, inset, -inset, -inset)));
  }

  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kRingColor, FocusRing::Width));
    painter.setBrush(Qt::NoBrush);
    const qreal half = FocusRing::Width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
  }
};

bool movedByKeyboard(Qt::FocusReason reason) {
  return reason != Qt::MouseFocusReason;
}

}  // namespace

FocusRing* FocusRing::Install() {
  if (instance == nullptr) {
    instance = new FocusRing;
  }
  return instance;
}

FocusRing* FocusRing::Instance() {
  return instance;
}

FocusRing::FocusRing() : QObject(qApp) {
  setObjectName(QStringLiteral("focusRingTracker"));
  qApp->installEventFilter(this);
}

QWidget* FocusRing::target() const {
  return outline_ != nullptr && outline_->isVisible() ? target_.data() : nullptr;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn: {
      auto* widget = qobject_cast<QWidget*>(watched);
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // A window that becomes active again gives the focus back as it was: the ring too.
      const bool keep = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
      if (widget != nullptr && widget != outline_ && widget->hasFocus()) {
        follow(widget, keep ? keyboard_ : movedByKeyboard(reason));
      }
      break;
    }
    case QEvent::FocusOut:
      if (watched == target_ &&
          static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
          static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
        follow(nullptr, keyboard_);
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
      if (target_ != nullptr && watched->isWidgetType() &&
          (watched == target_ || static_cast<QWidget*>(watched)->isAncestorOf(target_))) {
        place();
      }
      break;
    default:
      break;
  }
  return false;
}

void FocusRing::follow(QWidget* widget, bool byKeyboard) {
  keyboard_ = byKeyboard;
  target_ = widget;
  place();
}

void FocusRing::place() {
  QWidget* widget = target_;
  auto hide = [this] {
    if (outline_ != nullptr) {
      outline_->hide();
    }
  };
  if (widget == nullptr || !keyboard_ || !widget->isVisible() || !widget->hasFocus() ||
      widget->window() == nullptr || widget->window() == widget) {
    hide();
    return;
  }
  QWidget* window = widget->window();
  // Only the part of the widget that shows (a scroll area clips the rest).
  const QRect seen = widget->visibleRegion().boundingRect();
  if (seen.isEmpty()) {
    hide();
    return;
  }
  const QRect inWindow(widget->mapTo(window, seen.topLeft()), seen.size());
  if (outline_ == nullptr) {
    outline_ = new outlineWidget;
  }
  QWidget* ring = outline_;
  if (ring->parentWidget() != window) {
    ring->setParent(window);
  }
  ring->setGeometry(inWindow.adjusted(-kOutset, -kOutset, kOutset, kOutset) & window->rect());
  ring->raise();
  ring->show();
  ring->update();
}

}  // namespace reelcraft::ui
