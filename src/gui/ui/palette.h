#pragma once

// The application's fixed colours. Every literal is parsed by the compiler (a malformed one
// fails the build), so the constants exist before any code runs and a namespace-scope table
// may use them whatever its order of initialisation.
//
// Thread contract: immutable; readable from any thread.

#include <QColor>

#include "core/color.h"

namespace reelcraft::ui {

// Full-window background behind every screen.
inline constexpr utils::Color backgroundColor = utils::HexColor("#0B0F1A");
// Outlines of panels and tiles; the card background of the queue screen.
inline constexpr utils::Color gridColor = utils::HexColor("#171C2A");
// Text drawn on coloured tiles and bars.
inline constexpr utils::Color textColor = utils::HexColor("#E1EEFF");
// The queue tile of the main menu; the colour of an unknown module.
inline constexpr utils::Color queueColor = utils::HexColor("#5961FF");

// Surfaces the toolkit's controls are placed on: the convert screen's options panel, and the
// cards (the video pane's frame, the metadata card).
inline constexpr utils::Color panelColor = utils::HexColor("#13182B");
inline constexpr utils::Color cardColor = utils::HexColor("#191F35");

// Check boxes and radio buttons as the application's style draws them. They stand on the dark
// surfaces above whatever the desktop's palette says, so their colours are fixed like the
// surfaces': the outline and the checked fill stand out from every surface by at least 3:1, and
// the mark from the checked fill.
struct IndicatorColours {
  utils::Color outline;       // the box or ring
  utils::Color hoverOutline;  // the same under the pointer
  utils::Color fill;          // inside an unchecked box or ring
  utils::Color checkedFill;   // inside a checked one
  utils::Color mark;          // the check mark or dot
};
inline constexpr IndicatorColours indicatorColours{
    .outline = utils::HexColor("#8A95AD"),
    .hoverOutline = utils::HexColor("#B8C2D8"),
    .fill = backgroundColor,
    .checkedFill = utils::HexColor("#3D7EFF"),
    .mark = utils::HexColor("#FFFFFF"),
};

// One colour per module, in the order of the module list.
inline constexpr utils::Color convertColor = utils::HexColor("#8B44FF");
inline constexpr utils::Color mergeColor = utils::HexColor("#4488FF");
inline constexpr utils::Color trimColor = utils::HexColor("#44DDFF");
inline constexpr utils::Color filtersColor = utils::HexColor("#44FF88");
inline constexpr utils::Color upscaleColor = utils::HexColor("#AAFF44");
inline constexpr utils::Color audioColor = utils::HexColor("#FFD744");
inline constexpr utils::Color thumbColor = utils::HexColor("#FF8844");
inline constexpr utils::Color inspectColor = utils::HexColor("#FF4444");

// The colour as Qt draws it, alpha included.
inline QColor ToQColor(utils::Color c) {
  return QColor(c.r, c.g, c.b, c.a);
}

}  // namespace reelcraft::ui
