// The convert screen's settings form on the real window: every control set through its widget
// edits its setting and logs its line; building the screen shows the settings and changes none
// (the Simple mode locks the target aspect); the DVD formats, the aspect box and the two
// resets.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/convert/direct_run.h"
#include "gui/ui/elided_label.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// One clip for the whole suite: 322x240 is within 1 % of 4:3 without being exactly 4:3.
class Clip {
 public:
  // The static is made on the first call and lives until the program ends, so the file is
  // generated once and its temporary directory stays in place for every test that loads it.
  static const fs::path& Path() {
    static Clip clip;
    return clip.path_;
  }

 private:
  // 322/240 is 1.342 against 1.333 for 4:3, about 0.6 % off. The aspect box test depends on this:
  // a 4:3 target has to count as the source's own aspect although the two ratios are not equal.
  Clip() {
    MediaFixture recipe;
    recipe.width = 322;
    recipe.height = 240;
    path_ = MakeMediaFixture(dir_.path(), "clip.mp4", recipe);
  }
  TempDir dir_;
  fs::path path_;
};

class SettingsFormTest : public ::testing::Test {
 protected:
  // Runs once before the first test, so the theme is in place before any fixture object, and with
  // it any Shell, is constructed.
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }

  // Loading is asynchronous: the wait ends only when the source is set, no task is running and the
  // convert screen is active. A failed ASSERT returns from this method alone, so callers wrap the
  // call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void load() {
    shell.state->loadVideo(Clip::Path().string());
    ASSERT_TRUE(RunUntil([&] {
      return shell.state->source() != nullptr && shell.state->runningTasks() == 0 &&
             shell.state->active() == screenKind::Convert;
    }));
  }
  // The screen built anew, as switching videos does.
  void rebuild() {
    shell.state->showConvertView(nullptr);
    Settle();
  }
  // Searches the whole tree under the body by object name on each call, so tests need not hold a
  // widget pointer across rebuild(). A widget of another type than T counts as not found. EXPECT
  // is used because ASSERT cannot stand in a function that returns a value.
  template <typename T = QWidget>
  T* find(const char* name) const {
    T* w = shell.Body()->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QComboBox* combo(const char* name) const { return find<QComboBox>(name); }
  // A choice as the user makes it in the drop-down.
  void choose(const char* name, const std::string& value) const {
    // The text must match an option exactly, case included. Qt signals an index change only when
    // the index differs, so choosing the value already shown edits nothing and logs nothing; tests
    // must start from another value when they expect a line.
    QComboBox* box = combo(name);
    const int index = box->findText(QString::fromStdString(value));
    ASSERT_GE(index, 0) << value;
    box->setCurrentIndex(index);
  }
  // Gives an empty string when no option is selected; the placeholder is not part of the current
  // text.
  std::string shown(const char* name) const { return combo(name)->currentText().toStdString(); }
  void click(const char* name) const { find<QPushButton>(name)->click(); }
  // Index 0 is the Simple tab and 1 the Advanced one; switching also stores the mode.
  void selectTab(int index) const { find<QTabWidget>("convertTabs")->setCurrentIndex(index); }
  // Keeps the captured lines with the "[UI] " prefix, in order, and cuts its five characters:
  // "[UI] frame rate set to 60" becomes "frame rate set to 60". Tests call log.Mark() first to
  // leave out the lines of their own preparation.
  std::vector<std::string> uiLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : log.Since()) {
      if (line.starts_with("[UI] ")) {
        lines.push_back(line.substr(5));
      }
    }
    return lines;
  }

  TempDir dir;
  // Declared before the shell, so the capture exists before the shell is built and is destroyed
  // after it.
  testing::LogCapture log;
  Shell shell;
  // A reference to the screen's live config, not a copy. Tests write through it to store a value
  // without using a widget, then call rebuild() to see how the form shows it; to compare later
  // they must first copy it into a convertConfig.
  convertConfig& settings() const { return shell.screen->convert(); }
};

