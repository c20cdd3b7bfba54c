/*
 * Creates the embedded session on first use and passes single commands to it, keeping session and
 * picture target in the application state so that later calls find them.
 */
#include "gui/playback/pane_playback.h"

#include "gui/playback/session_picture.h"
#include "gui/shell/app_state.h"

namespace reelcraft {

player::playSession& ensureSession(appState& state, const paneSessionTarget& target) {
  if (state.playSess) {
    return *state.playSess;
  }
  // Reached only without a session, so the target's source must be non-null then; with a session
  // the target is not read at all.
  const videoSource& src = *target.source;
  // The picture target comes first because the session is given its slot at creation. Its steps go
  // through the state's post, as frames may arrive off the GUI thread.
  state.playPicture = sessionPicture::Create(
      target.picture, [&state](std::function<void()> step) { state.post(std::move(step)); });
  state.playSess = player::newPlaySession(src.Path, src.Width, src.Height, src.FrameRate,
                                          target.decodingSize.width(), target.decodingSize.height(),
                                          target.onProgress, state.playPicture->slot());
  state.playSess->SetVolume(state.playerVolume);
  // Held like the state says, so a seek before the first play moves the position without
  // playing; Play then starts from wherever that is.
  state.playSess->Pause();
  state.playerPaused = true;
  return *state.playSess;
}

bool drivePlaySession(appState& state, const paneSessionTarget& target, playCommand command,
                      double value) {
  // Any command creates a missing session, even Pause or SetVolume. Play and Pause leave
  // playerPaused alone, so the caller has to update it.
  player::playSession& session = ensureSession(state, target);
  switch (command) {
    case playCommand::Play:
      session.Play();
      break;
    case playCommand::Pause:
      session.Pause();
      break;
    case playCommand::Seek:
      session.Seek(value);
      break;
    case playCommand::SetVolume:
      session.SetVolume(value);
      break;
  }
  return true;
}

}  // namespace reelcraft
