#pragma once

// The main menu: the title, the queue tile with the queue's progress, and the grid of module
// tiles, three to a row, of which only enabled modules react.
//
// Thread contract: GUI thread only.

#include <functional>
#include <string>
#include <vector>

#include <QList>
#include <QPointF>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include "core/color.h"

namespace reelcraft::ui {

class ModuleTile;

struct ModuleInfo {
  std::string ID;
  std::string Label;
  utils::Color Color;
  bool Enabled = false;
};

inline constexpr int MenuColumns = 3;

// What the menu's tiles do: tapping a module, dropping files on one, tapping the queue tile.
struct MainMenuCallbacks {
  std::function<void(const std::string&)> onModuleClick;
  std::function<void(const std::string&, const QList<QUrl>&)> onModuleDrop;
  std::function<void()> onQueueClick;
};

// The menu screen, with what the drop routing needs to find the tile under a point.
class MainMenu : public QWidget {
  Q_OBJECT

 public:
  explicit MainMenu(QWidget* parent = nullptr) : QWidget(parent) {}

  // The tiles in module order, and the grid cell (the tile with its padding) around each.
  const std::vector<ModuleTile*>& tiles() const { return tiles_; }
  const std::vector<QWidget*>& cells() const { return cells_; }
  QWidget* grid() const { return grid_; }
  QWidget* queueTile() const { return queueTile_; }
  // The queue tile follows the queue: "QUEUE: completed/total".
  void SetQueueCounts(int completed, int total);

  // The id of the enabled module whose grid cell lies under `position` (in the coordinates of
  // `window`, which must hold the menu), or "" (also when the menu is not in that window). The
  // grid is taken as laid out now; the gaps between tiles belong to the tile before them.
  // Each step of the search is logged under [UI] unless `quiet` (a drag asks at every move).
  std::string moduleAt(QPointF position, const QWidget* window, bool quiet = false) const;

 private:
  friend MainMenu* BuildMainMenu(const std::vector<ModuleInfo>&, MainMenuCallbacks, utils::Color,
                                 utils::Color, utils::Color, int, int);
  std::vector<ModuleInfo> modules_;
  std::vector<ModuleTile*> tiles_;
  std::vector<QWidget*> cells_;
  QWidget* grid_ = nullptr;
  QWidget* queueTile_ = nullptr;
};

// A module tile in a padded cell. Logs the tile it builds. An enabled module's tile taps and
// drops through the two actions; a disabled one's has neither.
QWidget* buildModuleTile(const ModuleInfo& module, std::function<void()> onTapped,
                         std::function<void(const QList<QUrl>&)> onDropped);

// "QUEUE: completed/total" on a rounded rectangle in the queue colour; tapping runs onClick.
QWidget* buildQueueTile(int completed, int total, utils::Color queueColor, utils::Color textColor,
                        std::function<void()> onClick);

MainMenu* BuildMainMenu(const std::vector<ModuleInfo>& modules, MainMenuCallbacks callbacks,
                        utils::Color titleColor, utils::Color queueColor, utils::Color textColor,
                        int queueCompleted, int queueTotal);

}  // namespace reelcraft::ui
