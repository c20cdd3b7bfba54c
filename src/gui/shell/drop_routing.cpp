#include "gui/shell/drop_routing.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <QWidget>

#include "core/logging.h"
#include "core/media/video_files.h"
#include "gui/shell/app_state.h"
#include "gui/shell/local_path.h"
#include "gui/shell/main_window.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// Links followed; a path that cannot be examined is not a folder.
bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The videos named by one local path: the videos found in a folder, or the path itself. The
// collected list is then thinned to distinct files, so that a file reached twice (named and
// inside a named folder, or through a link) is loaded or queued once.
void addVideoPaths(const std::string& path, std::vector<std::string>& paths) {
  if (isFolder(path)) {
    logging::Debug(logging::MODULE, "processing directory: %s", path);
    for (std::string& found : findVideoFiles(path)) {
      paths.push_back(std::move(found));
    }
  } else if (isVideoFile(path)) {
    paths.push_back(path);
  }
}

// A local file that may be a video, or a folder that may hold some.
bool mayHoldVideos(const QList<QUrl>& items) {
  for (const QUrl& url : items) {
    if (url.scheme() != QStringLiteral("file")) {
      continue;
    }
    const std::string path = localPathOf(url);
    if (isVideoFile(path) || isFolder(path)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool dropRouter::acceptsDrop(QPointF position, const QList<QUrl>& items) const {
  const appState& st = state_;
  if (st.active == screenKind::MainMenu) {
    const ui::MainMenu* menu = st.mainMenu();
    if (menu == nullptr || menu->moduleAt(position, st.window.data(), true).empty()) {
      return false;
    }
  } else if (st.active != screenKind::Convert) {
    return false;
  }
  return mayHoldVideos(items);
}

void dropRouter::handleDrop(QPointF position, const QList<QUrl>& items) {
  if (items.isEmpty()) {
    return;
  }
  appState& st = state_;
  if (st.active == screenKind::MainMenu) {
    const std::string id = st.detectModuleTileAtPosition(position);
    if (!id.empty()) {
      logging::Debug(logging::UI, "drop on main menu tile=%s", id);
      handleModuleDrop(id, items);
    } else {
      logging::Debug(logging::UI, "drop on main menu but not over any module tile");
    }
    return;
  }
  if (st.active != screenKind::Convert) {
    logging::Debug(logging::UI, "drop ignored; module %s cannot handle files",
                   screenName(st.active));
    return;
  }

  std::vector<std::string> paths;
  for (const QUrl& url : items) {
    if (url.scheme() != QStringLiteral("file")) {
      continue;
    }
    const std::string path = localPathOf(url);
    logging::Debug(logging::MODULE, "drop received path=%s", path);
    addVideoPaths(path, paths);
  }
  paths = distinctFiles(std::move(paths));
  if (paths.empty()) {
    logging::Debug(logging::UI, "no valid video files in dropped items");
    return;
  }
  if (paths.size() == 1) {
    logging::Debug(logging::UI, "single video dropped in convert module; loading: %s",
                   paths.front());
    st.startTask(
        [&st, path = paths.front()](const std::stop_token& stop) { st.loadVideo(path, stop); });
    return;
  }
  logging::Debug(logging::UI, "multiple videos dropped in convert module; adding all to queue");
  st.startTask([&st, settings = st.convert, paths = std::move(paths)](const std::stop_token& stop) {
    st.batchAddToQueue(settings, paths, stop);
  });
}

void dropRouter::handleModuleDrop(const std::string& moduleID, const QList<QUrl>& items) {
  logging::Debug(logging::MODULE, "handleModuleDrop called: moduleID=%s itemCount=%d", moduleID,
                 static_cast<int>(items.size()));
  if (items.isEmpty()) {
    logging::Debug(logging::MODULE, "handleModuleDrop: no items to process");
    return;
  }
  appState& st = state_;
  std::vector<std::string> paths;
  for (const QUrl& url : items) {
    const std::string path = localPathOf(url);
    logging::Debug(logging::MODULE, "handleModuleDrop: processing uri scheme=%s path=%s",
                   url.scheme().toStdString(), path);
    if (url.scheme() != QStringLiteral("file")) {
      logging::Debug(logging::MODULE, "handleModuleDrop: skipping non-file URI");
      continue;
    }
    addVideoPaths(path, paths);
  }
  paths = distinctFiles(std::move(paths));
  logging::Debug(logging::MODULE, "found %d video files to process",
                 static_cast<int>(paths.size()));
  if (paths.empty()) {
    return;
  }
  if (moduleID == "convert" && paths.size() > 1) {
    // The main menu stays on screen while the batch is probed.
    st.startTask([&st, settings = st.convert, paths = std::move(paths)](
                     const std::stop_token& stop) { st.batchAddToQueue(settings, paths, stop); });
    return;
  }
  logging::Debug(logging::MODULE, "drop on module %s path=%s - starting load", moduleID,
                 paths.front());
  st.startTask([&st, moduleID, path = paths.front()](const std::stop_token& stop) {
    logging::Debug(logging::MODULE, "loading %s for module %s on a background task", path,
                   moduleID);
    st.loadVideo(path, stop);
    if (stop.stop_requested()) {
      return;
    }
    st.post([&st, moduleID] {
      logging::Debug(logging::MODULE, "showing module %s after load", moduleID);
      st.showModule(moduleID);
    });
  });
}

}  // namespace reelcraft
