#pragma once

// The application's fixed colours. Every constant is parsed by MustHex when the process
// starts (a malformed one ends it before any window opens). They are inline variables, so any
// namespace-scope table that includes this header and is defined after the include (a module
// list, say) sees them already initialised.
//
// Thread contract: immutable after static initialisation; readable from any thread.

#include <QColor>

#include "core/utils.h"

namespace reelcraft::ui {

// Full-window background behind every screen.
inline const utils::Color backgroundColor = utils::MustHex("#0B0F1A");
// Outlines of panels and tiles; the card background of the queue screen.
inline const utils::Color gridColor = utils::MustHex("#171C2A");
// Text drawn on coloured tiles and bars.
inline const utils::Color textColor = utils::MustHex("#E1EEFF");
// The queue tile of the main menu; the colour of an unknown module.
inline const utils::Color queueColor = utils::MustHex("#5961FF");

// One colour per module, in the order of the module list.
inline const utils::Color convertColor = utils::MustHex("#8B44FF");
inline const utils::Color mergeColor = utils::MustHex("#4488FF");
inline const utils::Color trimColor = utils::MustHex("#44DDFF");
inline const utils::Color filtersColor = utils::MustHex("#44FF88");
inline const utils::Color upscaleColor = utils::MustHex("#AAFF44");
inline const utils::Color audioColor = utils::MustHex("#FFD744");
inline const utils::Color thumbColor = utils::MustHex("#FF8844");
inline const utils::Color inspectColor = utils::MustHex("#FF4444");

// The colour as Qt draws it, alpha included.
inline QColor ToQColor(utils::Color c) {
  return QColor(c.r, c.g, c.b, c.a);
}

}  // namespace reelcraft::ui
