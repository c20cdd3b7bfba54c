#pragma once

// The one way background work reaches widgets: the step is queued to the GUI thread's event
// loop and runs there. Safe to call from any thread once the QApplication exists.

#include <functional>

namespace reelcraft::ui {

void PostToGui(std::function<void()> step);

}  // namespace reelcraft::ui
