// The main menu as the user meets it: the tiles, their colours and taps, the queue tile, and
// the status bar along the bottom.

#include "gui/shell/main_menu.h"

#include <string>
#include <vector>

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "gui/shell/module_tile.h"
#include "gui/shell/modules_list.h"
#include "gui/ui/stats_bar.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

using testing::ShellLog;

utils::Color rgb(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
          255};
}

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.state->showMainMenu();
    Settle();
    menu = shell.state->mainMenu();
    ASSERT_NE(menu, nullptr);
  }

  ShellLog log;
  Shell shell;
  ui::MainMenu* menu = nullptr;
};

TEST_F(MainMenuTest, EightTilesInThreeColumnsOnlyConvertLit) {
  struct Want {
    const char* label;
    bool enabled;
    utils::Color fill;
    utils::Color text;
  };
  // Disabled: the fill's channels divided by 3, the text colour's (#E1EEFF) by 2.
  const utils::Color dimText = rgb(0xE1 / 2, 0xEE / 2, 0xFF / 2);
  const std::vector<Want> want = {
      {"CONVERT", true, rgb(0x8B, 0x44, 0xFF), rgb(0xE1, 0xEE, 0xFF)},
      {"MERGE", false, rgb(22, 45, 85), dimText},
      {"TRIM", false, rgb(0x44 / 3, 0xDD / 3, 0xFF / 3), dimText},
      {"FILTERS", false, rgb(0x44 / 3, 0xFF / 3, 0x88 / 3), dimText},
      {"UPSCALE", false, rgb(0xAA / 3, 0xFF / 3, 0x44 / 3), dimText},
      {"AUDIO", false, rgb(0xFF / 3, 0xD7 / 3, 0x44 / 3), dimText},
      {"THUMB", false, rgb(0xFF / 3, 0x88 / 3, 0x44 / 3), dimText},
      {"INSPECT", false, rgb(0xFF / 3, 0x44 / 3, 0x44 / 3), dimText},
  };
  ASSERT_EQ(menu->tiles().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const ui::ModuleTile* tile = menu->tiles()[i];
    SCOPED_TRACE(want[i].label);
    EXPECT_EQ(tile->label().toStdString(), want[i].label);
    EXPECT_EQ(tile->enabled(), want[i].enabled);
    EXPECT_EQ(tile->fillColor(), want[i].fill);
    EXPECT_EQ(tile->labelColor(), want[i].text);
    EXPECT_GE(tile->width(), ui::ModuleTile::MinWidth);
    EXPECT_EQ(tile->height(), ui::ModuleTile::MinHeight);
    // Rows of three, left to right: same top within a row, same left within a column.
    const QPoint at = tile->mapTo(shell.window.get(), QPoint(0, 0));
    const QPoint first = menu->tiles()[i - i % 3]->mapTo(shell.window.get(), QPoint(0, 0));
    const QPoint above = menu->tiles()[i % 3]->mapTo(shell.window.get(), QPoint(0, 0));
    EXPECT_EQ(at.y(), first.y());
    EXPECT_EQ(at.x(), above.x());
    if (i % 3 > 0) {
      EXPECT_GT(at.x(), menu->tiles()[i - 1]->mapTo(shell.window.get(), QPoint(0, 0)).x());
    }
  }
  EXPECT_TRUE(log.Has("[UI] building tile convert color={139 68 255 255} enabled=true"));
  EXPECT_TRUE(log.Has("[UI] building tile merge color={68 136 255 255} enabled=false"));

  auto* title = menu->findChild<QLabel*>(QStringLiteral("menuTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("REELCRAFT"));
  EXPECT_TRUE(title->font().bold());
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0x4C, 0xE8, 0x70));
}

TEST_F(MainMenuTest, TappingConvertOpensItAndDimmedTilesIgnoreTaps) {
  for (size_t i = 1; i < menu->tiles().size(); ++i) {
    QTest::mouseClick(menu->tiles()[i], Qt::LeftButton);
    Settle();
    ASSERT_EQ(shell.state->active(), screenKind::MainMenu)
        << menu->tiles()[i]->label().toStdString();
  }
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("not wired yet"), std::string::npos) << line;
  }
  QTest::mouseClick(menu->tiles()[0], Qt::LeftButton);
  Settle();
  EXPECT_EQ(shell.state->active(), screenKind::Convert);
  EXPECT_EQ(shell.Body()->objectName(), QStringLiteral("convertScreen"));
}

