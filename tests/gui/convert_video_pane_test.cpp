// The convert screen's video pane as a user meets it: the still frame and its controls, the
// volume rules, the cover buttons with their dialogs, the open buttons that load real files,
// full screen inside the real window, and the player surface it records.

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "gui/convert/video_pane.h"
#include "gui/convert/video_pane_actions.h"
#include "gui/ui/still_picture.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// Builds the convert screen's video pane in a real shell window, works its widgets by object name,
// and checks their texts, the shell's state and playback fields, and the files written. Most tests
// go through show(), which makes a new pane part of the window's content in place of the previous
// one. Sources come either from stillSource(), with two plain coloured pictures as frames, or from
// a generated and probed media file where real decoding matters. Dialogs and loading finish
// through the event loop, so results are read after Settle() or RunUntil().
const QSize kConvertScreenPane(460, 260);

// The single colour lets a test recognise the picture from one pixel. A failed save is recorded,
// but the path is returned all the same.
fs::path writePng(const fs::path& path, QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
  return path;
}

// A missing widget is recorded as a non-fatal failure and null is returned, so a caller that
// dereferences the result needs its own check to stop in time.
template <typename T = QWidget>
T* child(QWidget* root, const char* name) {
  T* found = root->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// A missing button is recorded by child() and the click is skipped. Settling afterwards lets
// callers check the outcome straight away.
void click(QWidget* root, const char* name) {
  if (auto* button = child<QPushButton>(root, name)) {
    button->click();
  }
  Settle();
}

// Labels are tried before buttons. If neither has the name, the failure is recorded and the empty
// string lets the caller's comparison go on.
std::string text(QWidget* root, const char* name) {
  const QString objectName = QString::fromLatin1(name);
  if (auto* label = root->findChild<QLabel*>(objectName)) {
    return label->text().toStdString();
  }
  if (auto* button = root->findChild<QPushButton*>(objectName)) {
    return button->text().toStdString();
  }
  ADD_FAILURE() << "no label or button " << name;
  return {};
}

// The one open file dialog of that name, or null.
QFileDialog* fileDialog(const char* name) {
  const std::vector<QFileDialog*> open = testing::OpenDialogs<QFileDialog>(name);
  // Two open dialogs of the same name also give null, so a caller's null check catches a dialog
  // that was opened twice.
  return open.size() == 1 ? open.front() : nullptr;
}

// Chooses files in the dialog as a user does: their names typed into its name field, then OK.
void choose(QFileDialog* dialog, const std::vector<fs::path>& files) {
  // A fatal assertion returns from this helper alone; the calling test goes on and has to notice
  // through its own checks that nothing was chosen.
  ASSERT_NE(dialog, nullptr);
  // The list must not be empty, and its files must share one directory: the first file sets the
  // folder and the others are typed by bare name.
  dialog->setDirectory(QString::fromStdString(files.front().parent_path().string()));
  QString names;
  for (const fs::path& file : files) {
    // Several names are quoted and separated by spaces, as in "b.mkv" "a.mp4", which is how Qt's
    // dialog tells them apart; a single name is typed as it is. The trailing space is trimmed
    // later.
    names += (files.size() > 1 ? QStringLiteral("\"%1\" ") : QStringLiteral("%1"))
                 .arg(QString::fromStdString(file.filename().string()));
  }
  // This is the name field inside Qt's own dialog widget, so the helper depends on the dialog not
  // being the platform's native one.
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(field, nullptr);
  field->setText(names.trimmed());
  QTest::keyClick(field, Qt::Key_Return);
  Settle();
}

class VideoPaneTest : public ::testing::Test {
 protected:
  // A source with a still frame made here (no ffmpeg needed to show it).
  std::shared_ptr<videoSource> stillSource(double duration = 12) {
    auto src = std::make_shared<videoSource>();
    // No video is written at this path; only the frame pictures below exist on disk, so a source
    // from here suits tests that do not decode the clip.
    src->Path = (dir / "clip.mp4").string();
    src->DisplayName = "clip.mp4";
    src->Width = 320;
    src->Height = 240;
    src->Duration = duration;
    // The pictures are rewritten under the same names on each call, so two sources made in one
    // test share their frame paths. The first one, dark cyan, is what the pane is expected to
    // show.
    src->PreviewFrames = {writePng(dir / "frame-1.png", {320, 240}, Qt::darkCyan).string(),
                          writePng(dir / "frame-2.png", {320, 240}, Qt::darkRed).string()};
    return src;
  }

  // A real fixture file, probed.
  std::shared_ptr<videoSource> probed(const std::string& name) {
    testing::MediaFixture recipe;
    recipe.duration = 2;
    const fs::path file = MakeMediaFixture(dir.path(), name, recipe);
    Expected<videoSource> result = probeVideo(file.string());
    EXPECT_TRUE(result.ok());
    // After a failed probe the caller gets an empty source, not null, so the recorded failure is
    // not followed by a null dereference.
    return std::make_shared<videoSource>(result.ok() ? std::move(result).value() : videoSource{});
  }

  // The pane as the convert screen places it, shown in the real window.
  QWidget* show(std::shared_ptr<videoSource> src, coverChangedFunc onCover = {}) {
    QWidget* pane =
        buildVideoPane(*shell.screen, kConvertScreenPane, std::move(src), std::move(onCover));
    auto* screen = new QWidget;
    auto* row = new QHBoxLayout(screen);
    // The layout makes the label and the pane children of the screen, so they are destroyed with
    // it. Equal stretch gives both the same share of the row.
    row->addWidget(new QLabel(QStringLiteral("settings")), 1);
    row->addWidget(pane, 1);
    shell.state->setContent(screen);
    Settle();
    return pane;
  }

  Shell shell;
  TempDir dir;
};

TEST_F(VideoPaneTest, ShowsTheStillFrameWithItsControls) {
  const auto src = stillSource(90);
  QWidget* pane = show(src);
  EXPECT_EQ(shell.state->currentFrame(), src->PreviewFrames.front());
  auto* picture = child<StillPicture>(pane, "videoPicture");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->image().pixelColor(0, 0), QColor(Qt::darkCyan));
  // Scaled to fit with its aspect kept: 4:3 inside a wider stage.
  const QRect shown = picture->imageRect();
  // Touching the label's full width or height shows that the picture is as large as it can be;
  // lying inside the label shows that it is not cropped.
  EXPECT_TRUE(shown.height() == picture->height() || shown.width() == picture->width());
  EXPECT_TRUE(picture->rect().contains(shown));
  // For 4:3 the width times 3 over the height is 4, as in 320 × 3 / 240; the tolerance takes up
  // the rounding to whole pixels.
  EXPECT_NEAR(shown.width() * 3.0 / shown.height(), 4.0, 0.05);

  for (const char* name : {"playPauseButton", "fullScreenButton", "coverCaptureButton",
                           "coverImportButton", "volumeButton"}) {
    auto* button = child<QPushButton>(pane, name);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isFlat()) << name;
  }
  EXPECT_EQ(text(pane, "playPauseButton"), "▶/⏸");
  EXPECT_EQ(text(pane, "fullScreenButton"), "⛶");
  EXPECT_EQ(text(pane, "coverCaptureButton"), "⌾");
  EXPECT_EQ(text(pane, "coverImportButton"), "⬆");
  EXPECT_EQ(text(pane, "volumeButton"), "🔊");
  // The starting text has a single minute digit, unlike the total here and the current time after
  // the slider has moved, which have two.
  EXPECT_EQ(text(pane, "currentTimeLabel"), "0:00");
  EXPECT_EQ(text(pane, "totalTimeLabel"), "01:30");
  auto* volume = child<QSlider>(pane, "volumeSlider");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->minimum(), 0);
  EXPECT_EQ(volume->maximum(), 100);
  EXPECT_EQ(volume->value(), 100);
  // The control bar lies over the bottom of the stage.
  QWidget* bar = child(pane, "controlBar");
  QWidget* stage = child(pane, "videoStage");
  ASSERT_TRUE(bar != nullptr && stage != nullptr);
  // Both rectangles are mapped into the pane's coordinates, because geometry() is relative to a
  // widget's own parent and the two could not be compared that way.
  const QRect barInPane(bar->mapTo(pane, QPoint(0, 0)), bar->size());
  const QRect stageInPane(stage->mapTo(pane, QPoint(0, 0)), stage->size());
  EXPECT_TRUE(stageInPane.contains(barInPane));
  EXPECT_EQ(barInPane.bottom(), stageInPane.bottom());
}