// One row of the table below. The field is read back as text, so a check box is compared as "true"
// or "false" and all kinds share one check.
struct controlCase {
  // The widget's object name; for "radio" it names the container that holds the buttons.
  const char* control;
  const char* kind;  // "combo", "entry", "check", "radio"
  std::string value;
  std::function<std::string(const convertConfig&)> field;
  std::string logLine;          // "" for none
  std::string alsoLogged = {};  // a second line, "" for none
};

TEST_F(SettingsFormTest, EveryControlEditsItsSettingAndLogsItsLine) {
  ASSERT_NO_FATAL_FAILURE(load());
  selectTab(1);
  Settle();
  const std::vector<controlCase> cases = {
      {"format", "combo", "MKV (H.265)", [](auto& c) { return c.SelectedFormat.Label; },
       "format set to MKV (H.265)", "video codec set to H.265"},
      {"dvdAspect", "combo", "16:9", [](auto& c) { return c.OutputAspect; },
       "DVD aspect set to 16:9"},
      {"outputName", "entry", "holiday", [](auto& c) { return c.OutputBase; }, ""},
      {"quality", "combo", "High (CRF 18)", [](auto& c) { return c.Quality; },
       "quality preset High (CRF 18)"},
      {"videoCodec", "combo", "VP9", [](auto& c) { return c.VideoCodec; },
       "video codec set to VP9"},
      {"encoderPreset", "combo", "slower", [](auto& c) { return c.EncoderPreset; },
       "encoder preset set to slower"},
      {"bitrateMode", "combo", "VBR", [](auto& c) { return c.BitrateMode; },
       "bitrate mode set to VBR"},
      {"crf", "entry", "20", [](auto& c) { return c.CRF; }, ""},
      {"videoBitrate", "entry", "8000k", [](auto& c) { return c.VideoBitrate; }, ""},
      {"targetResolution", "combo", "PAL (720×576)", [](auto& c) { return c.TargetResolution; },
       "target resolution set to PAL (720×576)"},
      {"frameRate", "combo", "60", [](auto& c) { return c.FrameRate; }, "frame rate set to 60"},
      {"pixelFormat", "combo", "yuv444p", [](auto& c) { return c.PixelFormat; },
       "pixel format set to yuv444p"},
      {"hardwareAccel", "combo", "vaapi", [](auto& c) { return c.HardwareAccel; },
       "hardware accel set to vaapi"},
      {"twoPass", "check", "true", [](auto& c) { return c.TwoPass ? "true" : "false"; }, ""},
      {"targetAspect", "combo", "21:9", [](auto& c) { return c.OutputAspect; },
       "target aspect set to 21:9"},
      {"aspectHandling", "radio", "Blur Fill", [](auto& c) { return c.AspectHandling; },
       "aspect handling set to Blur Fill"},
      {"audioCodec", "combo", "FLAC", [](auto& c) { return c.AudioCodec; },
       "audio codec set to FLAC"},
      {"audioBitrate", "combo", "320k", [](auto& c) { return c.AudioBitrate; },
       "audio bitrate set to 320k"},
      {"audioChannels", "combo", "Mono", [](auto& c) { return c.AudioChannels; },
       "audio channels set to Mono"},
      {"inverseTelecine", "check", "true",
       [](auto& c) { return c.InverseTelecine ? "true" : "false"; }, ""},
  };
  for (const controlCase& row : cases) {
    SCOPED_TRACE(row.control);
    log.Mark();
    const std::string kind = row.kind;
    if (kind == "combo") {
      choose(row.control, row.value);
    } else if (kind == "entry") {
      find<QLineEdit>(row.control)->setText(QString::fromStdString(row.value));
    } else if (kind == "check") {
      find<QCheckBox>(row.control)->setChecked(row.value == "true");
    } else {
      for (QRadioButton* b : find(row.control)->findChildren<QRadioButton*>()) {
        if (b->text().toStdString() == row.value) {
          b->click();
        }
      }
    }
    Settle();
    EXPECT_EQ(row.field(settings()), row.value);
    std::vector<std::string> expected;
    for (const std::string& line : {row.logLine, row.alsoLogged}) {
      if (!line.empty()) {
        expected.push_back(line);
      }
    }
    EXPECT_EQ(uiLines(), expected);
  }
  EXPECT_TRUE(settings().InverseTelecineChosen);
  EXPECT_EQ(find<ui::ElidedLabel>("outputHint")->fullText(),
            QStringLiteral("Output file: holiday.mkv"));
}

