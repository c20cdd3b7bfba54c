#include "gui/ui/tap_gesture.h"

#include <utility>

#include <QMouseEvent>
#include <QRect>

namespace reelcraft::ui {

void TapGesture::press(QMouseEvent* event, bool takesTaps) {
  if (!takesTaps || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  event->accept();
}

bool TapGesture::release(QMouseEvent* event, const QRect& area, bool takesTaps) {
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
    const std::function<void()> run = action;
    run();
  }
}

}  // namespace reelcraft::ui
