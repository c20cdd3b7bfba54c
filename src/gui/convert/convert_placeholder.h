#pragma once

// The convert screen as it stands until its settings form and video pane arrive: the current
// source's name, path and output file, previous and next when several videos are loaded, the
// metadata panel, and the way back and to the queue.
//
// Thread contract: GUI thread only.

class QWidget;

namespace reelcraft {

struct appState;

// Builds the screen from the state; sets the state's queue button.
QWidget* buildConvertView(appState& state);

}  // namespace reelcraft
