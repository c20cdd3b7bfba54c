#pragma once

// Files dropped on the window: on the main menu to the module tile under the pointer, on the
// convert screen to loading (one video) or to the queue (several), nowhere on the queue
// screen. Dropped folders are searched for videos.
//
// Thread contract: GUI thread only; the loads it starts run as background tasks.

#include <string>

#include <QList>
#include <QPointF>
#include <QUrl>

namespace reelcraft {

struct appState;

class dropRouter {
 public:
  explicit dropRouter(appState& state) : state_(state) {}

  // `position` in window coordinates.
  void handleDrop(QPointF position, const QList<QUrl>& items);
  // Whether a drop of `items` at `position` would do something: a file that may be a video
  // (by its name) or a folder, over an enabled tile of the main menu or on the convert
  // screen. Asked while a drag moves, so it logs nothing and searches no folder.
  bool acceptsDrop(QPointF position, const QList<QUrl>& items) const;
  void handleModuleDrop(const std::string& moduleID, const QList<QUrl>& items);

 private:
  appState& state_;
};

}  // namespace reelcraft
