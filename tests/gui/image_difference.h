#pragma once

// How far two pictures are apart, for tests that compare what is drawn with what should be.

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QScreen>
#include <QWidget>

namespace reelcraft::testing {

// What the screen shows of a window (its buffer as the screen has it, or on X11 what the
// server shows, the windows inside it included), not a fresh rendering of its widgets.
inline QImage OnScreen(QWidget& window) {
  return window.screen()
      ->grabWindow(window.winId())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The largest difference of a colour channel between two pictures; 255 when their sizes differ.
inline int WorstChannelDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) {
    return 255;
  }
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row);
      const QRgb q = y.pixel(col, row);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  }
  return worst;
}

}  // namespace reelcraft::testing
