#pragma once

// The size and place the main window opens at: its preferred size where that fits the screen's
// available area with the window manager's frame, otherwise the whole available area less the
// frame; centred on that area either way.
//
// Thread contract: GUI thread only.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace reelcraft {

inline constexpr QSize kPreferredWindowSize(1280, 800);

// The window's inner geometry (without the frame) on a screen whose available area is
// `available`, for a frame of `frame` around it.
QRect fittedWindowGeometry(const QRect& available, const QMargins& frame, QSize preferred);

// Sizes and places `window` on the screen it opens on (the primary screen before it shows),
// with the frame the window manager gave it (none known before it shows).
void fitWindowToScreen(QWidget& window, QSize preferred = kPreferredWindowSize);

}  // namespace reelcraft
