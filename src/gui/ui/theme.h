#pragma once

// The application's look: a monospace application font over the platform's own widget
// style, the widget palette, the two shared colours the ui package's own widgets read, and
// the one padding unit every screen spaces its layouts with.
//
// Thread contract: GUI thread only. SetColors and MonoTheme::Install run once at start-up,
// before the first screen is built.

#include <QFont>
#include <QPalette>

#include "core/color.h"

namespace reelcraft::ui {

// The inner padding of containers and the spacing of boxes, in pixels.
inline constexpr int Padding = 4;

// Stores the colours read by the status bar and the module tiles.
void SetColors(utils::Color grid, utils::Color text);
// Fully transparent until SetColors ran.
utils::Color GridColor();
utils::Color TextColor();

class MonoTheme {
 public:
  // Installs the theme on the running QApplication: the application font becomes Font(), the
  // style becomes a ControlStyle over the platform's style (which draws everything but the
  // few controls ControlStyle names), and the widget palette becomes WidgetPalette() of what
  // the platform offers.
  static void Install();

  // The system's fixed-pitch face, bold and italic as asked; a point size of 0 keeps the
  // fixed font's own size.
  static QFont Font(qreal pointSize = 0, bool bold = false, bool italic = false);

  // The palette for the toolkit's widgets. `current` is the application's palette before
  // the theme is installed and `standard` the style's built-in one: when they are the same,
  // the platform could not tell the desktop's colours (no platform theme palette) and a dark
  // palette is returned; otherwise the desktop's light or dark palette is kept.
  static QPalette WidgetPalette(const QPalette& current, const QPalette& standard);

  // The dark palette used when the desktop's preference is unknown.
  static QPalette DarkPalette();
};

}  // namespace reelcraft::ui