// Turning the wheel to scroll the form over a drop-down the user has not clicked changes
// nothing.
TEST_F(SettingsFormTest, TheWheelOverAnUnfocusedDropDownLeavesItsSetting) {
  ASSERT_NO_FATAL_FAILURE(load());
  selectTab(1);
  Settle();
  QComboBox* codec = combo("videoCodec");
  // The guarantee holds only for a drop-down without focus, so a focused one would make the test
  // meaningless.
  ASSERT_FALSE(codec->hasFocus());
  const QPointF at(codec->width() / 2.0, codec->height() / 2.0);
  // An angle delta of -120 is one notch down, which normally moves a combo box to its next entry.
  // sendEvent delivers it at once, so the checks need no wait.
  QWheelEvent wheel(at, codec->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(codec, &wheel);
  EXPECT_EQ(settings().VideoCodec, "H.264");
  EXPECT_EQ(shown("videoCodec"), "H.264");
}

// Runs without a video. Index -1 is what makes Qt draw the placeholder, and the stored "theora"
// and "25" must survive: a build that wrote its empty choice back would lose them.
TEST_F(SettingsFormTest, DropDownsShowSelectOneForAValueNotAmongTheirOptions) {
  settings().VideoCodec = "theora";
  settings().FrameRate = "25";
  rebuild();
  for (const char* name : {"videoCodec", "frameRate"}) {
    EXPECT_EQ(combo(name)->currentIndex(), -1) << name;
    EXPECT_EQ(combo(name)->placeholderText(), QStringLiteral("(Select one)"));
  }
  EXPECT_EQ(settings().VideoCodec, "theora");
  EXPECT_EQ(settings().FrameRate, "25");
}

// Building shows the settings and writes none of them, whatever the mode; only the Simple
// mode locks the target aspect to "Source".
TEST_F(SettingsFormTest, BuildingTheScreenChangesNoSetting) {
  ASSERT_NO_FATAL_FAILURE(load());
  struct buildCase {
    std::string mode;
    std::string aspect;
    std::string dvdShown;
    int tab;
  };
  // 21:9 and 9:16 are not DVD aspects, so the DVD drop-down falls back to showing 16:9 while
  // OutputAspect keeps its value. The empty mode name opens tab 0 like Simple, yet its 9:16 is not
  // locked.
  for (const buildCase& row : std::vector<buildCase>{{"Advanced", "4:3", "4:3", 1},
                                                     {"Advanced", "21:9", "16:9", 1},
                                                     {"", "9:16", "16:9", 0},
                                                     {"Advanced", "16:9", "16:9", 1}}) {
    SCOPED_TRACE(row.mode + " " + row.aspect);
    settings().Mode = modeNamed(row.mode);
    settings().OutputAspect = row.aspect;
    // Differs from the codec named by the MP4 (H.264) format, so a build that applied the format's
    // codec again would fail the comparison with the copy below.
    settings().VideoCodec = "AV1";
    const convertConfig before = settings();
    log.Mark();
    rebuild();
    EXPECT_EQ(settings(), before);
    EXPECT_EQ(shown("targetAspect"), row.aspect);
    EXPECT_EQ(shown("dvdAspect"), row.dvdShown);
    EXPECT_EQ(find<QTabWidget>("convertTabs")->currentIndex(), row.tab);
    // The build logs what each drop-down it sets stores; the DVD aspect, only shown for a
    // format that is no DVD, logs nothing.
    const std::vector<std::string> lines = uiLines();
    // Only membership is checked, because the other drop-downs log lines of their own during a
    // build.
    for (const std::string& line :
         {std::string("format set to MP4 (H.264)"), "target aspect set to " + row.aspect,
          std::string("video codec set to AV1")}) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.starts_with("DVD aspect set to")) << line;
    }
  }

  // The Simple build may change one field: the expected config is the old one with 4:3 replaced by
  // "Source".
  settings().Mode = convertMode::Simple;
  settings().OutputAspect = "4:3";
  convertConfig expected = settings();
  expected.OutputAspect = "Source";
  rebuild();
  EXPECT_EQ(settings(), expected);
  EXPECT_EQ(shown("targetAspect"), "Source");
}

