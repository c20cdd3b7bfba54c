#pragma once

// The bottom of the convert screen: "Reset" on the left; the activity indicator and the status
// line in the middle; "Cancel", "Add to Queue" and "CONVERT NOW" on the right, on a strip in
// the convert module's colour.
//
// Thread contract: GUI thread only.

#include <functional>

class QProgressBar;
class QPushButton;
class QWidget;

namespace reelcraft {

namespace ui {
class ElidedLabel;
}

class convertScreenState;

struct actionBar {
  QWidget* bar = nullptr;
  ui::ElidedLabel* status = nullptr;
  QProgressBar* activity = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* addToQueue = nullptr;
  QPushButton* convertNow = nullptr;
};

// Builds the bar in the state it starts in: the status of a busy conversion, "Ready to
// convert" or "Load a video to convert"; the buttons as the conversion and the queue allow.
// `reset` runs for "Reset".
actionBar buildActionBar(convertScreenState& state, std::function<void()> reset);

// Shows the activity indicator running, or stops and hides it.
void setActivity(QProgressBar* activity, bool running);

}  // namespace reelcraft
