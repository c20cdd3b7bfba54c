#pragma once

// Files dropped on the window: on the main menu to the module tile under the pointer, on the
// convert screen to loading (one video) or to the queue (several), nowhere on the queue
// screen. Dropped folders are searched for videos. Files named in a drop that are not videos
// by their name are left out, and the status line says how many and of which kinds.
//
// Thread contract: GUI thread only; the loads it starts run as background tasks.

#include <functional>
#include <string>
#include <vector>

#include <QList>
#include <QPointF>
#include <QUrl>

#include "gui/shell/screen_kind.h"

namespace reelcraft {

class dropRouter {
 public:
  // What the router reads and starts; every member runs on the GUI thread.
  struct hooks {
    // The screen on show.
    std::function<screenKind()> active;
    // The id of the enabled module whose tile lies under `position` on the main menu on show,
    // or "" (also when no main menu shows); `quiet` logs nothing.
    std::function<std::string(QPointF position, bool quiet)> tileAt;
    // Loads one video on a background task (which shows it); with `moduleID` set, that module
    // shows afterwards, whether or not the load succeeded.
    std::function<void(const std::string& path, const std::string& moduleID)> loadOne;
    // Probes the videos on a background task and queues a job for each.
    std::function<void(std::vector<std::string> paths)> queueBatch;
    // What the status line says after a drop: how many of the named files were left out
    // because their names are not those of videos, or "" when none was.
    std::function<void(const std::string& notice)> tellSkipped;
  };

  explicit dropRouter(hooks parts) : parts_(std::move(parts)) {}

  // `position` in window coordinates.
  void handleDrop(QPointF position, const QList<QUrl>& items);
  // Whether a drop of `items` at `position` would do something: a file that may be a video
  // (by its name) or a folder, over an enabled tile of the main menu or on the convert
  // screen. Asked while a drag moves, so it logs nothing and searches no folder.
  bool acceptsDrop(QPointF position, const QList<QUrl>& items) const;
  void handleModuleDrop(const std::string& moduleID, const QList<QUrl>& items);

 private:
  // Logs the notice of the files left out, if any, and hands it (or "") to the status line.
  void tellSkipped(const std::vector<std::string>& skipped) const;

  hooks parts_;
};

}  // namespace reelcraft
