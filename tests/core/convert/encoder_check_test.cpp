// The check of what this machine can encode with: against the real ffmpeg, its verdict on
// every codec and hardware choice is what a real conversion with that choice does; against a
// scripted ffmpeg, a family whose test encode hangs is killed at its deadline and counted
// absent, and a stop ends the check at once, with no child left behind either way.

#include "core/convert/encoder_check.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/convert/setting_choices.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

TEST(EncoderListTest, TheNamesUnderTheRuleAreTheEncoders) {
  const std::string text =
      "Encoders:\n"
      " V..... = Video\n"
      " A..... = Audio\n"
      " ------\n"
      " V....D libx264              libx264 H.264 / AVC (codec h264)\n"
      " V..... h264_qsv             H.264 (Intel Quick Sync Video acceleration)\n"
      " A....D aac                  AAC (Advanced Audio Coding)\n"
      "\n";
  EXPECT_EQ(parseEncoderList(text),
            (std::set<std::string, std::less<>>{"aac", "h264_qsv", "libx264"}));
  EXPECT_TRUE(parseEncoderList("no table here\n V..... = Video\n").empty());
}

// Each choice that needs an encoder, and whether a real conversion with it makes a file.
TEST(EncoderCheckTest, TheVerdictOnEveryChoiceIsWhatItsConversionDoes) {
  testing::TempDir dir;
  testing::MediaFixture recipe;
  recipe.width = 64;
  recipe.height = 48;
  recipe.duration = 0.2;
  const fs::path clip = testing::MakeMediaFixture(dir.path(), "clip.mp4", recipe);

  const std::optional<machineEncoders> found = checkMachineEncoders();
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->hasEncoder("libx264"));

  // Matroska takes every codec of the form; no filter, so that stream copy runs too.
  convertConfig base = startConvertConfig();
  base.SelectedFormat = *findFormatOption("MKV (H.265)");
  base.InverseTelecine = false;
  struct row {
    encoderSetting setting;
    settingChoices choices;
    std::string convertConfig::*field;
  };
  const std::vector<row> rows = {
      {encoderSetting::VideoCodec, videoCodecChoices(), &convertConfig::VideoCodec},
      {encoderSetting::AudioCodec, audioCodecChoices(), &convertConfig::AudioCodec},
      {encoderSetting::HardwareAccel, hardwareAccelChoices(), &convertConfig::HardwareAccel},
  };
  int n = 0;
  for (const row& r : rows) {
    for (const settingChoice& choice : r.choices) {
      SCOPED_TRACE(std::string(choice.value));
      convertConfig settings = base;
      settings.*r.field = std::string(choice.value);
      convertInputs inputs;
      inputs.SourcePath = clip.string();
      inputs.SourceWidth = recipe.width;
      inputs.SourceHeight = recipe.height;
      inputs.OutputPath = (dir.path() / ("out-" + std::to_string(n++) + ".mkv")).string();
      inputs.WritePath = inputs.OutputPath;
      std::vector<std::string> argv = {"ffmpeg"};
      for (std::string& arg : buildConvertArgs(settings, inputs)) {
        argv.push_back(std::move(arg));
      }
      const testing::RunResult run = testing::RunProgram(argv);
      EXPECT_EQ(found->usable(r.setting, choice.value), run.exitCode == 0) << run.err;
    }
  }
}

// An ffmpeg that lists a few encoders, encodes with h264_nvenc, refuses hevc_nvenc and never
// ends a test on the vaapi device.
constexpr const char* kScriptedFFmpeg = R"(#!/bin/sh
case "$*" in
  *-encoders*)
    printf ' V..... = Video\n ------\n'
    printf ' V....D libx264  x\n V....D h264_nvenc  x\n V....D hevc_nvenc  x\n'
    printf ' A..... aac  x\n A....D flac  x\n'
    exit 0 ;;
  *"-init_hw_device vaapi"*) exec sleep 60 ;;
  *h264_nvenc*) exit 0 ;;
  *) echo "Cannot load the device" >&2; exit 1 ;;
esac
)";

class ScriptedEncoderCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path tool = dir / "ffmpeg";
    testing::WriteFile(tool, kScriptedFFmpeg);
    fs::permissions(tool, fs::perms::owner_all);
  }

  testing::TempDir dir;
  testing::ScopedPathPrepend path{dir.path()};
};

TEST_F(ScriptedEncoderCheckTest, AHungTestIsKilledAtItsDeadlineAndItsFamilyIsAbsent) {
  testing::LogCapture log;
  const std::optional<machineEncoders> found =
      checkMachineEncoders({}, std::chrono::milliseconds(300));
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(testing::ChildProcesses().empty());
  EXPECT_EQ(found->workingHardware, (std::set<std::string, std::less<>>{"nvenc"}));
  EXPECT_TRUE(found->usable(encoderSetting::HardwareAccel, "none"));
  EXPECT_TRUE(found->usable(encoderSetting::HardwareAccel, "nvenc"));
  for (const char* absent : {"vaapi", "qsv", "videotoolbox"}) {
    EXPECT_FALSE(found->usable(encoderSetting::HardwareAccel, absent)) << absent;
  }
  EXPECT_TRUE(found->usable(encoderSetting::VideoCodec, "H.264"));
  EXPECT_TRUE(found->usable(encoderSetting::VideoCodec, "Copy"));
  EXPECT_FALSE(found->usable(encoderSetting::VideoCodec, "VP9"));
  EXPECT_TRUE(found->usable(encoderSetting::AudioCodec, "FLAC"));
  EXPECT_FALSE(found->usable(encoderSetting::AudioCodec, "Opus"));
  EXPECT_TRUE(found->usable(encoderSetting::AudioCodec, "Copy"));
  const std::vector<std::string> lines = log.Messages(logging::FFMPEG);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "hardware encoding vaapi: not available (libx264: timed out (signal: "
                      "killed))"),
            lines.end());
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "hardware encoding nvenc: available (h264_nvenc)"),
      lines.end());
}

TEST_F(ScriptedEncoderCheckTest, AStopEndsTheCheckWithNothingKnownAndNoChildLeft) {
  std::stop_source stop;
  // Stops once the first hung test runs (the list and the nvenc tests end on their own).
  std::jthread stopper([&] {
    testing::Eventually([&] {
      for (int pid : testing::ChildProcesses()) {
        const std::string cmd = testing::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (cmd.find("sleep") != std::string::npos) {
          return true;
        }
      }
      return false;
    });
    stop.request_stop();
  });
  const std::optional<machineEncoders> found =
      checkMachineEncoders(stop.get_token(), std::chrono::minutes(5));
  EXPECT_FALSE(found.has_value());
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

TEST_F(ScriptedEncoderCheckTest, WithoutAnEncoderListNothingIsKnown) {
  testing::WriteFile(dir / "ffmpeg", "#!/bin/sh\nexit 1\n");
  EXPECT_FALSE(checkMachineEncoders().has_value());
}

}  // namespace
}  // namespace reelcraft
