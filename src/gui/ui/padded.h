#pragma once

// A container that keeps the theme's padding around one widget.
//
// Thread contract: GUI thread only.

class QWidget;

namespace reelcraft::ui {

// A new box holding `inner` with the theme's padding on every side and nothing else.
QWidget* Padded(QWidget* inner);

}  // namespace reelcraft::ui
