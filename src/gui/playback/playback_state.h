#pragma once

// The convert screen's playback: the embedded session of the source on show and the picture
// target it draws through, the volume with its mute memory, whether playback is held, the outside
// player (which plays a file it is handed, such as a snippet just made, follows the player
// surface, is asked to stop with every playback and when another video is loaded, and is
// closed at shutdown) and the surface its window is placed on.
//
// Thread contract: GUI thread only. The session's progress callback may run on any thread; the
// picture target's steps reach the GUI thread through `post`.

#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QSize>

#include "core/error.h"
#include "core/media/video_source.h"
#include "core/playback/external_player.h"
#include "core/playback/play_session.h"
#include "gui/ui/still_picture.h"

class QWidget;

namespace reelcraft {

class sessionPicture;

// Where a player window would be placed: the convert screen's video stage (its position on
// screen) and the size of the area, in pixels.
struct playerSurface {
  QPointer<QWidget> obj;
  int width = 0;
  int height = 0;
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

// The volume unmuting gives when no earlier volume above 0 is remembered.
inline constexpr double kUnmuteFallbackVolume = 50;

class playbackState {
 public:
  using postFunc = std::function<void(std::function<void()>)>;

  // `post` queues a step for the GUI thread (safe from any thread; it may drop steps after
  // shutdown).
  explicit playbackState(postFunc post);
  ~playbackState();
  playbackState(const playbackState&) = delete;
  playbackState& operator=(const playbackState&) = delete;

  // The session, made for `target` when there is none: from the source's path, size and frame
  // rate at the decoding size, drawing into the picture through a new picture target, at the
  // volume, and held. An existing session is reused unchanged.
  player::playSession& ensureSession(const paneSessionTarget& target);
  // Plays a held session or holds a playing one (made for `target` first when there is none, so
  // the first press plays).
  void playPause(const paneSessionTarget& target);
  // Moves the session (made first when there is none) to `seconds`.
  void seek(const paneSessionTarget& target, double seconds);

  // Every change of the volume goes here: `volume` (0 to 100) becomes the volume; above 0 it is
  // also remembered and unmutes, at 0 it mutes. A running session follows.
  void setVolume(double volume);
  // The volume button: unmutes to the remembered volume (kUnmuteFallbackVolume when that is 0
  // or less), or remembers the volume and mutes; the session (made for `target` when there is
  // none) follows.
  void toggleMute(const paneSessionTarget& target);
  // Sets the volume, the remembered volume and the mute flag as they are, with no session
  // following (for a pane built over a volume kept elsewhere).
  void setVolumeFields(double volume, double lastVolume, bool muted);
  // "🔇" while muted or at volume 0 or less, else "🔊".
  QString volumeSymbol() const;
  // What a press of the volume button does, as its name: "Unmute" while volumeSymbol shows
  // "🔇", else "Mute".
  QString volumeButtonName() const;

  // Stops and drops the session and its picture target; playback is held.
  void stopSession();
  // stopSession, and the outside player is asked to stop.
  void stopAll();
  // Plays `path` from its start in the outside player's window (the embedded session stops
  // first, so that one sound plays). Fails with the player's error ("ffplay not found in
  // PATH: …", for one).
  Status playOutside(const std::string& path);
  // Asks the outside player to stop, when it plays.
  void stopOutside();
  // At shutdown: stopAll, then the outside player is closed.
  void close();

  // Records the area a player window is placed on, and hands it to the outside player.
  void setPlayerSurface(QWidget* obj, int width, int height);
  // The outside player's window target follows the player surface's place in the window.
  void syncPlayerWindow();

  player::playSession* playSess() const { return playSess_.get(); }
  const std::shared_ptr<sessionPicture>& playPicture() const { return playPicture_; }
  double playerVolume() const { return playerVolume_; }
  bool playerMuted() const { return playerMuted_; }
  double lastVolume() const { return lastVolume_; }
  bool playerPaused() const { return playerPaused_; }
  const playerSurface& playerSurf() const { return playerSurf_; }
  player::Controller* player() const { return player_.get(); }

 private:
  bool silent() const;

  postFunc post_;
  std::unique_ptr<player::Controller> player_ = player::New();
  double playerVolume_ = 100;
  bool playerMuted_ = false;
  double lastVolume_ = 100;
  bool playerPaused_ = true;
  playerSurface playerSurf_;
  // The picture target goes with the session, whenever playback stops.
  std::unique_ptr<player::playSession> playSess_;
  std::shared_ptr<sessionPicture> playPicture_;
};

}  // namespace reelcraft
