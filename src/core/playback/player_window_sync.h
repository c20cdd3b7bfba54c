#pragma once

// The video pane's hand-over of its player surface to the external player: the GUI finds
// the surface and its absolute position within the window, this passes them on.
// Safe from any thread the controller may be called from.

#include "core/playback/external_player.h"

namespace reelcraft::player {

// Sets the player window target to the surface at (x, y) (truncated to whole pixels) of
// width x height and logs it under "[UI]"; nothing without a controller or for a surface
// that has no area yet.
void SyncPlayerWindow(Controller* player, double x, double y, int width, int height);

}  // namespace reelcraft::player