TEST_F(SettingsFormTest, AfterResetToDefaultsTheNextBuildKeepsTheTargetAspect) {
  ASSERT_NO_FATAL_FAILURE(load());
  click("batchSettingsButton");
  EXPECT_EQ(find<QPushButton>("batchSettingsButton")->text(),
            QStringLiteral("Hide Batch Settings"));
  // isVisibleTo asks whether the widget would show if the body did, so the answer does not depend
  // on the window being on screen.
  EXPECT_TRUE(find("batchSettings")->isVisibleTo(shell.Body()));
  log.Mark();
  click("resetToDefaultsButton");
  EXPECT_EQ(settings(), resetConvertConfig());
  // The reset logs exactly these three lines; it reports no line for the target aspect or the
  // codec.
  EXPECT_EQ(uiLines(),
            (std::vector<std::string>{"settings reset to defaults", "format set to MP4 (H.264)",
                                      "quality preset Standard (CRF 23)"}));
  EXPECT_EQ(find<QLineEdit>("outputName")->text(), QStringLiteral("converted"));

  // The new build opens on tab 0 and must still equal the reset config, so it may not lock the
  // target aspect here. The opened batch settings are not carried over: the panel is hidden again.
  rebuild();
  EXPECT_EQ(settings(), resetConvertConfig());
  EXPECT_EQ(find<QTabWidget>("convertTabs")->currentIndex(), 0);
  EXPECT_FALSE(find("batchSettings")->isVisibleTo(shell.Body()));
  EXPECT_EQ(find<QPushButton>("batchSettingsButton")->text(),
            QStringLiteral("Show Batch Settings"));
}

TEST_F(SettingsFormTest, TheTabsSetTheModeAndSimpleLocksTheAspect) {
  ASSERT_NO_FATAL_FAILURE(load());
  log.Mark();
  selectTab(1);
  EXPECT_EQ(settings().Mode, convertMode::Advanced);
  choose("targetAspect", "16:9");
  EXPECT_TRUE(find("aspectBox")->isVisibleTo(shell.Body()));
  selectTab(0);
  EXPECT_EQ(settings().Mode, convertMode::Simple);
  EXPECT_EQ(settings().OutputAspect, "Source");
  EXPECT_EQ(shown("targetAspect"), "Source");
  EXPECT_FALSE(find("aspectBox")->isVisibleTo(shell.Body()));
  // Order matters: the lock stores and logs "Source" before the mode line that reports it.
  EXPECT_EQ(uiLines(),
            (std::vector<std::string>{"convert mode selected: Advanced",
                                      "target aspect set to 16:9", "target aspect set to Source",
                                      "convert mode selected: Simple (aspect locked to Source)"}));
  // The shared controls sit in the selected tab.
  auto* tabs = find<QTabWidget>("convertTabs");
  // Starts with tab 1 because tab 0 is selected at this point, so both steps are real switches.
  // The format and quality drop-downs must be found inside whichever page is current.
  for (int tab : {1, 0}) {
    tabs->setCurrentIndex(tab);
    EXPECT_TRUE(tabs->widget(tab)->isAncestorOf(combo("format")));
    EXPECT_TRUE(tabs->widget(tab)->isAncestorOf(combo("quality")));
  }
}

