// What the convert screen tells before a conversion: the exact ffmpeg command on the
// clipboard (pasted into a shell, it converts), and the estimated output size, from the bit
// rates or from a snippet made with the same settings.

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "media_fixtures.h"
#include "shell_test_support.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::OpenDialogs;

class ConvertCommandAndEstimateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MediaFixture media;
    media.width = 320;
    media.height = 180;
    media.fps = 25;
    media.duration = 4;
    // A quote and a leading dash: the command must hand them to ffmpeg unchanged.
    clip = testing::MakeMediaFixture(dir.path(), "-it's a clip.mp4", media);
    shell.state->loadVideo(clip.string());
    ASSERT_TRUE(RunUntil([&] {
      return shell.state->active() == screenKind::Convert && shell.state->source() != nullptr &&
             shell.Body() != nullptr && find<QLabel>("sizeEstimate") != nullptr;
    }));
  }
  template <typename T>
  T* find(const char* name) const {
    return shell.window->findChild<T*>(QString::fromLatin1(name));
  }
  QString estimate() const { return find<QLabel>("sizeEstimate")->text(); }

  testing::TempDir dir;
  fs::path clip;
  Shell shell;
};

TEST_F(ConvertCommandAndEstimateTest, TheCopiedCommandConvertsWhenPastedInAShell) {
  shell.screen->convert().OutputBase = "pasted \"copy\"";
  const testing::ShellLog log;
  find<QPushButton>("copyCommandButton")->click();
  Settle();
  // Nothing runs: the log says what was done, and holds no command line that looks like a run.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"[UI] ffmpeg command copied"});
  // Confirmed by a notice, not a dialog.
  EXPECT_TRUE(OpenDialogs("informationDialog").empty());
  EXPECT_NE(shell.window->findChild<QLabel*>(QStringLiteral("notice")), nullptr);
  const std::string command = QApplication::clipboard()->text().toStdString();
  ASSERT_TRUE(command.starts_with("ffmpeg ")) << command;

  const testing::RunResult run = testing::RunProgram({"sh", "-c", command + " >/dev/null"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Expected<videoSource> out = probeVideo((dir / "pasted \"copy\".mp4").string());
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_EQ(out->VideoCodec, "h264");
  EXPECT_EQ(out->Width, 320);
  EXPECT_NEAR(out->Duration, 4, 0.3);
}

TEST_F(ConvertCommandAndEstimateTest, TheEstimateFollowsTheRatesAndTheSnippet) {
  EXPECT_EQ(estimate(), QStringLiteral("Estimated size: make a snippet to estimate"));

  // Bit rates: (5000k + 192k) over the clip's 4 s.
  auto* mode = find<QComboBox>("bitrateMode");
  mode->setCurrentText(QStringLiteral("CBR"));
  ASSERT_TRUE(RunUntil([&] { return estimate().startsWith(QStringLiteral("Estimated size: ~")); }));
  EXPECT_EQ(estimate(), QStringLiteral("Estimated size: ~2.5 MiB"));

  // A quality target: a snippet encoded with the same settings tells.
  mode->setCurrentText(QStringLiteral("CRF"));
  find<QComboBox>("frameRate")->setCurrentText(QStringLiteral("24"));
  ASSERT_TRUE(RunUntil(
      [&] { return estimate() == QStringLiteral("Estimated size: make a snippet to estimate"); }));
  find<QPushButton>("generateSnippetButton")->click();
  ASSERT_TRUE(RunUntil([&] { return !OpenDialogs("informationDialog").empty(); }));
  EXPECT_EQ(OpenDialogs("informationDialog")[0]->windowTitle(), QStringLiteral("Snippet Created"));
  ASSERT_TRUE(RunUntil([&] { return estimate().startsWith(QStringLiteral("Estimated size: ~")); }));

  // Other settings than the snippet's: no estimate until another snippet is made.
  find<QComboBox>("frameRate")->setCurrentText(QStringLiteral("30"));
  ASSERT_TRUE(RunUntil(
      [&] { return estimate() == QStringLiteral("Estimated size: make a snippet to estimate"); }));
}

}  // namespace
}  // namespace reelcraft
