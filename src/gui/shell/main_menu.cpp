/*
 * Builds the menu screen and answers which module lies under a point of the window.
 * BuildMainMenu() wraps each module in a tile whose actions carry the module's id, and records the
 * cells in module order. moduleAt() depends on that order: it reads the cells' current positions,
 * turns the point into a column and a row, and uses the resulting index to look into the stored
 * modules. The builders must therefore keep modules_, cells_ and tiles_ aligned index by index.
 */
#include "gui/shell/main_menu.h"

#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/logging.h"
#include "gui/shell/module_tile.h"
#include "gui/ui/padded.h"
#include "gui/ui/palette.h"
#include "gui/ui/tappable.h"
#include "gui/ui/theme.h"

namespace reelcraft::ui {
namespace {

// Pixel sizes are set on the fonts after MonoTheme::Font() returns them, so they replace the size
// that came with the font.
constexpr int TitlePixelSize = 28;
constexpr int QueueTextPixelSize = 18;
constexpr int HeaderGap = 14;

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
  // Moves on while the next cell has already started, so a gap counts to the cell before it. With
  // starts 0, 110, 220 and end 320, 105 gives 0, 110 gives 1, 319 gives 2, and 320 has already
  // returned 3 above.
  while (slot + 1 < static_cast<int>(starts.size()) && coordinate >= starts[slot + 1]) {
    ++slot;
  }
  return slot;
}

// The face of the queue tile: a rounded rectangle with one centred line.
class QueueTileFace : public QWidget {
 public:
  QueueTileFace(QString text, QColor fill, QColor textColor)
      : text_(std::move(text)), fill_(fill), textColor_(textColor) {
    setMinimumSize(160, 60);
    // Fixed in both directions, so the layout gives the tile exactly its sizeHint(), which grows
    // with the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    font_ = MonoTheme::Font(0, true);
    font_.setPixelSize(QueueTextPixelSize);
    setAccessibleName(text_);
  }

  void setText(QString text) {
    // Unchanged text skips the layout pass and the repaint below.
    if (text == text_) {
      return;
    }
    text_ = std::move(text);
    setAccessibleName(text_);
    // The hint depends on the text, so the layout has to ask for it again; without this a longer
    // count such as 100/120 could be cut off in the old width.
    updateGeometry();
    update();
  }

