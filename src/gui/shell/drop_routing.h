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
  void handleModuleDrop(const std::string& moduleID, const QList<QUrl>& items);

 private:
  appState& state_;
};

}  // namespace reelcraft
