#include "gui/shell/drop_routing.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/logging.h"
#include "core/media/video_files.h"
#include "gui/shell/local_path.h"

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
// inside a named folder, or through a link) is loaded or queued once. A named file that is
// not a video goes to `skipped`; a folder's other files are not counted.
void addVideoPaths(const std::string& path, std::vector<std::string>& paths,
                   std::vector<std::string>& skipped) {
  if (isFolder(path)) {
    logging::Debug(logging::MODULE, "processing directory: %s", path);
    for (std::string& found : findVideoFiles(path)) {
      paths.push_back(std::move(found));
    }
  } else if (isVideoFile(path)) {
    paths.push_back(path);
  } else {
    skipped.push_back(path);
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

void dropRouter::tellSkipped(const std::vector<std::string>& skipped) const {
  const std::string notice = skippedFilesNotice(skipped);
  if (!notice.empty()) {
    logging::Debug(logging::UI, "%s", notice);
  }
  if (parts_.tellSkipped) {
    parts_.tellSkipped(notice);
  }
}

bool dropRouter::acceptsDrop(QPointF position, const QList<QUrl>& items) const {
  const screenKind active = parts_.active();
  if (active == screenKind::MainMenu) {
    if (parts_.tileAt(position, true).empty()) {
      return false;
    }
  } else if (active != screenKind::Convert) {
    return false;
  }
  return mayHoldVideos(items);
}

void dropRouter::handleDrop(QPointF position, const QList<QUrl>& items) {
  if (items.isEmpty()) {
    return;
  }
  const screenKind active = parts_.active();
  if (active == screenKind::MainMenu) {
    const std::string id = parts_.tileAt(position, false);
    if (!id.empty()) {
      logging::Debug(logging::UI, "drop on main menu tile=%s", id);
      handleModuleDrop(id, items);
    } else {
      logging::Debug(logging::UI, "drop on main menu but not over any module tile");
    }
    return;
  }
  if (active != screenKind::Convert) {
    logging::Debug(logging::UI, "drop ignored; module %s cannot handle files", screenName(active));
    return;
  }

  std::vector<std::string> paths;
  std::vector<std::string> skipped;
  for (const QUrl& url : items) {
    if (url.scheme() != QStringLiteral("file")) {
      continue;
    }
    const std::string path = localPathOf(url);
    logging::Debug(logging::MODULE, "drop received path=%s", path);
    addVideoPaths(path, paths, skipped);
  }
  tellSkipped(skipped);
  paths = distinctFiles(std::move(paths));
  if (paths.empty()) {
    logging::Debug(logging::UI, "no valid video files in dropped items");
    return;
  }
  if (paths.size() == 1) {
    logging::Debug(logging::UI, "single video dropped in convert module; loading: %s",
                   paths.front());
    parts_.loadOne(paths.front(), "");
    return;
  }
  logging::Debug(logging::UI, "multiple videos dropped in convert module; adding all to queue");
  parts_.queueBatch(std::move(paths));
}

void dropRouter::handleModuleDrop(const std::string& moduleID, const QList<QUrl>& items) {
  logging::Debug(logging::MODULE, "handleModuleDrop called: moduleID=%s itemCount=%d", moduleID,
                 static_cast<int>(items.size()));
  if (items.isEmpty()) {
    logging::Debug(logging::MODULE, "handleModuleDrop: no items to process");
    return;
  }
  std::vector<std::string> paths;
  std::vector<std::string> skipped;
  for (const QUrl& url : items) {
    const std::string path = localPathOf(url);
    logging::Debug(logging::MODULE, "handleModuleDrop: processing uri scheme=%s path=%s",
                   url.scheme().toStdString(), path);
    if (url.scheme() != QStringLiteral("file")) {
      logging::Debug(logging::MODULE, "handleModuleDrop: skipping non-file URI");
      continue;
    }
    addVideoPaths(path, paths, skipped);
  }
  tellSkipped(skipped);
  paths = distinctFiles(std::move(paths));
  logging::Debug(logging::MODULE, "found %d video files to process",
                 static_cast<int>(paths.size()));
  if (paths.empty()) {
    return;
  }
  if (moduleID == "convert" && paths.size() > 1) {
    // The main menu stays on screen while the batch is probed.
    parts_.queueBatch(std::move(paths));
    return;
  }
  logging::Debug(logging::MODULE, "drop on module %s path=%s - starting load", moduleID,
                 paths.front());
  parts_.loadOne(paths.front(), moduleID);
}

}  // namespace reelcraft