TEST_F(VideoPaneTest, PositionSliderRunsOverTheDuration) {
  struct Case {
    double duration;
    int maximum;  // in half seconds
    std::string total;
  };
  // The slider counts half seconds with a maximum of at least 2: 90 s gives 180, 10.3 s gives 20.6
  // and so 21, while 0.4 s gives 0.8 and is raised to 2. The total label drops the fraction, so
  // 10.3 s reads 00:10, and a duration of 0 reads "--".
  for (const Case& c :
       {Case{0, 2, "--"}, Case{0.4, 2, "00:00"}, Case{90, 180, "01:30"}, Case{10.3, 21, "00:10"}}) {
    SCOPED_TRACE(c.duration);
    QWidget* pane = show(stillSource(c.duration));
    auto* position = child<QSlider>(pane, "positionSlider");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->minimum(), 0);
    EXPECT_EQ(position->maximum(), c.maximum);
    EXPECT_EQ(text(pane, "totalTimeLabel"), c.total);
  }
}

TEST_F(VideoPaneTest, MovingThePositionShowsItsTimeAtOnce) {
  QWidget* pane = show(stillSource(90));
  auto* position = child<QSlider>(pane, "positionSlider");
  ASSERT_NE(position, nullptr);
  position->setValue(2 * 75 + 1);  // 75.5 s
  // There is no Settle() before this, so the label has to follow inside setValue(). Slider value
  // 151 is 75.5 s, and the half second is dropped to give 01:15.
  EXPECT_EQ(text(pane, "currentTimeLabel"), "01:15");
  // The slider must keep the odd half-second step and not be snapped back to the whole second that
  // the label shows.
  EXPECT_EQ(position->value(), 151);
}