  QSize sizeHint() const override {
    // Four paddings on either side of the text. The width never falls below 160, so short counts
    // leave the tile's size alone.
    const int textWidth = QFontMetrics(font_).horizontalAdvance(text_) + 2 * 4 * Padding;
    return {std::max(160, textWidth), 60};
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(rect(), 8, 8);
    painter.setFont(font_);
    painter.setPen(textColor_);
    painter.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  QColor fill_;
  QColor textColor_;
  QFont font_;
};

std::string colorText(utils::Color c) {
  return fmt::sprintf("{%d %d %d %d}", c.r, c.g, c.b, c.a);
}

QString queueTileText(int completed, int total) {
  return QString::fromStdString(fmt::sprintf("QUEUE: %d/%d", completed, total));
}

}  // namespace

void MainMenu::SetQueueCounts(int completed, int total) {
  // The pointer is null in a MainMenu that was not made by BuildMainMenu().
  if (queueTile_ == nullptr) {
    return;
  }
  if (auto* face = queueTile_->findChild<QueueTileFace*>()) {
    face->setText(queueTileText(completed, total));
  }
}

QWidget* buildModuleTile(const ModuleInfo& module, std::function<void()> onTapped,
                         std::function<void(const QList<QUrl>&)> onDropped) {
  logging::Debug(logging::UI, "building tile %s color=%s enabled=%s", module.ID,
                 colorText(module.Color), module.Enabled ? "true" : "false");
  // Clearing both actions here means a disabled tile holds nothing to run, in addition to the
  // tile's own check of its enabled state.
  if (!module.Enabled) {
    onTapped = nullptr;
    onDropped = nullptr;
  }
  ModuleTile* tile = NewModuleTile(QString::fromStdString(module.Label), module.Color,
                                   module.Enabled, std::move(onTapped), std::move(onDropped));
  tile->setObjectName(QString::fromStdString("tile-" + module.ID));
  // The caller gets the padded cell and not the tile, so BuildMainMenu() has to search the cell
  // for the tile inside it.
  return Padded(tile);
}

QWidget* buildQueueTile(int completed, int total, utils::Color queueColor, utils::Color textColor,
                        std::function<void()> onClick) {
  // The face only paints; the Tappable around it takes the click.
  auto* face =
      new QueueTileFace(queueTileText(completed, total), ToQColor(queueColor), ToQColor(textColor));
  Tappable* tile = NewTappable(face, std::move(onClick));
  tile->setObjectName(QStringLiteral("queueTile"));
  tile->setCursor(Qt::PointingHandCursor);
  tile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return tile;
}

MainMenu* BuildMainMenu(const std::vector<ModuleInfo>& modules, MainMenuCallbacks callbacks,
                        utils::Color titleColor, utils::Color queueColor, utils::Color textColor,
                        int queueCompleted, int queueTotal) {
  auto* menu = new MainMenu;
  // A copy, so moduleAt() does not depend on how long the caller's vector lives.
  menu->modules_ = modules;
  menu->setObjectName(QStringLiteral("mainMenu"));
  auto* column = new QVBoxLayout(menu);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(Padding);

  auto* title = new QLabel(QStringLiteral("REELCRAFT"));
  title->setObjectName(QStringLiteral("menuTitle"));
  QFont titleFont = MonoTheme::Font(0, true);
  titleFont.setPixelSize(TitlePixelSize);
  title->setFont(titleFont);
  QPalette titlePalette = title->palette();
  titlePalette.setColor(QPalette::WindowText, ToQColor(titleColor));
  title->setPalette(titlePalette);

  // Only the queue action is moved out of callbacks; the two module actions are still needed for
  // the loop below, which copies them into each tile.
  menu->queueTile_ = buildQueueTile(queueCompleted, queueTotal, queueColor, textColor,
                                    std::move(callbacks.onQueueClick));
  auto* header = new QHBoxLayout;
  // Inset like the tiles in their padded cells, so the title and the queue tile line up with
  // the grid's outer edges.
  header->setContentsMargins(Padding, 0, Padding, 0);
  header->setSpacing(Padding);
  header->addWidget(title, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(menu->queueTile_);
  column->addLayout(header);
  column->addSpacing(HeaderGap);

  auto* grid = new QWidget;
  grid->setObjectName(QStringLiteral("moduleGrid"));
  auto* cells = new QGridLayout(grid);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setSpacing(Padding);
  for (int c = 0; c < MenuColumns; ++c) {
    // Equal stretch shares the width evenly among the columns, even when the last row is not full.
    cells->setColumnStretch(c, 1);
  }
  for (size_t i = 0; i < modules.size(); ++i) {
    const ModuleInfo& module = modules[i];
    // The lambdas capture the id by value, as they outlive this loop and possibly the caller's
    // modules.
    const std::string id = module.ID;
    QWidget* cell = buildModuleTile(
        module, [onClick = callbacks.onModuleClick, id] { onClick(id); },
        [onDrop = callbacks.onModuleDrop, id](const QList<QUrl>& items) { onDrop(id, items); });
    // Fills the grid row by row: with three columns, index 7 goes to row 2, column 1. moduleAt()
    // reverses this formula, so the two must change together.
    cells->addWidget(cell, static_cast<int>(i) / MenuColumns, static_cast<int>(i) % MenuColumns);
    menu->cells_.push_back(cell);
    menu->tiles_.push_back(cell->findChild<ModuleTile*>());
  }
  menu->grid_ = grid;
  column->addWidget(grid);
  // Takes up the spare height, which keeps the header and the grid at the top of the window.
  column->addStretch(1);
  return menu;
}

std::string MainMenu::moduleAt(QPointF position, const QWidget* window, bool quiet) const {
  // Sends the search's messages through one place, so a quiet call takes the same path and gives
  // the same answer without logging.
  auto note = [quiet](std::string_view format, const auto&... args) {
    if (!quiet) {
      logging::Debug(logging::UI, format, args...);
    }
  };
  const auto x = static_cast<float>(position.x());
  const auto y = static_cast<float>(position.y());
  note("detecting module tile at position x=%.1f y=%.1f", x, y);

  // mapTo() needs the window to be an ancestor of the widget it maps, so this has to come before
  // any position is read. It also covers a menu that has been taken off the window.
  if (window == nullptr || grid_ == nullptr || !window->isAncestorOf(grid_) || cells_.empty()) {
    note("main menu is not on screen");
    return "";
  }
  // Each cell reaches to the next one, in window coordinates.
  auto origin = [window](const QWidget* w) { return QPointF(w->mapTo(window, QPoint(0, 0))); };
  const QPointF gridOrigin = origin(grid_);
  const auto gridTop = static_cast<float>(gridOrigin.y());
  const auto gridRight = static_cast<float>(gridOrigin.x() + grid_->width());
  const auto gridBottom = static_cast<float>(gridOrigin.y() + grid_->height());
  std::vector<float> columnStarts;
  std::vector<float> rowStarts;
  for (size_t i = 0; i < cells_.size(); ++i) {
    const QPointF cell = origin(cells_[i]);
    // The first row supplies the column starts and the first cell of each row the row starts. With
    // 8 cells, that is cells 0, 1, 2 and cells 0, 3, 6.
    if (i < static_cast<size_t>(MenuColumns)) {
      columnStarts.push_back(static_cast<float>(cell.x()));
    }
    if (i % MenuColumns == 0) {
      rowStarts.push_back(static_cast<float>(cell.y()));
    }
  }

  // Points above the grid leave here, since the row check further down only looks at the far end.
  if (y < gridTop) {
    note("position above grid (y=%.1f < %.1f)", y, gridTop);
    return "";
  }
  const int col = slotAt(x, columnStarts, gridRight);
  // -1 means left of the grid, and MenuColumns means at or past its right edge when the first row
  // is full. A shorter first row gives a smaller number there, which the index check below turns
  // away.
  if (col < 0 || col >= MenuColumns) {
    note("position outside grid columns (col=%d)", col);
    return "";
  }
  const int row = slotAt(y, rowStarts, gridBottom);
  if (row >= static_cast<int>(rowStarts.size())) {
    note("position outside grid rows (row=%d)", row);
    return "";
  }
  const int index = row * MenuColumns + col;
  // The last row may have empty places: with 8 modules, row 2 and column 2 give index 8, which has
  // no module.
  if (index >= static_cast<int>(modules_.size())) {
    note("module index %d out of range (total %d)", index, static_cast<int>(modules_.size()));
    return "";
  }
  const ModuleInfo& module = modules_[static_cast<size_t>(index)];
  note("detected module: row=%d col=%d index=%d id=%s", row, col, index, module.ID);
  if (module.Enabled) {
    return module.ID;
  }
  // A disabled module gives the same empty answer as no module at all, so callers need no check of
  // their own.
  note("module %s is not enabled, ignoring drop", module.ID);
  return "";
}

}  // namespace reelcraft::ui
