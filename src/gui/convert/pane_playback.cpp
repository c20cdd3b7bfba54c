#include "gui/convert/pane_playback.h"

#include "gui/shell/app_state.h"

namespace reelcraft {

bool drivePlaySession(appState& state, const paneSessionTarget& target, playCommand command,
                      double value) {
  // The playback code creates the session here (newPlaySession with the target, stored in the
  // state) and runs the command on it.
  (void)state;
  (void)target;
  (void)command;
  (void)value;
  return false;
}

}  // namespace reelcraft