TEST_F(VideoPaneTest, PlayPauseTogglesThePausedState) {
  QWidget* pane = show(stillSource());
  // The toggles below are only meaningful from a known start, so the test stops here if playback
  // is not paused.
  ASSERT_TRUE(shell.playback->playerPaused());
  click(pane, "playPauseButton");
  EXPECT_FALSE(shell.playback->playerPaused());
  click(pane, "playPauseButton");
  EXPECT_TRUE(shell.playback->playerPaused());
}

// The volume controls on the state's fields: each step is the slider moved to a value or
// (-1) the volume button pressed, and what follows it.
TEST_F(VideoPaneTest, VolumeRules) {
  struct Step {
    int slider;  // -1: the button
    // From this field on, a step holds what is expected after it.
    double volume;
    // The volume remembered for unmuting, which can differ from the current one: it stays at 40
    // while a muted player is at 0.
    double last;
    bool muted;
    const char* symbol;
    int sliderAfter;
  };
  struct Case {
    const char* name;
    double startVolume;
    double startLast;
    bool startMuted;
    std::vector<Step> steps;
  };
  // Muting sets the volume to 0 and remembers the one before: 40, then 0 on the slider, keeps 40
  // as the last volume, and the button brings 40 back. With 0 remembered the button gives 50, and
  // the last volume stays 0 until the next mute stores that 50. In these cases the button leaves
  // the slider where it was, so the slider can stand at 0 while the volume is 40.
  const std::vector<Case> cases = {
      {"MuteAndUnmuteRestores",
       100,
       100,
       false,
       {{-1, 0, 100, true, "🔇", 100}, {-1, 100, 100, false, "🔊", 100}}},
      {"SliderToZeroMutesAndTheButtonRestoresTheLastVolume",
       100,
       100,
       false,
       {{40, 40, 40, false, "🔊", 40},
        {0, 0, 40, true, "🔇", 0},
        {-1, 40, 40, false, "🔊", 0},
        {70, 70, 70, false, "🔊", 70}}},
      {"FiftyWhenNothingAboveZeroIsRemembered",
       0,
       0,
       true,
       {{-1, 50, 0, false, "🔊", 0}, {-1, 0, 50, true, "🔇", 0}}},
      {"MutedAtBuildShowsMuted", 60, 60, true, {{-1, 60, 60, false, "🔊", 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Playback belongs to the shell and carries its fields from one case to the next, so all three
    // are set again, and before the pane is built, since its button shows them from the start.
    shell.playback->setVolumeFields(c.startVolume, c.startLast, c.startMuted);
    QWidget* pane = show(stillSource());
    auto* slider = child<QSlider>(pane, "volumeSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(text(pane, "volumeButton"), c.startMuted || c.startVolume <= 0 ? "🔇" : "🔊");
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.slider);
      if (step.slider < 0) {
        click(pane, "volumeButton");
      } else {
        slider->setValue(step.slider);
      }
      EXPECT_EQ(shell.playback->playerVolume(), step.volume);
      EXPECT_EQ(shell.playback->lastVolume(), step.last);
      EXPECT_EQ(shell.playback->playerMuted(), step.muted);
      EXPECT_EQ(text(pane, "volumeButton"), step.symbol);
      EXPECT_EQ(slider->value(), step.sliderAfter);
    }
  }
}

// Showing a source with preview frames never runs ffmpeg on the GUI thread; one without them
// gets them there, once.
TEST_F(VideoPaneTest, PreviewFramesCapturedOnlyWhenMissing) {
  const fs::path record = dir / "ffmpeg-runs.txt";
  // The fake tool gets a directory of its own, apart from the frames and the record, because this
  // directory goes onto the search path.
  TempDir fakes;
  testing::InstallFakeTool(fakes.path(), "ffmpeg",
                           "record " + record.string() + "\neprint no ffmpeg here\nexit 1\n");
  {
    // The failing ffmpeg is found first only within this block; the capture after it needs the
    // real one.
    const testing::ScopedPathPrepend failingFfmpeg(fakes.path());
    const auto src = stillSource();
    QWidget* pane = show(src);
    // This has to come before the source without frames is shown, because the record file stays
    // once ffmpeg has run.
    EXPECT_FALSE(fs::exists(record)) << "ffmpeg ran while the pane was built";
    EXPECT_EQ(shell.state->currentFrame(), src->PreviewFrames.front());
    EXPECT_FALSE(child<StillPicture>(pane, "videoPicture")->image().isNull());

    // Without frames the same ffmpeg is asked, fails, and the stage stays dark.
    auto bare = stillSource();
    bare->PreviewFrames.clear();
    // The first pane left its frame path in the state. Clearing it makes the empty value checked
    // below mean that the failed capture set no frame.
    shell.state->setCurrentFrame("");
    pane = show(bare);
    EXPECT_TRUE(fs::exists(record));
    EXPECT_TRUE(bare->PreviewFrames.empty());
    EXPECT_EQ(shell.state->currentFrame(), "");
    EXPECT_TRUE(child<StillPicture>(pane, "videoPicture")->image().isNull());
    EXPECT_NE(child(pane, "controlBar"), nullptr);
  }

  // With the real ffmpeg the missing frames are made and kept in the source.
  auto real = probed("real.mp4");
  // Cleared whatever the probe delivered, so that building the pane has to make the frames.
  real->PreviewFrames.clear();
  QWidget* pane = show(real);
  // Fatal, because the next lines call front(), which is undefined on an empty list.
  ASSERT_FALSE(real->PreviewFrames.empty());
  EXPECT_EQ(shell.state->currentFrame(), real->PreviewFrames.front());
  EXPECT_TRUE(fs::exists(real->PreviewFrames.front()));
  EXPECT_FALSE(child<StillPicture>(pane, "videoPicture")->image().isNull());
  // By the time the pane is built the capture must have left no child process behind.
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

// Rebuilt panes show the picture decoded by the first one; a frame that could not be read is
// tried again by the next build, and each video keeps its own picture.
TEST_F(VideoPaneTest, RebuildsShowTheFirstDecodedPicture) {
  const fs::path late = dir / "late-frame.png";
  auto src = stillSource();
  src->PreviewFrames = {late.string()};
  // The picture does not exist yet, so this build fails to read it. If that failure were
  // remembered, the build after writePng() would still show nothing.
  EXPECT_TRUE(child<StillPicture>(show(src), "videoPicture")->image().isNull());

  writePng(late, QSize(64, 36), Qt::darkRed);
  const QImage first = child<StillPicture>(show(src), "videoPicture")->image();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::darkRed));
  auto other = stillSource();
  other->PreviewFrames = {writePng(dir / "other-frame.png", QSize(64, 36), Qt::darkBlue).string()};
  EXPECT_EQ(child<StillPicture>(show(other), "videoPicture")->image().pixelColor(0, 0),
            QColor(Qt::darkBlue));
  // Copies of a QImage share their cacheKey(), while decoding the file again would give a new one,
  // so equal keys prove reuse where equal pixels would not. Showing the other video in between
  // makes sure the first picture survives it.
  EXPECT_EQ(child<StillPicture>(show(src), "videoPicture")->image().cacheKey(), first.cacheKey());
}

TEST_F(VideoPaneTest, CoverFromTheCurrentPicture) {
  std::vector<std::string> covers;
  const auto src = stillSource();
  QWidget* pane = show(src, [&covers](const std::string& path) { covers.push_back(path); });
  click(pane, "coverCaptureButton");
  ASSERT_EQ(covers.size(), 1u);
  EXPECT_TRUE(fs::path(covers[0]).filename().string().starts_with("reelcraft-cover-"));
  // Equal bytes mean the cover is a copy of the frame file itself, not a newly encoded picture.
  EXPECT_EQ(testing::ReadFile(covers[0]), testing::ReadFile(src->PreviewFrames.front()));
  EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());

  // No picture on show: the error in a dialog, and no cover.
  shell.state->setCurrentFrame("");
  click(pane, "coverCaptureButton");
  // The count stays at 1 because the callback is not called when there is no frame, not even with
  // an empty path.
  EXPECT_EQ(covers.size(), 1u);
  const auto errors = testing::OpenDialogs("errorDialog");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(testing::DialogText(errors.front()), QStringLiteral("no frame available"));
}

