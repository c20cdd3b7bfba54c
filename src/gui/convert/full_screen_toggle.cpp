#include "gui/convert/full_screen_toggle.h"

#include <memory>

#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QSplitter>
#include <QWidget>

namespace reelcraft {
namespace {

// Puts `to` where `from` is in `parent`: a splitter pane or a layout slot. False when `from`
// is in neither.
bool swapIn(QWidget* parent, QWidget* from, QWidget* to) {
  if (auto* splitter = qobject_cast<QSplitter*>(parent)) {
    const int index = splitter->indexOf(from);
    if (index < 0) {
      return false;
    }
    const QList<int> sizes = splitter->sizes();
    if (splitter->replaceWidget(index, to) == nullptr) {
      return false;
    }
    splitter->setSizes(sizes);
    return true;
  }
  if (parent->layout() == nullptr) {
    return false;
  }
  const std::unique_ptr<QLayoutItem> old(parent->layout()->replaceWidget(from, to));
  return old != nullptr;
}

}  // namespace

FullScreenToggle::FullScreenToggle(QWidget* widget, QColor backdrop)
    : QObject(widget), widget_(widget), backdrop_(backdrop) {
  widget_->installEventFilter(this);
}

void FullScreenToggle::toggle() {
  if (isFullScreen()) {
    leave();
  } else {
    enter();
  }
}

void FullScreenToggle::enter() {
  QWidget* parent = widget_->parentWidget();
  if (parent == nullptr || widget_->isWindow()) {
    return;
  }
  // Without a parent: the swap makes it the parent's child.
  auto* standIn = new QWidget;
  standIn->setObjectName(QStringLiteral("fullScreenStandIn"));
  standIn->setMinimumSize(widget_->minimumSize());
  standIn->setSizePolicy(widget_->sizePolicy());
  standIn->resize(widget_->size());
  if (!swapIn(parent, widget_, standIn)) {
    delete standIn;
    return;
  }
  standIn_ = standIn;
  home_ = parent;
  // The screen owns the widget again through its stand-in: both go together.
  connect(standIn, &QObject::destroyed, widget_, &QObject::deleteLater);
  widget_->setParent(nullptr, Qt::Window);
  filledBefore_ = widget_->autoFillBackground();
  paletteBefore_ = widget_->palette();
  widget_->setAutoFillBackground(true);
  QPalette p = widget_->palette();
  p.setColor(widget_->backgroundRole(), backdrop_);
  widget_->setPalette(p);
  widget_->showFullScreen();
  widget_->activateWindow();
}

void FullScreenToggle::leave() {
  QWidget* standIn = standIn_;
  standIn_ = nullptr;
  if (standIn == nullptr || home_ == nullptr) {
    return;
  }
  disconnect(standIn, &QObject::destroyed, widget_, &QObject::deleteLater);
  widget_->hide();
  widget_->setWindowState(widget_->windowState() & ~Qt::WindowFullScreen);
  widget_->setAutoFillBackground(filledBefore_);
  widget_->setPalette(paletteBefore_);
  // The swap makes the widget a child of its screen again (no longer a window).
  swapIn(home_, standIn, widget_);
  delete standIn;
  widget_->show();
}

bool FullScreenToggle::eventFilter(QObject* watched, QEvent* event) {
  // Keys the pane's controls leave alone reach the pane: Escape there leaves full screen.
  if (watched == widget_ && event->type() == QEvent::KeyPress && isFullScreen() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    leave();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace reelcraft
