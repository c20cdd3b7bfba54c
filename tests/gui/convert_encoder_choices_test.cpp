// The convert form's codec and hardware drop-downs follow what this machine can encode with:
// every choice enabled until the start-up check has told, then the unusable ones disabled in
// their places with the tooltip "not available on this machine", on the screen on show and
// on every later build. The check runs behind the window and dies with it.

#include <filesystem>
#include <string>
#include <vector>

#include <QComboBox>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include "core/convert/setting_choices.h"
#include "gui/convert/encoder_availability.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// A drop-down's options as shown: label, whether it can be picked, its tooltip.
struct option {
  std::string label;
  bool enabled;
  std::string toolTip;
  bool operator==(const option&) const = default;
};

std::vector<option> options(QComboBox* box) {
  std::vector<option> out;
  auto* items = qobject_cast<QStandardItemModel*>(box->model());
  for (int row = 0; row < box->count(); ++row) {
    out.push_back({box->itemText(row).toStdString(), items->item(row)->isEnabled(),
                   box->itemData(row, Qt::ToolTipRole).toString().toStdString()});
  }
  return out;
}

// Every choice of a table, enabled except those named.
std::vector<option> expected(settingChoices choices, const std::vector<std::string>& absent) {
  std::vector<option> out;
  for (const settingChoice& c : choices) {
    const bool missing = std::find(absent.begin(), absent.end(), c.value) != absent.end();
    out.push_back(
        {std::string(c.label), !missing, missing ? std::string(kNotAvailableHere) : std::string()});
  }
  return out;
}

// A machine with NVENC only, whose ffmpeg has no VP9 and no Opus encoder.
machineEncoders nvencOnly() {
  machineEncoders m;
  m.listed = {"libx264",    "libx265", "libaom-av1", "prores_ks",
              "h264_nvenc", "aac",     "flac",       "libmp3lame"};
  m.workingHardware = {"nvenc"};
  return m;
}

class EncoderChoicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }

  void showForm() {
    shell.state->showConvertView(nullptr);
    testing::Settle();
  }
  QComboBox* combo(const char* name) const {
    auto* box = shell.Body()->findChild<QComboBox*>(QString::fromLatin1(name));
    EXPECT_NE(box, nullptr) << name;
    return box;
  }
  void expectAllEnabled() const {
    EXPECT_EQ(options(combo("videoCodec")), expected(videoCodecChoices(), {}));
    EXPECT_EQ(options(combo("audioCodec")), expected(audioCodecChoices(), {}));
    EXPECT_EQ(options(combo("hardwareAccel")), expected(hardwareAccelChoices(), {}));
  }
  void expectNvencOnly() const {
    EXPECT_EQ(options(combo("videoCodec")), expected(videoCodecChoices(), {"VP9"}));
    EXPECT_EQ(options(combo("audioCodec")), expected(audioCodecChoices(), {"Opus"}));
    EXPECT_EQ(options(combo("hardwareAccel")),
              expected(hardwareAccelChoices(), {"vaapi", "qsv", "videotoolbox"}));
  }

  testing::Shell shell;
};

TEST_F(EncoderChoicesTest, TheCheckDisablesWhatIsMissingOnTheShownFormAndEveryLaterOne) {
  shell.screen->convert().HardwareAccel = "qsv";
  showForm();
  expectAllEnabled();
  EXPECT_TRUE(combo("hardwareAccel")->toolTip().isEmpty());

  shell.screen->encoders().setKnown(nvencOnly());
  expectNvencOnly();
  // A stored choice that cannot be used stays shown, and says why.
  EXPECT_EQ(combo("hardwareAccel")->currentText(), QStringLiteral("qsv"));
  EXPECT_EQ(combo("hardwareAccel")->toolTip().toStdString(), kNotAvailableHere);

  showForm();
  expectNvencOnly();
}

