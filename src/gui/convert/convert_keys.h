#pragma once

// The convert screen's keyboard: the shortcuts of its buttons (Ctrl+O "Open File…",
// Ctrl+Shift+O "Add Multiple…", Ctrl+Return "CONVERT NOW", Ctrl+Shift+Return "Add to Queue",
// Alt+Left "< CONVERT", Page Up "◀ Prev", Page Down "Next ▶") and of the player (Space play and
// pause, Left and Right seek 5 s, M mute, F or F11 full screen), the Tab order in reading order
// (header, the video side from the top, the settings, the bottom bar), and the focus on the
// video pane (or "Open File…") once the screen shows. Plain keys act only where the focused
// control does not use them itself (a text field, a drop-down, a slider, Space on a button).
//
// Thread contract: GUI thread only.

class QWidget;

namespace reelcraft {

struct convertScreenParts {
  QWidget* screen = nullptr;
  QWidget* header = nullptr;
  QWidget* videoSide = nullptr;
  QWidget* videoPane = nullptr;
  QWidget* settings = nullptr;
  QWidget* bottom = nullptr;
};

// Installs it all on a built screen, whose controls carry their object names.
void installConvertKeys(const convertScreenParts& parts);

// How far Left and Right seek.
inline constexpr int kSeekStepSeconds = 5;

}  // namespace reelcraft
