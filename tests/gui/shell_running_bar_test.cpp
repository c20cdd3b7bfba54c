// A direct conversion that runs while the main menu or the queue screen shows is shown there:
// the status bar carries its status line and a Cancel that stops it (ffmpeg killed, the
// staged file removed), and goes back to the queue's line alone when the run has ended. The
// convert screen, which shows the run in its own line, does not get it twice.

#include <filesystem>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/convert/direct_run.h"
#include "gui/ui/elided_label.h"
#include "gui/ui/stats_bar.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// The screen the user goes to while the run goes on.
struct ScreenCase {
  const char* name;
  void (*show)(appState& state);
  screenKind kind;
};

class RunningBarTest : public ::testing::TestWithParam<ScreenCase> {
 protected:
  RunningBarTest() {
    // As the start-up wires the window: the bar is refreshed twice a second.
    refresher.setInterval(500);
    QObject::connect(&refresher, &QTimer::timeout, [this] { shell.state->updateStatsBar(); });
    refresher.start();
  }

  ui::ConversionStatsBar* bar() const { return shell.state->statsBar(); }
  // The bar's Cancel while it shows, or null.
  QPushButton* barCancel() const {
    QPushButton* cancel = testing::VisibleButton(bar(), QStringLiteral("Cancel"));
    return cancel != nullptr && bar()->isVisible() ? cancel : nullptr;
  }

  testing::TempDir dir;
  testing::LogCapture log;
  Shell shell;
  QTimer refresher;
};

TEST_P(RunningBarTest, TheBarShowsTheRunAndItsCancelStopsIt) {
  MediaFixture media;
  media.duration = 2;
  const fs::path clip = MakeMediaFixture(dir.path(), "clip.mp4", media);
  shell.state->loadVideo(clip.string());
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  ASSERT_TRUE(RunUntil([&] { return shell.Body() != nullptr; }));
  const QString queueLine = bar()->text();

  // ffmpeg writes into its staged file, reports 42% of the clip, then runs until killed.
  testing::TempDir fakes;
  testing::InstallFakeTool(fakes.path(), "ffmpeg",
                           "write-last-arg partial\n"
                           "print out_time_ms=840000\\nspeed=7.1x\\nprogress=continue\\n\n"
                           "sleep 60\n");
  testing::ScopedPathPrepend path(fakes.path());
  QPushButton* convertNow =
      shell.Body()->findChild<QPushButton*>(QStringLiteral("convertNowButton"));
  ASSERT_NE(convertNow, nullptr);
  QTest::mouseClick(convertNow, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] {
    return shell.state->convertStatus().starts_with("Converting\u2026 42% | elapsed ") &&
           !testing::ChildProcesses().empty() && !testing::StagedFiles(dir.path()).empty();
  })) << shell.state->convertStatus();
  // The convert screen shows the run in its own line, with its own Cancel, right below the bar:
  // the bar does not show it twice.
  auto* screenLine = shell.Body()->findChild<ui::ElidedLabel*>(QStringLiteral("convertStatus"));
  ASSERT_NE(screenLine, nullptr);
  ASSERT_TRUE(RunUntil([&] {
    return screenLine->fullText().startsWith(QStringLiteral("Converting\u2026 42% | elapsed "));
  }));
  EXPECT_EQ(bar()->runStatus().toStdString(), "");
  EXPECT_EQ(barCancel(), nullptr);

  GetParam().show(*shell.state);
  Settle();
  ASSERT_TRUE(bar()->isVisible()) << "no status bar on this screen";
  ASSERT_TRUE(shell.Body()->isAncestorOf(bar()));
  // The run's own line, as the convert screen shows it, beside the queue's unchanged line.
  ASSERT_TRUE(RunUntil([&] {
    return bar()->runStatus() == QString::fromStdString(shell.state->convertStatus()) &&
           barCancel() != nullptr;
  })) << bar()->runStatus().toStdString();
  EXPECT_TRUE(bar()->runStatus().startsWith(QStringLiteral("Converting\u2026 42% | elapsed ")));
  EXPECT_EQ(bar()->text(), queueLine);
  EXPECT_TRUE(barCancel()->isEnabled());
  ASSERT_FALSE(testing::ChildProcesses().empty());

  // Its Cancel is the convert screen's: ffmpeg goes, and so does the staged file.
  QTest::mouseClick(barCancel(), Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] {
    return testing::ChildProcesses().empty() && shell.state->directConvert().liveTasks() == 0 &&
           bar()->runStatus().isEmpty();
  })) << bar()->runStatus().toStdString();
  EXPECT_EQ(shell.state->convertStatus(), StatusCancelled);
  EXPECT_TRUE(log.Has("[FFMPEG] convert cancelled"));
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
  // The press on Cancel is not a tap on the bar: the screen stays.
  EXPECT_EQ(shell.state->active(), GetParam().kind);
  EXPECT_EQ(barCancel(), nullptr);
  EXPECT_EQ(bar()->text(), queueLine);
  EXPECT_TRUE(bar()->isVisible());
}

const ScreenCase kScreens[] = {
    {"main_menu", [](appState& s) { s.showMainMenu(); }, screenKind::MainMenu},
    {"queue", [](appState& s) { s.showQueue(); }, screenKind::Queue},
};
INSTANTIATE_TEST_SUITE_P(Screens, RunningBarTest, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace reelcraft