TEST_F(EncoderChoicesTest, TheKeyboardPassesOverChoicesThatCannotBeUsed) {
  shell.screen->encoders().setKnown(nvencOnly());
  showForm();
  QComboBox* hardware = combo("hardwareAccel");
  hardware->setFocus();
  QTest::keyClick(hardware, Qt::Key_Down);
  EXPECT_EQ(hardware->currentText(), QStringLiteral("nvenc"));
  EXPECT_EQ(shell.screen->convert().HardwareAccel, "nvenc");
  QTest::keyClick(hardware, Qt::Key_Down);
  EXPECT_EQ(hardware->currentText(), QStringLiteral("nvenc"));
  EXPECT_EQ(shell.screen->convert().HardwareAccel, "nvenc");
}

TEST_F(EncoderChoicesTest, AFormatPickKeepsTheCodecWhenItsEncoderIsMissing) {
  machineEncoders noProRes = nvencOnly();
  noProRes.listed.erase("prores_ks");
  shell.screen->encoders().setKnown(noProRes);
  showForm();
  const int mov = combo("format")->findText(QStringLiteral("MOV (ProRes)"));
  combo("format")->setCurrentIndex(mov);
  EXPECT_EQ(shell.screen->convert().VideoCodec, "H.264");
}

// An ffmpeg whose encoder list waits for a file of the test's, so that the check is still
// running while the window is looked at; its only working hardware encoder is h264_nvenc.
std::string waitingFFmpeg(const fs::path& go) {
  return "#!/bin/sh\n"
         "case \"$*\" in\n"
         "  *-encoders*)\n"
         "    while [ ! -e '" +
         go.string() +
         "' ]; do sleep 0.02; done\n"
         "    printf ' ------\\n V....D libx264  x\\n V....D h264_nvenc  x\\n A..... aac  x\\n'\n"
         "    exit 0 ;;\n"
         "  *h264_nvenc*) exit 0 ;;\n"
         "  *) exit 1 ;;\n"
         "esac\n";
}

class StartupEncoderCheckTest : public EncoderChoicesTest {
 protected:
  void SetUp() override {
    testing::WriteFile(dir / "ffmpeg", waitingFFmpeg(dir / "go"));
    fs::permissions(dir / "ffmpeg", fs::perms::owner_all);
  }
  testing::TempDir dir;
  testing::ScopedPathPrepend path{dir.path()};
};

TEST_F(StartupEncoderCheckTest, TheWindowIsUsableWhileTheCheckRunsAndFollowsItsEnd) {
  showForm();
  startEncoderCheck(*shell.screen);
  ASSERT_TRUE(testing::Eventually([] { return !testing::ChildProcesses().empty(); }));
  testing::Settle();
  expectAllEnabled();

  testing::WriteFile(dir / "go", "");
  ASSERT_TRUE(testing::RunUntil([&] { return shell.screen->encoders().known().has_value(); }));
  EXPECT_EQ(options(combo("videoCodec")),
            expected(videoCodecChoices(), {"H.265", "VP9", "AV1", "ProRes"}));
  EXPECT_EQ(options(combo("audioCodec")), expected(audioCodecChoices(), {"Opus", "MP3", "FLAC"}));
  EXPECT_EQ(options(combo("hardwareAccel")),
            expected(hardwareAccelChoices(), {"vaapi", "qsv", "videotoolbox"}));
  EXPECT_EQ(shell.state->runningTasks(), 0);
}

TEST_F(StartupEncoderCheckTest, ClosingWhileTheCheckRunsKillsItsFFmpeg) {
  startEncoderCheck(*shell.screen);
  ASSERT_TRUE(testing::Eventually([] { return !testing::ChildProcesses().empty(); }));
  shell.state->shutdown();
  EXPECT_TRUE(testing::ChildProcesses().empty());
  EXPECT_FALSE(shell.screen->encoders().known().has_value());
}

}  // namespace
}  // namespace reelcraft