TEST_F(SettingsFormTest, DVDFormatsShowTheirBoxAndStoreTheirPresets) {
  ASSERT_NO_FATAL_FAILURE(load());
  selectTab(1);
  // 24 is neither preset's frame rate, so the stores below are visible; 4:3 is an aspect a DVD can
  // have, so picking the format must leave it alone.
  choose("frameRate", "24");
  choose("targetAspect", "4:3");
  EXPECT_FALSE(find("dvdBox")->isVisibleTo(shell.Body()));

  choose("format", "DVD-NTSC (MPEG-2)");
  EXPECT_TRUE(find("dvdBox")->isVisibleTo(shell.Body()));
  EXPECT_EQ(find<QLabel>("dvdInfo")->text().toStdString(), dvdPresets().NTSC.InfoText());
  EXPECT_EQ(shown("targetResolution"), "NTSC (720×480)");
  EXPECT_EQ(shown("frameRate"), "30");
  EXPECT_EQ(settings().TargetResolution, "NTSC (720×480)");
  EXPECT_EQ(settings().FrameRate, "30");
  EXPECT_EQ(settings().OutputAspect, "4:3");

  // PAL stores 25, but the drop-down has no such option and goes on showing the 30 that NTSC left.
  // Display and setting differ here on purpose, so both are checked.
  choose("format", "DVD-PAL (MPEG-2)");
  EXPECT_EQ(find<QLabel>("dvdInfo")->text().toStdString(), dvdPresets().PAL.InfoText());
  EXPECT_EQ(shown("targetResolution"), "PAL (720×576)");
  EXPECT_EQ(shown("frameRate"), "30");  // "25" is none of its options
  EXPECT_EQ(settings().TargetResolution, "PAL (720×576)");
  EXPECT_EQ(settings().FrameRate, "25");

  // A stored DVD format shows its box at once, and the frame rate shows no choice.
  const convertConfig before = settings();
  rebuild();
  EXPECT_EQ(settings(), before);
  EXPECT_TRUE(find("dvdBox")->isVisibleTo(shell.Body()));
  EXPECT_EQ(find<QLabel>("dvdInfo")->text().toStdString(), dvdPresets().PAL.InfoText());
  // The rebuilt drop-down starts from the stored 25, finds no match and has no selection, unlike
  // the form before the rebuild, which still showed 30.
  EXPECT_EQ(combo("frameRate")->currentIndex(), -1);
  EXPECT_EQ(shown("dvdAspect"), "4:3");

  // Leaving the DVD formats hides the box but restores nothing: the PAL resolution and 25 stay
  // stored, not the earlier 24.
  choose("format", "MKV (H.265)");
  EXPECT_FALSE(find("dvdBox")->isVisibleTo(shell.Body()));
  EXPECT_EQ(settings().TargetResolution, "PAL (720×576)");
  EXPECT_EQ(settings().FrameRate, "25");
}

