#pragma once

// The GUI's parts put together: the application state (the shell), the convert screen's
// playback and its own state, and the wiring that lends the shell what lives above it (the
// convert screen's builder, playback's stops, the settings that follow a video). The start-up
// makes one for its window; the GUI tests make one the same way.
//
// Thread contract: GUI thread only, like the parts it holds.

#include "core/queue/job.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/playback/playback_state.h"
#include "gui/shell/app_state.h"

namespace reelcraft {

class MainWindow;

class application {
 public:
  // The parts for `window`, wired; no screen shows yet (see appState's constructor for
  // `executor`). SetColors must have run.
  explicit application(MainWindow* window, queue::JobExecutor executor = {});
  // The state shuts down first, while playback and the convert screen's state still exist.
  ~application();
  application(const application&) = delete;
  application& operator=(const application&) = delete;

  appState& state() { return state_; }
  playbackState& playback() { return playback_; }
  convertScreenState& convertScreen() { return convertScreen_; }

 private:
  appState state_;
  playbackState playback_;
  convertScreenState convertScreen_;
};

}  // namespace reelcraft
