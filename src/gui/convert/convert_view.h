#pragma once

// The convert screen: the header bar with the way back, the navigation between loaded videos
// and the queue button; the video pane and the metadata panel beside the settings form; the
// queue status bar, the snippet row and the action bar below.
//
// Thread contract: GUI thread only.

class QWidget;

namespace reelcraft {

class convertScreenState;

// Builds the screen for the state's current source (none: the empty screen); sets the state's
// queue button. Building shows the settings and changes none, except that the Simple mode
// locks the target aspect to "Source".
QWidget* buildConvertView(convertScreenState& state);

}  // namespace reelcraft
