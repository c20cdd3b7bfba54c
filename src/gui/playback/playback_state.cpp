/*
 * Keeps one embedded session, its picture target, the volume and an outside player in step. The
 * session is made lazily by the calls that take a target, and volume set before then is applied at
 * its creation. Stopping drops the session and its picture target together and resets to held, so
 * the next press of play starts a fresh one. The outside player is loaded only after the embedded
 * session has stopped, and its window follows the recorded surface.
 */
#include "gui/playback/playback_state.h"

#include <utility>

#include <QPoint>
#include <QWidget>

#include "core/playback/player_window_sync.h"
#include "gui/playback/session_picture.h"

namespace reelcraft {

playbackState::playbackState(postFunc post) : post_(std::move(post)) {}

playbackState::~playbackState() {
  stopSession();
}

player::playSession& playbackState::ensureSession(const paneSessionTarget& target) {
  if (playSess_) {
    return *playSess_;
  }
  const videoSource& src = *target.source;
  playPicture_ = sessionPicture::Create(target.picture, post_);
  playSess_ = player::newPlaySession(src.Path, src.Width, src.Height, src.FrameRate,
                                     target.decodingSize.width(), target.decodingSize.height(),
                                     target.onProgress, playPicture_->slot());
  playSess_->SetVolume(playerVolume_);
  // Held, so a seek before the first play moves the position without playing; Play then starts
  // from wherever that is.
  playSess_->Pause();
  playerPaused_ = true;
  return *playSess_;
}

void playbackState::playPause(const paneSessionTarget& target) {
  // Must come before the flag is tested: a new session sets it to held, so the first press takes
  // the Play branch.
  player::playSession& session = ensureSession(target);
  if (playerPaused_) {
    session.Play();
    playerPaused_ = false;
  } else {
    session.Pause();
    playerPaused_ = true;
  }
}

void playbackState::seek(const paneSessionTarget& target, double seconds) {
  ensureSession(target).Seek(seconds);
}

void playbackState::setVolume(double volume) {
  playerVolume_ = volume;
  // Volume 0 leaves the remembered volume alone: going from 80 to 0 mutes but keeps 80 for the
  // next unmute.
  if (volume > 0) {
    lastVolume_ = volume;
    playerMuted_ = false;
  } else {
    playerMuted_ = true;
  }
  // Unlike toggleMute, this creates no session; a later one picks the volume up from the field.
  if (playSess_) {
    playSess_->SetVolume(playerVolume_);
  }
}

void playbackState::toggleMute(const paneSessionTarget& target) {
  if (playerMuted_) {
    // Muting at 80 stores 80 and sets 0, and the next press restores 80. With 0 remembered,
    // unmuting gives 50 rather than silence.
    playerVolume_ = lastVolume_ > 0 ? lastVolume_ : kUnmuteFallbackVolume;
    playerMuted_ = false;
  } else {
    lastVolume_ = playerVolume_;
    playerVolume_ = 0;
    playerMuted_ = true;
  }
  ensureSession(target).SetVolume(playerVolume_);
}

void playbackState::setVolumeFields(double volume, double lastVolume, bool muted) {
  playerVolume_ = volume;
  lastVolume_ = lastVolume;
  playerMuted_ = muted;
}

bool playbackState::silent() const {
  return playerMuted_ || playerVolume_ <= 0;
}

QString playbackState::volumeSymbol() const {
  return silent() ? QStringLiteral("🔇") : QStringLiteral("🔊");
}

QString playbackState::volumeButtonName() const {
  return silent() ? QStringLiteral("Unmute") : QStringLiteral("Mute");
}

void playbackState::stopSession() {
  if (playSess_) {
    // The session is stopped and destroyed before the picture target is released, since it draws
    // through that target's slot.
    playSess_->Stop();
    playSess_.reset();
  }
  playPicture_.reset();
  playerPaused_ = true;
}

void playbackState::stopAll() {
  stopSession();
  stopOutside();
}

Status playbackState::playOutside(const std::string& path) {
  stopSession();
  if (!player_) {
    return Error{"no outside player"};
  }
  // The player is kept in step with the pane before it starts: its window covers the video.
  syncPlayerWindow();
  // Load starts the player paused; Play lets it run.
  if (Status loaded = player_->Load(path, 0); !loaded) {
    return loaded;
  }
  return player_->Play();
}

void playbackState::stopOutside() {
  if (player_) {
    // "not running" is the usual answer when nothing plays.
    (void)player_->Stop();
  }
}

void playbackState::close() {
  // Playback is stopped before the player is closed; the player object itself stays until this
  // state is destroyed.
  stopAll();
  if (player_) {
    player_->Close();
  }
}

void playbackState::setPlayerSurface(QWidget* obj, int width, int height) {
  playerSurf_ = playerSurface{obj, width, height};
  syncPlayerWindow();
}

void playbackState::syncPlayerWindow() {
  // The surface is held by a QPointer, which turns null when the widget is destroyed, so a pane
  // that has gone makes this a no-op.
  QWidget* surface = playerSurf_.obj;
  if (!player_ || surface == nullptr) {
    return;
  }
  // The position is relative to the top-level window, not the screen: a stage at (10, 20) in a
  // pane at (100, 50) gives (110, 70).
  const QPoint position = surface->mapTo(surface->window(), QPoint(0, 0));
  player::SyncPlayerWindow(player_.get(), position.x(), position.y(), playerSurf_.width,
                           playerSurf_.height);
}

}  // namespace reelcraft