// A format the user picks brings the codec its label names; a DVD format keeps the codec
// (its rules encode MPEG-2 whatever it says) and follows the source's aspect to the DVD
// aspect nearest it, which its box shows.
TEST_F(SettingsFormTest, PickingAFormatSetsItsVideoCodec) {
  ASSERT_NO_FATAL_FAILURE(load());
  selectTab(1);
  const struct {
    const char* format;
    const char* codec;
    std::vector<std::string> lines;
  } cases[] = {
      {"MKV (H.265)", "H.265", {"format set to MKV (H.265)", "video codec set to H.265"}},
      {"MOV (ProRes)", "ProRes", {"format set to MOV (ProRes)", "video codec set to ProRes"}},
      {"DVD-NTSC (MPEG-2)",
       "VP9",
       {"format set to DVD-NTSC (MPEG-2)", "target resolution set to NTSC (720×480)",
        "frame rate set to 30"}},
      {"DVD-PAL (MPEG-2)",
       "VP9",
       {"format set to DVD-PAL (MPEG-2)", "target resolution set to PAL (720×576)"}},
      {"MP4 (H.264)", "H.264", {"format set to MP4 (H.264)", "video codec set to H.264"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.format);
    choose("videoCodec", "VP9");
    choose("targetAspect", "Source");
    log.Mark();
    choose("format", row.format);
    EXPECT_EQ(settings().SelectedFormat.Label, row.format);
    EXPECT_EQ(settings().VideoCodec, row.codec);
    EXPECT_EQ(shown("videoCodec"), row.codec);
    EXPECT_EQ(uiLines(), row.lines);
    // The aspect shown is the aspect stored; the DVD box shows the DVD aspect of the 4:3 clip.
    EXPECT_EQ(shown("targetAspect"), settings().OutputAspect);
    EXPECT_EQ(settings().OutputAspect, "Source");
    EXPECT_EQ(shown("dvdAspect"), "4:3");
  }
  // The user may change the codec afterwards.
  choose("format", "MOV (ProRes)");
  log.Mark();
  choose("videoCodec", "H.265");
  EXPECT_EQ(settings().VideoCodec, "H.265");
  EXPECT_EQ(uiLines(), std::vector<std::string>{"video codec set to H.265"});

  // A build shows the stored format and codec and changes neither.
  settings().VideoCodec = "H.264";
  log.Mark();
  rebuild();
  EXPECT_EQ(settings().SelectedFormat.Label, "MOV (ProRes)");
  EXPECT_EQ(settings().VideoCodec, "H.264");
  EXPECT_EQ(shown("videoCodec"), "H.264");
  const std::vector<std::string> lines = uiLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "video codec set to ProRes"), 0);
}

// With a DVD format stored the build stores the DVD aspect its box shows when the stored
// aspect is none a DVD can have, in either mode; "Source" stays, and the box shows the DVD
// aspect nearest the 4:3 clip's. The build logs only what it stores.
TEST_F(SettingsFormTest, ABuildWithADVDFormatStoresTheDVDAspectItShows) {
  ASSERT_NO_FATAL_FAILURE(load());
  const struct {
    const char* mode;
    const char* aspect;
    const char* format;
    const char* stored;  // OutputAspect after the build
    const char* dvdShown;
    bool dvdLogged;
  } cases[] = {
      {"Simple", "Source", "DVD-NTSC (MPEG-2)", "Source", "4:3", false},
      {"Advanced", "Source", "DVD-PAL (MPEG-2)", "Source", "4:3", false},
      {"Advanced", "1:1", "DVD-PAL (MPEG-2)", "16:9", "16:9", true},
      {"Advanced", "", "DVD-PAL (MPEG-2)", "16:9", "16:9", true},
      {"Advanced", "4:3", "DVD-NTSC (MPEG-2)", "4:3", "4:3", false},
      {"Simple", "4:3", "DVD-PAL (MPEG-2)", "4:3", "4:3", false},
      {"Simple", "4:3", "MP4 (H.264)", "Source", "4:3", false},
      {"Advanced", "", "MKV (H.265)", "", "16:9", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.mode) + " " + row.aspect + " " + row.format);
    settings().Mode = modeNamed(row.mode);
    settings().OutputAspect = row.aspect;
    settings().SelectedFormat = *findFormatOption(row.format);
    log.Mark();
    rebuild();
    EXPECT_EQ(settings().OutputAspect, row.stored);
    EXPECT_EQ(shown("dvdAspect"), row.dvdShown);
    EXPECT_EQ(shown("targetAspect"), *row.stored == '\0' ? "Source" : row.stored);
    EXPECT_EQ(find("dvdBox")->isVisibleTo(shell.Body()), isDVDFormat(settings().SelectedFormat));
    const std::vector<std::string> lines = uiLines();
    const auto count = [&lines](const std::string& line) {
      return std::count(lines.begin(), lines.end(), line);
    };
    EXPECT_EQ(count(std::string("DVD aspect set to ") + row.dvdShown), row.dvdLogged ? 1 : 0);
    for (const std::string& line : lines) {
      EXPECT_TRUE(!line.starts_with("DVD aspect set to") || row.dvdLogged) << line;
    }
    // "Source" is logged only where it is stored.
    EXPECT_EQ(count("target aspect set to Source"), std::string(row.stored) == "Source" ? 1 : 0);
  }

  // Going to the Simple tab keeps a DVD's aspect as well.
  settings().Mode = convertMode::Advanced;
  settings().OutputAspect = "4:3";
  settings().SelectedFormat = *findFormatOption("DVD-NTSC (MPEG-2)");
  rebuild();
  log.Mark();
  selectTab(0);
  EXPECT_EQ(settings().Mode, convertMode::Simple);
  EXPECT_EQ(settings().OutputAspect, "4:3");
  EXPECT_EQ(shown("dvdAspect"), "4:3");
  EXPECT_EQ(uiLines(),
            std::vector<std::string>{"convert mode selected: Simple (DVD aspect kept at 4:3)"});
}