TEST_F(VideoPaneTest, CoverImportThroughItsDialog) {
  const fs::path picture = writePng(dir / "Front.png", {64, 48}, Qt::yellow);
  const fs::path notPicture = dir / "notes.png";
  // The name ends in .png so that the dialog's filter lets it through and the refusal has to come
  // from the contents.
  testing::WriteFile(notPicture, "just words\n");
  // A path that the import would not produce, so a later difference shows that the callback has
  // stored a new cover.
  shell.screen->convert().CoverArtPath = "/earlier/cover.png";
  // The pane reports a new cover through this callback, and storing it in the settings is done
  // here.
  const coverChangedFunc onCover = [this](const std::string& path) {
    shell.screen->convert().CoverArtPath = path;
  };
  QWidget* pane = show(stillSource(), onCover);

  // Cancelled: nothing happens.
  click(pane, "coverImportButton");
  QFileDialog* dialog = fileDialog("coverImportDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Images (*.png *.jpg *.jpeg)")});
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  dialog->reject();
  Settle();
  EXPECT_EQ(fileDialog("coverImportDialog"), nullptr);
  EXPECT_EQ(shell.screen->convert().CoverArtPath, "/earlier/cover.png");
  EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());

  // Not a picture: an error dialog, the cover as it was. The copy runs on a background task.
  click(pane, "coverImportButton");
  choose(fileDialog("coverImportDialog"), {notPicture});
  // The dialog appears after the background copy has failed, so the wait is needed before the
  // unchanged cover path means anything.
  ASSERT_TRUE(RunUntil([] { return !testing::OpenDialogs("errorDialog").empty(); }));
  EXPECT_EQ(shell.screen->convert().CoverArtPath, "/earlier/cover.png");
  const auto errors = testing::OpenDialogs("errorDialog");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(testing::DialogText(errors.front()).contains(QStringLiteral("not a PNG or JPEG")));
  // Closed so that the check at the end of the test sees only errors from the import that should
  // succeed.
  errors.front()->close();
  Settle();

  // A picture: a copy of it becomes the cover.
  click(pane, "coverImportButton");
  choose(fileDialog("coverImportDialog"), {picture});
  // The assertion stops the test if the path does not change, since the checks below would
  // otherwise judge the earlier cover.
  ASSERT_TRUE(
      RunUntil([&] { return shell.screen->convert().CoverArtPath != "/earlier/cover.png"; }));
  const std::string cover = shell.screen->convert().CoverArtPath;
  EXPECT_TRUE(fs::path(cover).filename().string().starts_with("reelcraft-cover-import-"));
  EXPECT_TRUE(cover.ends_with(".png"));
  EXPECT_EQ(testing::ReadFile(cover), testing::ReadFile(picture));
  EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
}

