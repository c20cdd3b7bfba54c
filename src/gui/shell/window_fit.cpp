/*
 * Computes a centred window geometry as pure arithmetic, then applies it to a widget using the
 * frame measured from that widget.
 */
#include "gui/shell/window_fit.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace reelcraft {

QRect fittedWindowGeometry(const QRect& available, const QMargins& frame, QSize preferred) {
  // At least one pixel remains even if the frame is larger than the area.
  const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                   std::max(1, available.height() - frame.top() - frame.bottom()));
  const QSize size = preferred.boundedTo(room);
  // Centred with its frame: the frame's top-left corner is where the centring puts it.
  const int outerWidth = size.width() + frame.left() + frame.right();
  const int outerHeight = size.height() + frame.top() + frame.bottom();
  const int left = available.left() + std::max(0, (available.width() - outerWidth) / 2);
  const int top = available.top() + std::max(0, (available.height() - outerHeight) / 2);
  // On a 1920x1080 area at (0,0) with a frame of 1 left, 30 top, 1 right and 1 bottom, 1280x800
  // fits; the frame's corner is (319,124) and the inner corner (320,154).
  return {QPoint(left + frame.left(), top + frame.top()), size};
}

void fitWindowToScreen(QWidget& window, QSize preferred) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  if (screen == nullptr) {
    window.resize(preferred);
    return;
  }
  QMargins frame;
  // Before the window shows, the margins stay zero.
  if (window.isVisible()) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  const QRect fitted = fittedWindowGeometry(screen->availableGeometry(), frame, preferred);
  window.resize(fitted.size());
  // QWidget::move() places the frame's corner, so the margins are taken off again: (320,154)
  // becomes (319,124).
  window.move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

}  // namespace reelcraft