// In the Simple tab, whose note says the aspect will match the source, a DVD format follows
// the 4:3 clip to the DVD aspect 4:3: nothing stored or logged but the format's own lines, no
// crop in the command, and a rebuild changes nothing. A DVD aspect the user picks, the one
// shown included, is stored, logged and kept by every rebuild.
TEST_F(SettingsFormTest, ADVDInTheSimpleTabKeepsTheSourcesAspectUntilTheUserPicksOne) {
  ASSERT_NO_FATAL_FAILURE(load());
  selectTab(0);
  ASSERT_EQ(settings().OutputAspect, "Source");
  const QList<QLabel*> simpleLabels =
      find<QTabWidget>("convertTabs")->widget(0)->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(simpleLabels.begin(), simpleLabels.end(), [](const QLabel* l) {
    return l->text() == QStringLiteral("Aspect ratio will match source video");
  }));
  const auto command = [&] {
    return commandLineText(directConvertCommand(settings(), *shell.state->source()));
  };
  log.Mark();
  choose("format", "DVD-NTSC (MPEG-2)");
  EXPECT_EQ(settings().OutputAspect, "Source");
  EXPECT_EQ(shown("dvdAspect"), "4:3");
  EXPECT_EQ(uiLines(), (std::vector<std::string>{"format set to DVD-NTSC (MPEG-2)",
                                                 "target resolution set to NTSC (720×480)",
                                                 "frame rate set to 30"}));
  const std::string following = command();
  EXPECT_EQ(following.find("crop="), std::string::npos) << following;
  EXPECT_NE(following.find("scale=720:480,setdar=4/3,"), std::string::npos) << following;

  for (int build = 0; build < 2; ++build) {
    log.Mark();
    rebuild();
    EXPECT_EQ(settings().OutputAspect, "Source");
    EXPECT_EQ(shown("dvdAspect"), "4:3");
    EXPECT_EQ(command(), following);
    for (const std::string& line : uiLines()) {
      EXPECT_FALSE(line.starts_with("DVD aspect set to")) << line;
    }
  }

  // The user picks 16:9: the picture is brought to it, and the choice outlives rebuilds.
  log.Mark();
  choose("dvdAspect", "16:9");
  EXPECT_EQ(settings().OutputAspect, "16:9");
  EXPECT_EQ(uiLines(), std::vector<std::string>{"DVD aspect set to 16:9"});
  rebuild();
  EXPECT_EQ(settings().Mode, convertMode::Simple);
  EXPECT_EQ(settings().OutputAspect, "16:9");
  EXPECT_EQ(shown("dvdAspect"), "16:9");
  EXPECT_NE(command().find("setdar=16/9"), std::string::npos) << command();

  // Back to following the source (the Advanced tab's target aspect), then the user picks the
  // 4:3 already shown from the list: that is a choice too.
  selectTab(1);
  choose("targetAspect", "Source");
  EXPECT_EQ(shown("dvdAspect"), "4:3");
  selectTab(0);
  QComboBox* dvd = combo("dvdAspect");
  dvd->showPopup();
  ASSERT_TRUE(RunUntil([&] { return dvd->view()->isVisible(); }));
  log.Mark();
  QTest::keyClick(dvd->view(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(settings().OutputAspect, "4:3");
  EXPECT_EQ(uiLines(), std::vector<std::string>{"DVD aspect set to 4:3"});
  rebuild();
  EXPECT_EQ(settings().OutputAspect, "4:3");
}

TEST_F(SettingsFormTest, ResetGoesBackToTheSimpleChoicesOnly) {
  ASSERT_NO_FATAL_FAILURE(load());
  selectTab(1);
  choose("format", "MOV (ProRes)");
  choose("quality", "Lossless");
  // Must come after the format, which would otherwise overwrite it with ProRes.
  choose("videoCodec", "H.265");
  choose("targetAspect", "1:1");
  for (QRadioButton* b : find("aspectHandling")->findChildren<QRadioButton*>()) {
    if (b->text() == QStringLiteral("Crop")) {
      b->click();
    }
  }
  log.Mark();
  // Unlike resetToDefaultsButton, which replaces the whole config, this button restores the mode,
  // format, quality, target aspect and aspect handling.
  click("resetButton");
  EXPECT_EQ(find<QTabWidget>("convertTabs")->currentIndex(), 0);
  EXPECT_EQ(settings().Mode, convertMode::Simple);
  EXPECT_EQ(settings().SelectedFormat.Label, "MP4 (H.264)");
  EXPECT_EQ(settings().Quality, "Standard (CRF 23)");
  EXPECT_EQ(settings().AspectHandling, "Auto");
  EXPECT_EQ(settings().OutputAspect, "Source");
  // The codec survives even though the format returns to MP4 (H.264); the same pick by a user
  // would have set H.264.
  EXPECT_EQ(settings().VideoCodec, "H.265");
  const std::vector<std::string> lines = uiLines();
  ASSERT_FALSE(lines.empty());
  // Going back to the Simple tab comes first, with the aspect lock before its mode line, and the
  // summary line closes the reset. The lines in between are not checked.
  EXPECT_EQ(lines.front(), "target aspect set to Source");
  EXPECT_EQ(lines[1], "convert mode selected: Simple (aspect locked to Source)");
  EXPECT_EQ(lines.back(), "convert settings reset to defaults");
  EXPECT_FALSE(find("aspectBox")->isVisibleTo(shell.Body()));
}

TEST_F(SettingsFormTest, TheAspectBoxShowsOnlyWhenTheTargetDiffersFromTheSource) {
  // Without a source there is no aspect to compare with, so the box stays hidden even for 16:9.
  rebuild();  // no source
  selectTab(1);
  choose("targetAspect", "16:9");
  EXPECT_FALSE(find("aspectBox")->isVisibleTo(shell.Body()));

  ASSERT_NO_FATAL_FAILURE(load());
  selectTab(1);
  // Against the clip's 1.342, 16:9 (1.778) and 1:1 show the box, while 4:3 (1.333) is close enough
  // to count as equal. The order makes the box hide and then appear again on the same form.
  for (const auto& [target, visible] : std::vector<std::pair<std::string, bool>>{
           {"16:9", true}, {"Source", false}, {"4:3", false}, {"1:1", true}}) {
    choose("targetAspect", target);
    EXPECT_EQ(find("aspectBox")->isVisibleTo(shell.Body()), visible) << target;
  }
}

}  // namespace
}  // namespace reelcraft
