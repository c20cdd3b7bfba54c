// The convert screen's summary line: what "CONVERT NOW" would make, read from the command it
// would run, shown in both tabs and following every change at once.

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "core/convert/conversion_summary.h"
#include "media_fixtures.h"
#include "shell_test_support.h"
#include "test_support.h"

namespace reelcraft {
namespace {

// Loads a generated half-second 320×180 clip into a real shell and compares the summary label with
// what the convert controls select. SetUp ends once the convert screen is active, a source is set
// and the label exists, so the tests can read the label without a null check. Widgets are looked
// up by object name at the moment of use, which keeps the helpers valid after a screen is
// replaced.
class ConvertSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MediaFixture media;
    media.width = 320;
    media.height = 180;
    media.duration = 0.5;
    shell.state->loadVideo(testing::MakeMediaFixture(dir.path(), "clip.mp4", media).string());
    // Loading goes on after loadVideo() returns, so the event loop has to run here; a fatal
    // failure in SetUp keeps the test body from meeting a null source.
    ASSERT_TRUE(RunUntil([&] {
      return shell.state->active() == screenKind::Convert && shell.state->source() != nullptr &&
             find<QLabel>("conversionSummary") != nullptr;
    }));
  }
  template <typename T>
  T* find(const char* name) const {
    return shell.window->findChild<T*>(QString::fromLatin1(name));
  }
  QString summary() const { return find<QLabel>("conversionSummary")->text(); }

  // Declared before the shell and so destroyed after it: the clip's directory outlives the shell
  // that loaded it.
  testing::TempDir dir;
  Shell shell;
};

TEST_F(ConvertSummaryTest, FollowsEveryChangeInBothTabs) {
  auto* summaryLabel = find<QLabel>("conversionSummary");
  auto* tabs = find<QTabWidget>("convertTabs");
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentIndex(0);
  Settle();
  EXPECT_TRUE(summaryLabel->isVisible());
  EXPECT_EQ(summary().toStdString(),
            directConversionSummary(shell.screen->convert(), *shell.state->source()));
  EXPECT_TRUE(summary().startsWith(QStringLiteral("H.264 · CRF 23 · "))) << summary().toStdString();
  EXPECT_TRUE(summary().endsWith(QStringLiteral("320×180 · 25 fps · AAC 192 kb/s · MP4")))
      << summary().toStdString();

  // Advanced choices the Simple tab does not show, each followed at once.
  find<QComboBox>("videoCodec")->setCurrentText(QStringLiteral("H.265"));
  find<QComboBox>("targetResolution")->setCurrentText(QStringLiteral("720p"));
  find<QComboBox>("frameRate")->setCurrentText(QStringLiteral("30"));
  find<QComboBox>("audioChannels")->setCurrentText(QStringLiteral("Stereo"));
  find<QCheckBox>("inverseTelecine")->setChecked(false);
  find<QLineEdit>("crf")->setText(QStringLiteral("28"));
  // No Settle() stands between the edits and this read, so the label has to change within the
  // widgets' own signals. The 16:9 source at 720p gives 720 × 320 / 180 = 1280 wide.
  EXPECT_EQ(summary(),
            QStringLiteral("H.265 · CRF 28 · 1280×720 · 30 fps · AAC 192 kb/s stereo · MP4"));
  find<QComboBox>("format")->setCurrentText(QStringLiteral("MKV (H.265)"));
  EXPECT_EQ(summary(),
            QStringLiteral("H.265 · CRF 28 · 1280×720 · 30 fps · AAC 192 kb/s stereo · MKV"));

  // The same line shows on the Advanced tab.
  tabs->setCurrentIndex(1);
  Settle();
  EXPECT_TRUE(summaryLabel->isVisible());
  find<QComboBox>("videoCodec")->setCurrentText(QStringLiteral("Copy"));
  find<QComboBox>("audioChannels")->setCurrentText(QStringLiteral("Source"));
  // A copied video has no codec, CRF, size or rate to report, so those parts give way to "video
  // copied" while audio and container stay.
  EXPECT_EQ(summary(), QStringLiteral("video copied · AAC 192 kb/s · MKV"));
}

TEST_F(ConvertSummaryTest, NoLineWithoutASource) {
  shell.state->clearVideo();
  // The label is looked up again on each pass, because clearing the video may replace the screen
  // that held it.
  ASSERT_TRUE(RunUntil([&] {
    return shell.state->source() == nullptr && find<QLabel>("conversionSummary") != nullptr &&
           find<QLabel>("conversionSummary")->text().isEmpty();
  }));
  EXPECT_TRUE(find<QLabel>("conversionSummary")->isHidden());
}

}  // namespace
}  // namespace reelcraft
