#pragma once

// The external player: an outside ffplay in a borderless window of its own, steered with
// ffplay's single-key commands and placed over the application's video area under X11.
//
// Thread contract: a Controller may be called from any thread; every operation is
// serialised by the controller's own lock, held for the operation's whole length.

#include <memory>
#include <string>

#include "core/error.h"

namespace reelcraft::player {

// ffplay's key commands, one byte each.
inline constexpr char keyFullscreen = 'f';
inline constexpr char keyPause = 'p';
inline constexpr char keyQuit = 'q';
inline constexpr char keyVolDown = '9';
inline constexpr char keyVolUp = '0';

class Controller {
 public:
  virtual ~Controller() = default;

  // Ends the player, if one runs, and forgets the source.
  virtual void Close() = 0;
  virtual Status FullScreen() = 0;
  // Starts the player on `path` at `offset` seconds, paused.
  virtual Status Load(const std::string& path, double offset) = 0;
  virtual Status Pause() = 0;
  virtual Status Play() = 0;
  // Restarts the player at `offset` seconds once no other seek has followed for 90 ms.
  virtual Status Seek(double offset) = 0;
  // Sets the volume in percent (rounded, 0 to 100).
  virtual Status SetVolume(double level) = 0;
  // The window's position and size, in pixels, for the next start.
  virtual void SetWindow(int x, int y, int w, int h) = 0;
  // Ends the running player.
  virtual Status Stop() = 0;
};

// The ffplay controller, idle.
std::unique_ptr<Controller> New();

}  // namespace reelcraft::player
