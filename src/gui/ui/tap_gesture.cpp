/*
 * Pairs a left press with a later release inside the area to make a tap; pressed_ links the two,
 * and the caller then runs the action.
 */
#include "gui/ui/tap_gesture.h"

#include <utility>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRect>

namespace reelcraft::ui {

bool isTapKey(const QKeyEvent& event) {
  if (event.isAutoRepeat() ||
      (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
    return false;
  }
  const int key = event.key();
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

void TapGesture::press(QMouseEvent* event, bool takesTaps) {
  if (!takesTaps || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  event->accept();
}

bool TapGesture::release(QMouseEvent* event, const QRect& area, bool takesTaps) {
  // Cleared before the checks, so a release of another button also ends the pending press.
  const bool wasPressed = std::exchange(pressed_, false);
  if (!takesTaps || event->button() != Qt::LeftButton) {
    event->ignore();
    return false;
  }
  event->accept();
  return wasPressed && area.contains(event->position().toPoint());
}

void TapGesture::Run(const std::function<void()>& action) {
  if (action) {
    // The copy keeps the callable alive if the action replaces or destroys the original.
    const std::function<void()> run = action;
    run();
  }
}

}  // namespace reelcraft::ui
