// Every choice of every drop-down of the convert form, made through the real widget, reaches
// the argument list of the conversion, and real ffmpeg makes a file from that list that
// probes with its picture and sound.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QComboBox>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/convert/setting_choices.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::RunProgram;
using testing::RunResult;

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// One drop-down (or the radio group) of the form and what each of its choices must put on
// the command line.
struct dropDown {
  const char* control;
  settingChoices (*choices)();
  // What the settings need besides the choice for it to show (a DVD format for the DVD
  // aspect, a differing target aspect for the aspect handling).
  std::function<void(convertConfig&)> before;
  std::function<void(const settingChoice&, const std::string& command)> check;
};

// Expects "<option> <ffmpeg column>" for a choice that gives ffmpeg something, and no
// `option` at all for one that gives nothing.
auto optionCheck(const std::string& option) {
  return [option](const settingChoice& c, const std::string& command) {
    if (c.ffmpeg.empty()) {
      EXPECT_FALSE(has(command, option)) << command;
    } else {
      EXPECT_TRUE(has(command, option + std::string(c.ffmpeg))) << command;
    }
  };
}

std::vector<dropDown> dropDowns() {
  const auto none = [](convertConfig&) {};
  return {
      {"format", formatChoices, none,
       [](const settingChoice& c, const std::string& command) {
         EXPECT_TRUE(command.ends_with(c.ffmpeg)) << command;
         EXPECT_EQ(has(command, "-c:v mpeg2video"), c.ffmpeg == ".mpg") << command;
       }},
      {"dvdAspect", dvdAspectChoices,
       [](convertConfig& s) { s.SelectedFormat = *findFormatOption("DVD-PAL (MPEG-2)"); },
       optionCheck("setdar=")},
      {"quality", qualityChoices, none, optionCheck("-crf ")},
      {"videoCodec", videoCodecChoices, none, optionCheck("-c:v ")},
      {"encoderPreset", encoderPresetChoices, none, optionCheck("-preset ")},
      {"bitrateMode", bitrateModeChoices, [](convertConfig& s) { s.VideoBitrate = "300k"; },
       [](const settingChoice& c, const std::string& command) {
         if (c.ffmpeg == kCRFOption) {
           EXPECT_TRUE(has(command, "-crf 23")) << command;
           EXPECT_FALSE(has(command, "300k")) << command;
           return;
         }
         EXPECT_FALSE(has(command, "-crf")) << command;
         std::string options(c.ffmpeg);
         for (std::size_t at = 0; at <= options.size();) {
           const std::size_t space = std::min(options.find(' ', at), options.size());
           EXPECT_TRUE(has(command, options.substr(at, space - at) + " 300k")) << command;
           at = space + 1;
         }
       }},
      {"targetResolution", targetResolutionChoices, none,
       [](const settingChoice& c, const std::string& command) {
         // The column is the whole scale filter.
         EXPECT_TRUE(c.ffmpeg.empty() ? !has(command, "scale=") : has(command, c.ffmpeg))
             << command;
       }},
      {"frameRate", frameRateChoices, none, optionCheck("fps=")},
      {"pixelFormat", pixelFormatChoices, none, optionCheck("-pix_fmt ")},
      {"hardwareAccel", hardwareAccelChoices, none, optionCheck("-hwaccel ")},
      // The clip is 4:3: only the other ratios need the aspect filters.
      {"targetAspect", targetAspectChoices, none,
       [](const settingChoice& c, const std::string& command) {
         const bool differs = !c.ffmpeg.empty() && c.ffmpeg != "4:3";
         EXPECT_EQ(has(command, "setsar=1"), differs) << command;
       }},
      {"aspectHandling", aspectHandlingChoices, [](convertConfig& s) { s.OutputAspect = "16:9"; },
       [](const settingChoice& c, const std::string& command) {
         EXPECT_TRUE(has(command, std::string(c.ffmpeg) + "=")) << command;
       }},
      {"audioCodec", audioCodecChoices, none, optionCheck("-c:a ")},
      {"audioBitrate", audioBitrateChoices, none, optionCheck("-b:a ")},
      {"audioChannels", audioChannelsChoices, none, optionCheck("-ac ")},
  };
}

// A conversion built from one choice.
struct conversion {
  std::string name;  // "<control> = <value>"
  std::vector<std::string> args;
  fs::path output;
  bool runs = true;
  RunResult result = {};
  RunResult probe = {};  // ffprobe's list of the output's stream kinds
};

class SettingsChoicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }

  // Makes the choice as the user does: the drop-down (or radio group) first shows another
  // choice, so that the one wanted is a change even where it was shown already.
  void choose(const char* control, const settingChoice& choice) {
    QWidget* widget = shell.Body()->findChild<QWidget*>(QString::fromLatin1(control));
    ASSERT_NE(widget, nullptr) << control;
    const QString label =
        QString::fromUtf8(choice.label.data(), static_cast<qsizetype>(choice.label.size()));
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
      box->setCurrentIndex(-1);
      const int index = box->findText(label);
      ASSERT_GE(index, 0) << choice.label;
      box->setCurrentIndex(index);
      return;
    }
    const QList<QRadioButton*> buttons = widget->findChildren<QRadioButton*>();
    ASSERT_GE(buttons.size(), 2);
    for (QRadioButton* b : buttons) {
      if (b->text() != label) {
        b->click();
        break;
      }
    }
    for (QRadioButton* b : buttons) {
      if (b->text() == label) {
        b->click();
        return;
      }
    }
    FAIL() << "no radio button " << choice.label;
  }

  testing::TempDir dir;
  testing::LogCapture log;
  testing::Shell shell;
};

TEST_F(SettingsChoicesTest, EveryChoiceOfTheFormReachesFFmpegAndMakesAFile) {
  testing::MediaFixture recipe;
  recipe.width = 160;
  recipe.height = 120;
  recipe.duration = 0.5;
  const fs::path clip = testing::MakeMediaFixture(dir.path(), "clip.mp4", recipe);
  shell.state->loadVideo(clip.string());
  ASSERT_TRUE(testing::RunUntil([&] {
    return shell.state->source() != nullptr && shell.state->runningTasks() == 0 &&
           shell.state->active() == screenKind::Convert;
  }));
  const videoSource source = *shell.state->source();

  // Matroska takes every codec of the form; a format choice brings its own container.
  convertConfig baseline = shell.screen->convert();
  baseline.SelectedFormat = *findFormatOption("MKV (H.265)");
  baseline.VideoCodec = "H.264";

  std::vector<conversion> conversions;
  for (const dropDown& d : dropDowns()) {
    for (const settingChoice& choice : d.choices()) {
      const std::string name = std::string(d.control) + " = " + std::string(choice.value);
      SCOPED_TRACE(name);
      shell.screen->convert() = baseline;
      d.before(shell.screen->convert());
      ASSERT_NO_FATAL_FAILURE(choose(d.control, choice));
      testing::Settle();
      const convertConfig settings = shell.screen->convert();

      conversion c;
      c.name = name;
      c.output =
          dir.path() / ("out-" + std::to_string(conversions.size()) + settings.SelectedFormat.Ext);
      convertInputs inputs = directConvertInputs(settings, source);
      inputs.OutputPath = c.output.string();
      c.args = buildConvertArgs(settings, inputs);
      d.check(choice, commandLineText(c.args));
      // This machine has no hardware encoder or decoder: those choices are checked by their
      // arguments only.
      c.runs = !has(commandLineText(c.args), "-hwaccel");
      conversions.push_back(std::move(c));
    }
  }

  // The conversions and their probes run a few at a time, the slow AV1 encoder's first.
  std::vector<std::size_t> order(conversions.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::stable_partition(order.begin(), order.end(), [&](std::size_t i) {
    return has(commandLineText(conversions[i].args), "libaom-av1");
  });
  std::atomic<std::size_t> next = 0;
  {
    std::vector<std::jthread> workers;
    const unsigned count = std::clamp(std::thread::hardware_concurrency() / 2, 1U, 6U);
    for (unsigned i = 0; i < count; ++i) {
      workers.emplace_back([&] {
        for (std::size_t at = next++; at < order.size(); at = next++) {
          conversion& c = conversions[order[at]];
          if (c.runs) {
            std::vector<std::string> argv = {"ffmpeg"};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            c.result = RunProgram(argv);
            c.probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type",
                                  "-of", "csv=p=0", c.output.string()});
          }
        }
      });
    }
  }

  for (const conversion& c : conversions) {
    if (!c.runs) {
      continue;
    }
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.result.exitCode, 0) << commandLineText(c.args) << "\n" << c.result.err;
    ASSERT_EQ(c.probe.exitCode, 0) << c.probe.err;
    EXPECT_TRUE(has(c.probe.out, "video")) << c.probe.out;
    EXPECT_TRUE(has(c.probe.out, "audio")) << c.probe.out;
  }
}

}  // namespace
}  // namespace reelcraft
