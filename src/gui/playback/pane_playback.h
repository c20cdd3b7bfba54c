#pragma once

// The video pane's link to the embedded playback session: the one place where a pane creates
// the session (on first use) and drives it. The pane's controls keep the application state's
// playback fields themselves and call these for what only a session can do.
//
// Thread contract: GUI thread only; `onProgress` may be called from any thread.

#include <functional>
#include <memory>

#include <QPointer>
#include <QSize>

#include "core/media/video_source.h"
#include "core/playback/play_session.h"
#include "gui/ui/still_picture.h"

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

// The state's session, made for `target` when there is none: from the source's path, size and
// frame rate at the decoding size, drawing into the picture through a new picture target, set
// to the state's volume, and held, as playerPaused becomes true. An existing session is
// reused unchanged.
player::playSession& ensureSession(appState& state, const paneSessionTarget& target);

// ensureSession, then `command` on the session. Returns whether a session exists (always,
// after this).
bool drivePlaySession(appState& state, const paneSessionTarget& target, playCommand command,
                      double value = 0);

}  // namespace reelcraft