TEST_F(VideoPaneTest, WithoutASourceItInvitesToOpenOne) {
  // Taken as a copy, so it keeps the values from before the pane is built for the comparison at
  // the end.
  const playerSurface before = shell.playback->playerSurf();
  QWidget* pane = show(nullptr);
  EXPECT_EQ(text(pane, "emptyIcon"), "▶");
  auto* icon = child<QLabel>(pane, "emptyIcon");
  EXPECT_EQ(icon->palette().color(QPalette::WindowText), QColor(0x4C, 0xE8, 0x70));
  EXPECT_TRUE(icon->font().bold());
  // Either the font asks for a fixed pitch or the font that Qt resolved it to has one; the second
  // depends on what the machine has installed.
  EXPECT_TRUE(icon->font().fixedPitch() || QFontInfo(icon->font()).fixedPitch());
  EXPECT_EQ(text(pane, "emptyHint"), "Drop a video or open one to start playback");
  EXPECT_EQ(text(pane, "emptySubHint"), "MP4, MOV, MKV and more");
  EXPECT_EQ(text(pane, "openFileButton"), "Open File…");
  EXPECT_EQ(text(pane, "addMultipleButton"), "Add Multiple…");
  // Without a source the pane must leave the recorded player surface as it was.
  EXPECT_EQ(shell.playback->playerSurf().obj, before.obj);
  EXPECT_EQ(shell.playback->playerSurf().width, before.width);
}

