#pragma once

// The video pane's link to the embedded playback session: the one place where a pane creates
// the session (on first use) and drives it. The pane's controls keep the application state's
// playback fields themselves and call drivePlaySession for what only a session can do.
//
// Thread contract: GUI thread only; `onProgress` may be called from any thread.

#include <functional>
#include <memory>

#include <QPointer>
#include <QSize>

#include "core/media/video_source.h"
#include "gui/convert/still_picture.h"

namespace reelcraft {

struct appState;

enum class playCommand {
  Play,
  Pause,
  Seek,       // value: the position in seconds
  SetVolume,  // value: 0 to 100
};

// What a session made for a pane plays, draws into and reports to.
struct paneSessionTarget {
  std::shared_ptr<videoSource> source;
  // The pane's picture: decoded frames replace its still image.
  QPointer<StillPicture> picture;
  // The size frames are decoded at (embeddedDecodingSize of the pane).
  QSize decodingSize;
  // Called with the playback position in seconds, from the session's picture task.
  std::function<void(double seconds)> onProgress;
};

// Makes sure the state holds a playback session (a new one for `target`, set to the state's
// volume and paused, when there is none; an existing one is reused unchanged), then runs
// `command` on it. Returns whether a session exists.
//
// The embedded playback session is not part of the application yet: until it is, no session
// exists, this returns false and nothing plays; the pane's controls still keep their state.
bool drivePlaySession(appState& state, const paneSessionTarget& target, playCommand command,
                      double value = 0);

}  // namespace reelcraft
