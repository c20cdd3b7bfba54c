// A direct conversion that runs is followed by what shows it, whatever the screen forgets:
// after "Clear Video", "Clear Completed" or "Clear All" its ffmpeg goes on, the convert screen's
// status line shows it, Cancel stops it, and closing the window asks first.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <qpa/qwindowsysteminterface.h>

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/convert/direct_run.h"
#include "gui/ui/elided_label.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

using testing::OpenDialogs;
using testing::VisibleButton;

QString text(std::string_view status) {
  return QString::fromUtf8(status.data(), static_cast<qsizetype>(status.size()));
}

// Where the clear is pressed, and its button.
struct ClearCase {
  const char* name;
  bool onQueueScreen;
  const char* button;
};

class RunningWorkTest : public ::testing::TestWithParam<ClearCase> {
 protected:
  RunningWorkTest() {
    // As the start-up wires the window: the close guard asks the state.
    shell.window->setCloseHandler([this] {
      closed = true;
      shell.state->shutdown();
    });
    shell.window->setCloseGuard([this] { return shell.state->mayCloseWindow(); });
  }

  QPushButton* button(const char* objectName) const {
    return shell.Body()->findChild<QPushButton*>(QString::fromLatin1(objectName));
  }
  QString statusLine() const {
    auto* status = shell.Body()->findChild<ui::ElidedLabel*>(QStringLiteral("convertStatus"));
    return status == nullptr ? QString() : status->fullText();
  }

  testing::TempDir dir;
  testing::LogCapture log;
  Shell shell;
  bool closed = false;
};

TEST_P(RunningWorkTest, TheRunIsShownCancelledAndGuardedAfterTheClear) {
  const ClearCase& c = GetParam();
  MediaFixture media;
  media.duration = 2;
  const auto clip = MakeMediaFixture(dir.path(), "clip.mp4", media);
  shell.state->loadVideo(clip.string());
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));

  // From here on ffmpeg runs until it is killed.
  testing::TempDir fakes;
  testing::InstallFakeTool(fakes.path(), "ffmpeg", "sleep 60\n");
  testing::ScopedPathPrepend path(fakes.path());
  QTest::mouseClick(button("convertNowButton"), Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] {
    return shell.state->convertStatus() == StatusRunning && !testing::ChildProcesses().empty();
  }));

  if (c.onQueueScreen) {
    shell.state->showQueue();
    Settle();
  }
  QPushButton* clear = VisibleButton(shell.Body(), QString::fromLatin1(c.button));
  ASSERT_NE(clear, nullptr);
  QTest::mouseClick(clear, Qt::LeftButton);
  Settle();
  ASSERT_EQ(shell.state->source(), nullptr);
  if (c.onQueueScreen) {
    shell.state->showModule("convert");
    Settle();
  }

  // The screen without a video shows the run: its line, Cancel, no second start.
  ASSERT_FALSE(testing::ChildProcesses().empty()) << "ffmpeg went with the clear";
  EXPECT_TRUE(shell.state->convertBusy());
  ASSERT_TRUE(RunUntil([&] { return statusLine() == text(StatusRunning); }))
      << statusLine().toStdString();
  EXPECT_TRUE(button("cancelButton")->isEnabled());
  EXPECT_FALSE(button("convertNowButton")->isEnabled());
  EXPECT_TRUE(
      shell.Body()->findChild<QProgressBar*>(QStringLiteral("convertActivity"))->isVisible());

  // The window's close request asks, and keeping it open keeps the run.
  QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
      shell.window->windowHandle());
  Settle();
  const std::vector<QDialog*> asked = OpenDialogs("closeQuestion");
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(testing::DialogText(asked[0]).toStdString(),
            "A conversion is running. Quit and stop it?");
  QTest::mouseClick(VisibleButton(asked[0], QStringLiteral("Keep Running")), Qt::LeftButton);
  Settle();
  EXPECT_FALSE(closed);
  EXPECT_FALSE(testing::ChildProcesses().empty());

  // Cancel stops ffmpeg, and the line says so.
  QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] {
    return testing::ChildProcesses().empty() && shell.state->directConvert().liveTasks() == 0 &&
           statusLine() == text(StatusCancelled);
  })) << statusLine().toStdString();
  EXPECT_FALSE(shell.state->convertBusy());
  EXPECT_TRUE(log.Has("[FFMPEG] convert cancelled"));
  EXPECT_FALSE(button("cancelButton")->isEnabled());
  EXPECT_TRUE(shell.state->mayCloseWindow());
}

const ClearCase kClears[] = {
    {"clear_video", false, "Clear Video"},
    {"clear_completed", true, "Clear Completed"},
    {"clear_all", true, "Clear All"},
};
INSTANTIATE_TEST_SUITE_P(Clears, RunningWorkTest, ::testing::ValuesIn(kClears),
                         [](const ::testing::TestParamInfo<ClearCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace reelcraft