TEST_F(VideoPaneTest, OpenFileLoadsTheChosenVideo) {
  testing::MediaFixture recipe;
  const fs::path file = MakeMediaFixture(dir.path(), "opened.mp4", recipe);
  // Created ahead of the click, so that the message logged while the dialog is requested can be
  // found in it.
  const testing::ShellLog log;
  QWidget* pane = show(nullptr);

  click(pane, "openFileButton");
  EXPECT_TRUE(log.Has("[UI] convert open file dialog requested"));
  QFileDialog* dialog = fileDialog("openFileDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->size(), QSize(600, 400));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  // No filter may hold an extension pattern, so a video with an unusual ending can still be
  // picked.
  EXPECT_FALSE(dialog->nameFilters().join(QString()).contains(QStringLiteral("*.")));
  choose(dialog, {file});
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  EXPECT_EQ(shell.state->source()->Path, file.string());
  EXPECT_EQ(shell.state->loadedVideos().paths(), std::vector<std::string>{file.string()});

  // A cancelled dialog loads nothing.
  shell.state->clearLoadedVideos();
  pane = show(nullptr);
  click(pane, "openFileButton");
  fileDialog("openFileDialog")->reject();
  Settle();
  // An empty list could also mean that a load is still under way; with no running task as well,
  // the cancelled dialog has started nothing.
  EXPECT_EQ(shell.state->runningTasks(), 0);
  EXPECT_TRUE(shell.state->loadedVideos().empty());
}

TEST_F(VideoPaneTest, AddMultipleLoadsEveryChosenVideo) {
  testing::MediaFixture recipe;
  const fs::path a = MakeMediaFixture(dir.path(), "a.mp4", recipe);
  const fs::path b = MakeMediaFixture(dir.path(), "b.mkv", recipe);
  const testing::ShellLog log;
  QWidget* pane = show(nullptr);

  click(pane, "addMultipleButton");
  EXPECT_TRUE(log.Has("[UI] convert add multiple files dialog requested"));
  QFileDialog* dialog = fileDialog("addMultipleDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog->size(), QSize(600, 400));
  // Chosen in reverse alphabetical order, so the expected list shows that the order of choice is
  // kept and not sorted.
  choose(dialog, {b, a});
  ASSERT_TRUE(RunUntil([&] { return shell.state->loadedVideos().size() == 2; }));
  EXPECT_EQ(shell.state->loadedVideos().paths(),
            (std::vector<std::string>{b.string(), a.string()}));
}

// More chosen files join the loaded list after the loaded ones, each path once; a video loaded
// already is kept as it is, not probed again.
TEST_F(VideoPaneTest, ChosenVideosJoinTheLoadedOnes) {
  testing::MediaFixture recipe;
  const fs::path a = MakeMediaFixture(dir.path(), "a.mp4", recipe);
  const fs::path b = MakeMediaFixture(dir.path(), "b.mkv", recipe);
  const fs::path c = MakeMediaFixture(dir.path(), "c.mov", recipe);
  shell.state->loadVideos({a.string(), b.string()});
  ASSERT_TRUE(RunUntil([&] { return shell.state->loadedVideos().size() == 2; }));
  // Holding this pointer keeps the first object alive, so a newly probed one could not turn up at
  // the same address and pass the comparison below.
  const std::shared_ptr<videoSource> loadedA = shell.state->loadedVideos().find(a.string());

  // The file c is named twice and a is already loaded, so a, b plus these three must come to a, b,
  // c.
  addToLoadedVideos(*shell.screen, {c.string(), a.string(), c.string()});
  // The size alone may be reached while a task is still running and could yet change the list, so
  // the wait also covers the tasks.
  ASSERT_TRUE(RunUntil(
      [&] { return shell.state->loadedVideos().size() == 3 && shell.state->runningTasks() == 0; }));
  EXPECT_EQ(shell.state->loadedVideos().paths(),
            (std::vector<std::string>{a.string(), b.string(), c.string()}));
  EXPECT_EQ(shell.state->loadedVideos().find(a.string()), loadedA);
}

// "⛶" takes the pane full screen and puts it back where it was, by the button or Escape; the
// screen it comes from may be a box or a splitter.
TEST_F(VideoPaneTest, FullScreenAndBack) {
  for (const bool inSplitter : {false, true}) {
    SCOPED_TRACE(inSplitter ? "splitter" : "box");
    // Built directly and not through show(), because the pane has to be placed in a splitter in
    // one round and in a box in the other.
    QWidget* pane = buildVideoPane(*shell.screen, kConvertScreenPane, stillSource(), {});
    auto* screen = new QWidget;
    auto* row = new QHBoxLayout(screen);
    QSplitter* splitter = nullptr;
    if (inSplitter) {
      splitter = new QSplitter;
      splitter->addWidget(new QLabel(QStringLiteral("settings")));
      splitter->addWidget(pane);
      row->addWidget(splitter);
    } else {
      row->addWidget(new QLabel(QStringLiteral("settings")), 1);
      row->addWidget(pane, 1);
    }
    shell.state->setContent(screen);
    Settle();
    QWidget* home = pane->parentWidget();
    // Read after Settle(), when the layout has placed the pane; the return from full screen must
    // restore exactly this rectangle.
    const QRect placed = pane->geometry();
    // Box layout and splitter both answer -1 for a widget they do not hold, so one check serves
    // both; 1 is the place after the settings label.
    const auto where = [&] { return splitter ? splitter->indexOf(pane) : row->indexOf(pane); };
    ASSERT_EQ(where(), 1);

    const auto expectFullScreen = [&] {
      EXPECT_TRUE(pane->isWindow());
      EXPECT_TRUE(pane->isFullScreen());
      EXPECT_TRUE(pane->isVisible());
      EXPECT_EQ(where(), -1);
      EXPECT_NE(home->findChild<QWidget*>(QStringLiteral("fullScreenStandIn")), nullptr);
    };
    const auto expectBack = [&] {
      EXPECT_FALSE(pane->isWindow());
      EXPECT_EQ(pane->parentWidget(), home);
      EXPECT_EQ(where(), 1);
      EXPECT_TRUE(pane->isVisible());
      EXPECT_EQ(pane->geometry(), placed);
      EXPECT_FALSE(pane->autoFillBackground());
      EXPECT_EQ(home->findChild<QWidget*>(QStringLiteral("fullScreenStandIn")), nullptr);
      EXPECT_NE(child(pane, "controlBar"), nullptr);
    };

    click(pane, "fullScreenButton");
    expectFullScreen();
    click(pane, "fullScreenButton");
    expectBack();

    // The second trip also shows that the button still works after a return.
    click(pane, "fullScreenButton");
    expectFullScreen();
    // Escape on a control of the pane reaches the pane.
    QTest::keyClick(child(pane, "volumeSlider"), Qt::Key_Escape);
    Settle();
    // The key went to the slider, not to the pane, so getting back proves that a focused control
    // does not swallow Escape.
    expectBack();
  }

  // A screen replaced while its pane is full screen takes the pane with it.
  QPointer<QWidget> pane = show(stillSource());
  click(pane, "fullScreenButton");
  ASSERT_TRUE(pane->isFullScreen());
  show(nullptr);
  // QPointer turns null when its widget is destroyed, so this can be asked without touching a
  // deleted pane. While full screen the pane is out of its layout, which is why its end with the
  // replaced screen needs a check.
  EXPECT_TRUE(pane.isNull());
}

TEST_F(VideoPaneTest, RecordsItsStageAsThePlayerSurface) {
  QWidget* pane = show(stillSource());
  const playerSurface& surface = shell.playback->playerSurf();
  EXPECT_EQ(surface.obj, child(pane, "videoStage"));
  // The stage is 12 smaller than the pane on both axes: 460 − 12 = 448 and 260 − 12 = 248.
  EXPECT_EQ(surface.width, 448);
  EXPECT_EQ(surface.height, 248);
  // The decoding size takes 28 off the width and 40 off the height: 460×260 gives 432×220, and
  // 700×500 gives 672×460.
  EXPECT_EQ(embeddedDecodingSize(kConvertScreenPane), QSize(432, 220));
  EXPECT_EQ(embeddedDecodingSize(QSize(700, 500)), QSize(672, 460));
}

// Pictures for a look: the pane with and without a source at the convert screen's size and at
// what a 1280x800 window gives it (test-output/screens/).
TEST_F(VideoPaneTest, Screenshots) {
  // Relative to the working directory, so the pictures land beside wherever the test is started.
  const fs::path shots = fs::current_path() / "test-output" / "screens";
  fs::create_directories(shots);
  // Installed before the panes are built, so that the pictures show them in the application's
  // theme.
  ui::MonoTheme::Install();
  auto real = probed("look.mp4");
  for (const QSize size : {kConvertScreenPane, QSize(690, 420)}) {
    for (const bool withSource : {true, false}) {
      // Built for the same nominal size in both rounds and resized afterwards, as a pane is when
      // its window grows.
      QWidget* pane =
          buildVideoPane(*shell.screen, kConvertScreenPane, withSource ? real : nullptr, {});
      shell.state->setContent(pane);
      Settle();
      shell.window->resize(size);
      pane->resize(size);
      Settle();
      // The name carries source and size, as in video-pane-source-460x260, so the four pictures do
      // not overwrite one another.
      const std::string name = std::string("video-pane-") + (withSource ? "source-" : "empty-") +
                               std::to_string(size.width()) + "x" + std::to_string(size.height());
      const QImage image = pane->grab().toImage();
      const fs::path file = shots / (name + ".png");
      // Only the saving is checked; judging the look is left to whoever opens the picture.
      EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
      std::cout << "screenshot: " << file.string() << "\n";
    }
  }
  QWidget* pane = show(real);
  click(pane, "fullScreenButton");
  ASSERT_TRUE(pane->isFullScreen());
  const fs::path file = shots / "video-pane-full-screen.png";
  EXPECT_TRUE(pane->grab().toImage().save(QString::fromStdString(file.string())));
  std::cout << "screenshot: " << file.string() << "\n";
}

}  // namespace
}  // namespace reelcraft