TEST_F(MainMenuTest, QueueTileShowsCountsWhenBuiltAndOpensTheQueue) {
  QWidget* tile = menu->queueTile();
  ASSERT_NE(tile, nullptr);
  EXPECT_GE(tile->width(), 160);
  EXPECT_GE(tile->height(), 60);
  // Right edge of the header, above the grid.
  EXPECT_GT(tile->mapTo(shell.window.get(), QPoint(0, 0)).x(), shell.window->width() / 2);
  QWidget* face = tile->findChild<QWidget*>();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->accessibleName(), QStringLiteral("QUEUE: 0/0"));

  // Counts are taken when the menu is built (and follow the queue while it shows).
  queue::Job job;
  job.Type = "convert";
  job.Title = "Convert a.mp4";
  shell.state->jobQueue()->Add(job);
  shell.state->showMainMenu();
  Settle();
  face = shell.state->mainMenu()->queueTile()->findChild<QWidget*>();
  EXPECT_EQ(face->accessibleName(), QStringLiteral("QUEUE: 0/1"));

  QTest::mouseClick(shell.state->mainMenu()->queueTile(), Qt::LeftButton);
  Settle();
  EXPECT_EQ(shell.state->active(), screenKind::Queue);
}

// The text of the queue tile on the menu now.
QString queueTileText(const appState& state) {
  const ui::MainMenu* menu = state.mainMenu();
  if (menu == nullptr || menu->queueTile() == nullptr) {
    return {};
  }
  const QWidget* face = menu->queueTile()->findChild<QWidget*>();
  return face == nullptr ? QString() : face->accessibleName();
}

TEST(MainMenuQueueTile, FollowsTheQueueWhileTheMenuShows) {
  // Jobs end at once, one after another, as fast as the worker takes them.
  Shell shell{1280, 800,
              [](const std::stop_token&, const queue::Job&, const queue::ProgressFunc& progress) {
                progress(50);
                return Status::Ok();
              }};
  shell.state->showMainMenu();
  Settle();
  const ui::MainMenu* menu = shell.state->mainMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(queueTileText(*shell.state), QStringLiteral("QUEUE: 0/0"));

  std::vector<queue::Job> jobs(40);
  for (size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].Type = "convert";
    jobs[i].Title = fmt::format("Convert {}.mp4", i);
  }
  shell.state->jobQueue()->AddBatch(std::move(jobs));
  ASSERT_TRUE(testing::RunUntil([&] {
    return queueTileText(*shell.state) == QStringLiteral("QUEUE: 0/40");
  })) << queueTileText(*shell.state).toStdString();

  shell.state->jobQueue()->Start();
  ASSERT_TRUE(testing::RunUntil([&] { return shell.state->jobQueue()->Stats().completed == 40; }));
  // The queue tells of its changes from a thread of its own, which a loaded machine may run
  // after the last job is counted: the tile follows once that word arrives.
  EXPECT_TRUE(testing::RunUntil([&] {
    return queueTileText(*shell.state) == QStringLiteral("QUEUE: 40/40");
  })) << queueTileText(*shell.state).toStdString();
  Settle();
  // The same menu, not a new one, now counts every job as done, as the status bar does.
  EXPECT_EQ(shell.state->mainMenu(), menu);
  EXPECT_EQ(shell.state->statsBar()->text(), QStringLiteral("✓ 40 completed"));
  QTest::mouseClick(menu->queueTile(), Qt::LeftButton);
  Settle();
  EXPECT_EQ(shell.state->active(), screenKind::Queue);
}

TEST_F(MainMenuTest, StatusBarRunsAlongTheBottomAndOpensTheQueue) {
  ui::ConversionStatsBar* bar = shell.state->statsBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->text(), QStringLiteral("○ No active jobs"));
  const QPoint at = bar->mapTo(shell.window.get(), QPoint(0, 0));
  EXPECT_EQ(at.y() + bar->height(), shell.window->height());
  EXPECT_EQ(bar->width(), shell.window->width());
  QTest::mouseClick(bar, Qt::LeftButton);
  Settle();
  EXPECT_EQ(shell.state->active(), screenKind::Queue);
  // The one bar survives a screen that does not show it, and comes back with the menu.
  shell.state->showMainMenu();
  Settle();
  ASSERT_EQ(shell.state->statsBar(), bar);
  EXPECT_TRUE(bar->isVisible());
}

TEST(ModuleListTest, ColoursByIdWithTheQueueColourForUnknownOnes) {
  EXPECT_EQ(moduleColor("convert"), rgb(0x8B, 0x44, 0xFF));
  EXPECT_EQ(moduleColor("inspect"), rgb(0xFF, 0x44, 0x44));
  EXPECT_EQ(moduleColor("nope"), rgb(0x59, 0x61, 0xFF));
  std::vector<std::string> ids;
  for (const Module& m : modulesList()) {
    ids.push_back(m.ID);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"convert", "merge", "trim", "filters", "upscale",
                                           "audio", "thumb", "inspect"}));
}

}  // namespace
}  // namespace reelcraft
