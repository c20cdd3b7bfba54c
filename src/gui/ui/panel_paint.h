#pragma once

// Rounded panels (the status bar's background, the job cards) drawn from a cached image.
// Filling a large antialiased shape makes Qt's raster engine split the work over its thread
// pool, and waking those threads costs more than the fill; a cached image of the shape is
// blitted on the painting thread instead, and is drawn once per size and colour.
//
// Thread contract: GUI thread only (the pixmap cache is the GUI thread's).

#include <QColor>
#include <QRect>

class QPainter;

namespace reelcraft::ui {

struct PanelStyle {
  qreal radius = 0;
  QColor fill;
  QColor outline;  // a 1-pixel line just inside the edge; none when invalid
  int stripWidth = 0;
  QColor strip;  // a band on the left edge, clipped to the rounded shape
};

void DrawPanel(QPainter& painter, const QRect& rect, const PanelStyle& style);

}  // namespace reelcraft::ui
