// Files dropped on the window: on the main menu to the module tile under the pointer, on the
// convert screen to loading (one video) or to the queue (several), nowhere on the queue
// screen. Dropped folders are searched for videos.

#include <filesystem>
#include <system_error>
#include <utility>

#include <QWidget>

#include "core/logging.h"
#include "core/media/video_files.h"
#include "gui/shell/app_state.h"
#include "gui/shell/local_path.h"
#include "gui/shell/main_menu.h"
#include "gui/shell/main_window.h"
#include "gui/shell/modules_list.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// Links followed; a path that cannot be examined is not a folder.
bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The videos named by one local path: the videos found in a folder, or the path itself.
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

// Where a coordinate falls among cells that start at `starts` (ascending) and end at `end`:
// -1 before the first, starts.size() from the end on.
int slotAt(float coordinate, const std::vector<float>& starts, float end) {
  if (starts.empty() || coordinate < starts.front()) {
    return -1;
  }
  if (coordinate >= end) {
    return static_cast<int>(starts.size());
  }
  int slot = 0;
  while (slot + 1 < static_cast<int>(starts.size()) && coordinate >= starts[slot + 1]) {
    ++slot;
  }
  return slot;
}

}  // namespace

void appState::handleDrop(QPointF position, const QList<QUrl>& items) {
  if (items.isEmpty()) {
    return;
  }
  if (active.empty()) {
    const std::string id = detectModuleTileAtPosition(position);
    if (!id.empty()) {
      logging::Debug(logging::UI, "drop on main menu tile=%s", id);
      handleModuleDrop(id, items);
    } else {
      logging::Debug(logging::UI, "drop on main menu but not over any module tile");
    }
    return;
  }
  if (active != "convert") {
    logging::Debug(logging::UI, "drop ignored; module %s cannot handle files", active);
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
  if (paths.empty()) {
    logging::Debug(logging::UI, "no valid video files in dropped items");
    return;
  }
  if (paths.size() == 1) {
    logging::Debug(logging::UI, "single video dropped in convert module; loading: %s",
                   paths.front());
    startTask(
        [this, path = paths.front()](std::stop_token stop) { loadVideo(path, std::move(stop)); });
    return;
  }
  logging::Debug(logging::UI, "multiple videos dropped in convert module; adding all to queue");
  startTask([this, settings = convert, paths = std::move(paths)](std::stop_token stop) {
    batchAddToQueue(settings, paths, std::move(stop));
  });
}

std::string appState::detectModuleTileAtPosition(QPointF position) {
  const auto x = static_cast<float>(position.x());
  const auto y = static_cast<float>(position.y());
  logging::Debug(logging::UI, "detecting module tile at position x=%.1f y=%.1f", x, y);

  ui::MainMenu* menu = mainMenu_;
  if (menu == nullptr || window == nullptr || !window->isAncestorOf(menu->grid()) ||
      menu->cells().empty()) {
    logging::Debug(logging::UI, "main menu is not on screen");
    return "";
  }
  // The grid as laid out now, in window coordinates: each cell reaches to the next one, so
  // the gaps between tiles belong to the tile before them.
  const std::vector<QWidget*>& cells = menu->cells();
  auto origin = [this](QWidget* w) { return QPointF(w->mapTo(window.data(), QPoint(0, 0))); };
  const QPointF gridOrigin = origin(menu->grid());
  const float gridTop = static_cast<float>(gridOrigin.y());
  const float gridRight = static_cast<float>(gridOrigin.x() + menu->grid()->width());
  const float gridBottom = static_cast<float>(gridOrigin.y() + menu->grid()->height());
  std::vector<float> columnStarts;
  std::vector<float> rowStarts;
  for (size_t i = 0; i < cells.size(); ++i) {
    const QPointF cell = origin(cells[i]);
    if (i < static_cast<size_t>(ui::MenuColumns)) {
      columnStarts.push_back(static_cast<float>(cell.x()));
    }
    if (i % ui::MenuColumns == 0) {
      rowStarts.push_back(static_cast<float>(cell.y()));
    }
  }

  if (y < gridTop) {
    logging::Debug(logging::UI, "position above grid (y=%.1f < %.1f)", y, gridTop);
    return "";
  }
  const int col = slotAt(x, columnStarts, gridRight);
  if (col < 0 || col >= ui::MenuColumns) {
    logging::Debug(logging::UI, "position outside grid columns (col=%d)", col);
    return "";
  }
  const int row = slotAt(y, rowStarts, gridBottom);
  if (row >= static_cast<int>(rowStarts.size())) {
    logging::Debug(logging::UI, "position outside grid rows (row=%d)", row);
    return "";
  }
  const int index = row * ui::MenuColumns + col;
  const std::vector<Module>& modules = modulesList();
  if (index >= static_cast<int>(modules.size())) {
    logging::Debug(logging::UI, "module index %d out of range (total %d)", index,
                   static_cast<int>(modules.size()));
    return "";
  }
  const std::string& id = modules[static_cast<size_t>(index)].ID;
  logging::Debug(logging::UI, "detected module: row=%d col=%d index=%d id=%s", row, col, index, id);
  if (id == "convert") {
    return id;
  }
  logging::Debug(logging::UI, "module %s is not enabled, ignoring drop", id);
  return "";
}

void appState::handleModuleDrop(const std::string& moduleID, const QList<QUrl>& items) {
  logging::Debug(logging::MODULE, "handleModuleDrop called: moduleID=%s itemCount=%d", moduleID,
                 static_cast<int>(items.size()));
  if (items.isEmpty()) {
    logging::Debug(logging::MODULE, "handleModuleDrop: no items to process");
    return;
  }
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
  logging::Debug(logging::MODULE, "found %d video files to process",
                 static_cast<int>(paths.size()));
  if (paths.empty()) {
    return;
  }
  if (moduleID == "convert" && paths.size() > 1) {
    // The main menu stays on screen while the batch is probed.
    startTask([this, settings = convert, paths = std::move(paths)](std::stop_token stop) {
      batchAddToQueue(settings, paths, std::move(stop));
    });
    return;
  }
  logging::Debug(logging::MODULE, "drop on module %s path=%s - starting load", moduleID,
                 paths.front());
  startTask([this, moduleID, path = paths.front()](const std::stop_token& stop) {
    logging::Debug(logging::MODULE, "loading %s for module %s on a background task", path,
                   moduleID);
    loadVideo(path, stop);
    if (stop.stop_requested()) {
      return;
    }
    post([this, moduleID] {
      logging::Debug(logging::MODULE, "showing module %s after load", moduleID);
      showModule(moduleID);
    });
  });
}

}  // namespace reelcraft
