/*
 * Hands the video pane's rectangle to the controller in whole pixels.
 */
#include "core/playback/player_window_sync.h"

#include "core/logging.h"

namespace reelcraft::player {

void SyncPlayerWindow(Controller* player, double x, double y, int width, int height) {
  if (player == nullptr || width <= 0 || height <= 0) {
    return;
  }
  // The cast cuts toward zero: 10.9 becomes 10, -0.5 becomes 0.
  const int left = static_cast<int>(x);
  const int top = static_cast<int>(y);
  player->SetWindow(left, top, width, height);
  logging::Debug(logging::UI, "player window target pos=(%d,%d) size=%dx%d", left, top, width,
                 height);
}

}  // namespace reelcraft::player
