// Loading videos into the convert screen on real fixture files, moving between them and
// clearing them.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qpa/qwindowsysteminterface.h>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::MadeOnce;
using testing::ShellLog;
using testing::ShortClip;
using testing::WriteFile;

// Tiny real videos, made once for the whole program (MadeOnce).
struct Media {
  // Tests pick these by index and derive the expected output name from the stem, so both the order
  // and the names are part of what they check.
  std::vector<std::string> videos;  // one.mp4, two.mkv, three.mov
  std::string withCover;            // cover.mp4, with an attached picture
  std::string broken;               // a text file named like a video
  std::string missing;

  // The body may use `dir` although it is declared last: members are all initialised before a
  // constructor's body runs.
  Media() {
    for (const char* name : {"one.mp4", "two.mkv", "three.mov"}) {
      videos.push_back(MakeMediaFixture(dir.path(), name, ShortClip()).string());
    }
    // The same clip as the others but for one attached picture, so a difference in behaviour comes
    // from the cover alone.
    MediaFixture cover = ShortClip();
    cover.coverPictures = 1;
    withCover = MakeMediaFixture(dir.path(), "cover.mp4", cover).string();
    broken = (dir / "broken.mp4").string();
    WriteFile(broken, "not a video");
    // Only the path is built and nothing is written there, so a load of it meets a file that does
    // not exist.
    missing = (dir / "missing.avi").string();
  }
  TempDir dir;
};

// Watches the "Loading Videos" dialogs: how many were shown, and their label at hiding.
class LoadingDialogWatch : public QObject {
 public:
  // A filter on the application object sees the events of every object in the GUI thread, so the
  // dialog need not exist yet. The watch has to be made before the load starts, or the Show event
  // is missed.
  LoadingDialogWatch() { qApp->installEventFilter(this); }
  ~LoadingDialogWatch() override { qApp->removeEventFilter(this); }
  int shown = 0;
  std::vector<std::string> labelsAtHide;
  std::string title;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The object name is checked before the cast below, which relies on that name being given to
    // widgets only.
    if (watched->objectName() != QStringLiteral("loadingDialog")) {
      return false;
    }
    auto* dialog = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show) {
      ++shown;
      title = dialog->windowTitle().toStdString();
    } else if (event->type() == QEvent::Hide) {
      // The text is taken while the dialog is being hidden, when its label still exists; after the
      // load the dialog may be deleted and its last progress text could not be read.
      if (auto* label = dialog->findChild<QLabel*>()) {
        labelsAtHide.push_back(label->text().toStdString());
      }
    }
    // False lets the event go on to the dialog, so watching does not change how it shows or hides.
    return false;
  }
};

// Fixture with a fresh window and log for each test. The loads start background work and return
// only after the GUI thread has run the steps posted for it, so a test can check state and widgets
// straight after them.
class VideoLoadingTest : public ::testing::Test {
 protected:
  // Loads on a background task as a drop does, and runs the GUI until the state has it.
  void load(const std::string& path) {
    // A test may load several times, and each load writes the same marker line. Searching only
    // from this position keeps the marker of an earlier load from ending the wait at once.
    const size_t before = log.Lines().size();
    // The task gets copies of the state pointer and the path, because it can still be running when
    // this function returns after a failed wait. The marker is posted only once loadVideo has
    // returned, and is logged when that posted step runs.
    shell.state->startTask([state = shell.state, path](const std::stop_token&) {
      state->loadVideo(path);
      state->post([] { logging::Debug(logging::SYS, "test: load finished"); });
    });
    // A fatal assertion in a helper leaves only the helper: after a timeout the calling test goes
    // on, which is why tests check the source before they dereference it.
    ASSERT_TRUE(RunUntil([&] {
      const std::vector<std::string> lines = log.Lines();
      return std::find(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                       "[SYS] test: load finished") != lines.end();
    }));
  }
  void loadAll(const std::vector<std::string>& paths) {
    shell.state->loadVideos(paths);
    // Waits for the task count to fall to zero instead of a marker. RunUntil finishes with Settle,
    // so results posted by the last task are applied before this returns.
    ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
  }
  std::vector<std::string> loadedPaths() const {
    std::vector<std::string> paths;
    for (const auto& v : shell.state->loadedVideos()) {
      paths.push_back(v->Path);
    }
    return paths;
  }
  // The body is asked for anew at each call, since a content change can put another widget on the
  // window.
  std::string shownName() const { return testing::ShownFileName(shell.Body()); }
  // Title and message of the first visible error dialog. Without one both strings are empty, so
  // comparing with an empty pair checks that no error was shown.
  std::pair<std::string, std::string> errorDialog() const {
    for (QDialog* d : testing::OpenDialogs("errorDialog")) {
      return {d->windowTitle().toStdString(), testing::DialogText(d).toStdString()};
    }
    return {};
  }

  // The order of these three matters: the media is made before the log starts capturing, and the
  // log is built before the shell and destroyed after it, so it covers the window's start and end.
  const Media& media = MadeOnce<Media>();
  ShellLog log;
  Shell shell;
};

TEST_F(VideoLoadingTest, OneFileBecomesTheSourceWithItsSettings) {
  // Set before the load to show that loading changes the settings tied to the video, such as the
  // output name, and leaves the chosen codec alone.
  shell.screen->convert().VideoCodec = "H.265";
  load(media.videos[0]);
  ASSERT_NE(shell.state->source(), nullptr);
  const videoSource& src = *shell.state->source();
  EXPECT_EQ(src.Path, media.videos[0]);
  EXPECT_EQ(loadedPaths(), (std::vector<std::string>{media.videos[0]}));
  EXPECT_EQ(shell.state->currentIndex(), 0);
  // Fatal, because front() on an empty vector in the next check would be undefined behaviour.
  ASSERT_FALSE(src.PreviewFrames.empty());
  EXPECT_EQ(shell.state->currentFrame(), src.PreviewFrames.front());
  EXPECT_TRUE(fs::exists(shell.state->currentFrame()));
  EXPECT_EQ(shell.screen->convert().OutputBase, "one-convert");
  EXPECT_EQ(shell.screen->convert().CoverArtPath, "");
  EXPECT_EQ(shell.screen->convert().AspectHandling, "Auto");
  EXPECT_EQ(shell.screen->convert().VideoCodec, "H.265");
  EXPECT_TRUE(shell.playback->playerPaused());
  EXPECT_EQ(shell.state->active(), screenKind::Convert);
  EXPECT_EQ(shownName(), "one.mp4");
  EXPECT_TRUE(log.Has("[MODULE] video loaded " + sourceFieldsText(src)));
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with this prefix.
  EXPECT_EQ(sourceFieldsText(src).rfind("&{Path:" + media.videos[0] + " DisplayName:one.mp4 ", 0),
            0U);
}

TEST_F(VideoLoadingTest, LoadingALoadedPathAgainRefreshesItInPlace) {
  load(media.videos[0]);
  load(media.videos[1]);
  // Holding the old record keeps it alive, so the new one cannot be given the same address and the
  // inequality below really tells the two apart.
  const std::shared_ptr<videoSource> first = shell.state->loadedVideos()[0];
  load(media.videos[0]);
  EXPECT_EQ(loadedPaths(), (std::vector<std::string>{media.videos[0], media.videos[1]}));
  // The second load had added an entry behind this one; the refresh makes the first current again
  // without moving it or adding a third.
  EXPECT_EQ(shell.state->currentIndex(), 0);
  EXPECT_NE(shell.state->loadedVideos()[0], first);  // a new record
  EXPECT_EQ(shell.state->source(), shell.state->loadedVideos()[0]);
  EXPECT_EQ(shownName(), "one.mp4");
}

TEST_F(VideoLoadingTest, EmbeddedCoverArtFollowsTheCurrentSource) {
  load(media.withCover);
  const std::string cover = shell.state->source()->EmbeddedCoverArt;
  ASSERT_FALSE(cover.empty());
  EXPECT_EQ(shell.screen->convert().CoverArtPath, cover);
  // The settings, with their log line, come before the record is listed and logged.
  const std::vector<std::string> lines = log.Lines();
  const auto coverLine = std::find(lines.begin(), lines.end(),
                                   "[FFMPEG] using embedded cover art from video: " + cover);
  const auto loadedLine =
      std::find(lines.begin(), lines.end(),
                "[MODULE] video loaded " + sourceFieldsText(*shell.state->source()));
  // Both lines must be found before their order means anything: a missing one would be the end
  // iterator. The two searches run over one copy of the log, which makes the iterators comparable.
  ASSERT_NE(coverLine, lines.end());
  ASSERT_NE(loadedLine, lines.end());
  EXPECT_LT(coverLine, loadedLine);
  load(media.videos[1]);
  EXPECT_EQ(shell.screen->convert().CoverArtPath, "");
  // Goes back to the first entry without loading it again, so the cover path has to come from the
  // stored record.
  shell.state->switchToVideo(0);
  Settle();
  EXPECT_EQ(shell.screen->convert().CoverArtPath, cover);
}

TEST_F(VideoLoadingTest, AFileThatCannotBeProbedLeavesEverythingAsItWas) {
  load(media.videos[0]);
  // A copy of the whole configuration, so the comparison after the failed load covers its settings
  // together and not just a chosen few.
  const convertConfig before = shell.screen->convert();
  load(media.broken);
  const auto [title, text] = errorDialog();
  EXPECT_EQ(title, "Failed to Analyze Video");
  // It says why: the last line ffprobe wrote about the file.
  EXPECT_EQ(text,
            "failed to analyze broken.mp4: exit status 1: Invalid data found when "
            "processing input");
  EXPECT_EQ(loadedPaths(), (std::vector<std::string>{media.videos[0]}));
  EXPECT_EQ(shell.state->source()->Path, media.videos[0]);
  EXPECT_EQ(shell.screen->convert(), before);
  bool logged = false;
  for (const std::string& line : log.Lines()) {
    // The log line carries the full path, while the dialog names only the file. The whole line is
    // compared, so extra text would fail the check.
    logged |= line == "[FFMPEG] ffprobe failed for " + media.broken +
                          ": exit status 1: Invalid data found when processing input";
  }
  EXPECT_TRUE(logged);
}

TEST_F(VideoLoadingTest, AVideoLoadsWithoutPreviewWhenFramesCannotBeMade) {
  TempDir fakes;
  // Only ffmpeg is replaced. ffprobe is still found further along the path, so the probe succeeds
  // and just the making of frames fails.
  testing::InstallFakeTool(fakes.path(), "ffmpeg", "eprint no frames today\nexit 1\n");
  {
    // The block limits the changed path to the load itself; the checks after it run with the path
    // restored.
    testing::ScopedPathPrepend path(fakes.path());
    load(media.videos[2]);
  }
  ASSERT_NE(shell.state->source(), nullptr);
  EXPECT_TRUE(shell.state->source()->PreviewFrames.empty());
  EXPECT_EQ(shell.state->currentFrame(), "");
  EXPECT_EQ(shell.screen->convert().OutputBase, "three-convert");
  bool logged = false;
  for (const std::string& line : log.Lines()) {
    // Only the start of the line is compared, as the reason that follows it is not what this test
    // is about.
    logged |= line.rfind("[FFMPEG] preview generation failed: ", 0) == 0;
  }
  EXPECT_TRUE(logged);
}

TEST_F(VideoLoadingTest, ABatchLoadsWhatProbesInInputOrderBehindItsDialog) {
  LoadingDialogWatch watch;
  // Five inputs of which two fail: the broken one at position 0 and the missing one at 2. The
  // other three keep their relative order, giving three, one, two, and the first that loaded
  // becomes current.
  loadAll({media.broken, media.videos[2], media.missing, media.videos[0], media.videos[1]});
  EXPECT_EQ(loadedPaths(),
            (std::vector<std::string>{media.videos[2], media.videos[0], media.videos[1]}));
  EXPECT_EQ(shell.state->currentIndex(), 0);
  EXPECT_EQ(shell.state->source()->Path, media.videos[2]);
  EXPECT_FALSE(shell.state->source()->PreviewFrames.empty());
  EXPECT_EQ(shell.screen->convert().OutputBase, "three-convert");
  EXPECT_EQ(shownName(), "three.mov");
  EXPECT_EQ(watch.shown, 1);
  EXPECT_EQ(watch.title, "Loading Videos");
  // The counter runs over the files handled, not those that loaded: it ends at 5/5 although only
  // three are listed.
  EXPECT_EQ(watch.labelsAtHide, (std::vector<std::string>{"Loading 5/5"}));
  EXPECT_TRUE(testing::OpenDialogs("loadingDialog").empty());
}

TEST_F(VideoLoadingTest, ABatchOfNothingValidKeepsTheListAndSaysSo) {
  load(media.videos[0]);
  LoadingDialogWatch watch;
  loadAll({media.broken, media.missing});
  // One message stands for the whole batch, in contrast to a single load, whose dialog names the
  // file and the reason.
  EXPECT_EQ(errorDialog(), (std::pair<std::string, std::string>{"Failed to Load Videos",
                                                                "no valid videos to load"}));
  EXPECT_EQ(loadedPaths(), (std::vector<std::string>{media.videos[0]}));
  EXPECT_EQ(watch.labelsAtHide, (std::vector<std::string>{"Loading 2/2"}));

  shell.state->loadVideos({});
  Settle();
  EXPECT_EQ(watch.shown, 1);  // an empty list shows nothing
}

TEST_F(VideoLoadingTest, PreviousAndNextWrapAround) {
  loadAll(media.videos);
  struct Step {
    bool next;
    int index;
  };
  // From the first: back to the last, then forward across the end.
  const std::vector<Step> steps = {{false, 2}, {false, 1}, {true, 2}, {true, 0}, {true, 1}};
  // Traced from index 0 in a list of three: previous gives 2, previous 1, next 2, next wraps to 0,
  // next 1. Settle runs in each round because the shown name is read from the widgets.
  for (const Step& step : steps) {
    step.next ? shell.state->nextVideo() : shell.state->prevVideo();
    Settle();
    ASSERT_EQ(shell.state->currentIndex(), step.index);
    EXPECT_EQ(shell.state->source(), shell.state->loadedVideos()[static_cast<size_t>(step.index)]);
    EXPECT_EQ(shownName(), fs::path(media.videos[static_cast<size_t>(step.index)]).filename());
    EXPECT_EQ(shell.state->currentFrame(), shell.state->source()->PreviewFrames.front());
  }
  // The walk ended at index 1, which is two.mkv, so the output name followed the last switch.
  EXPECT_EQ(shell.screen->convert().OutputBase, "two-convert");

  // With three videos the valid indexes are 0 to 2. Both calls lie just outside that range and are
  // ignored, leaving index 1 current.
  shell.state->switchToVideo(3);
  shell.state->switchToVideo(-1);
  Settle();
  EXPECT_EQ(shell.state->currentIndex(), 1);

  // A batch replaces the list instead of adding to it: with the earlier three still there, next
  // would lead to index 1. A single entry wraps to itself in both directions.
  loadAll({media.videos[0]});
  for (bool next : {true, false}) {
    next ? shell.state->nextVideo() : shell.state->prevVideo();
    Settle();
    EXPECT_EQ(shell.state->currentIndex(), 0);
    EXPECT_EQ(shownName(), "one.mp4");
  }
}

TEST_F(VideoLoadingTest, ClearingForgetsTheVideosAndResetsOnlyWhatFollowsThem) {
  load(media.withCover);
  // The codec is a choice of the user and survives clearing; the two aspect settings belong to the
  // video and go back to their defaults.
  shell.screen->convert().VideoCodec = "VP9";
  shell.screen->convert().OutputAspect = "16:9";
  shell.screen->convert().AspectHandling = "Letterbox";
  // A direct conversion under way (its ffmpeg waits), so that the flag and the text are set.
  TempDir fakes;
  // The fake keeps the conversion running until it is cancelled, so the busy checks do not depend
  // on how fast a real one would be.
  testing::InstallFakeTool(fakes.path(), "ffmpeg", "sleep 60\n");
  testing::ScopedPathPrepend path(fakes.path());
  ASSERT_TRUE(shell.state->directConvert().startConvert(shell.screen->convert(),
                                                        shell.state->source().get()));
  ASSERT_TRUE(shell.state->convertBusy());
  ASSERT_NE(shell.state->convertStatus(), "");
  shell.state->clearVideo();
  Settle();
  // The run is not the video's: it goes on, busy, with its line, until it ends.
  EXPECT_TRUE(shell.state->convertBusy());
  EXPECT_NE(shell.state->convertStatus(), "");
  shell.state->convertCancel();
  // The busy flag and the live tasks are waited for together, so that no part of the run is left
  // to change the status after the second clearing.
  ASSERT_TRUE(RunUntil([&] {
    return !shell.state->convertBusy() && shell.state->directConvert().liveTasks() == 0;
  }));
  EXPECT_EQ(shell.state->convertStatus(), "Cancelled");
  // Once it has ended, clearing empties its line.
  shell.state->clearVideo();
  Settle();
  EXPECT_TRUE(log.Has("[MODULE] clearing loaded video"));
  EXPECT_EQ(shell.state->source(), nullptr);
  EXPECT_TRUE(shell.state->loadedVideos().empty());
  EXPECT_EQ(shell.state->currentIndex(), 0);
  EXPECT_EQ(shell.state->currentFrame(), "");
  EXPECT_FALSE(shell.state->convertBusy());
  EXPECT_EQ(shell.state->convertStatus(), "");
  EXPECT_EQ(shell.screen->convert().OutputBase, "converted");
  EXPECT_EQ(shell.screen->convert().CoverArtPath, "");
  EXPECT_EQ(shell.screen->convert().AspectHandling, "Auto");
  EXPECT_EQ(shell.screen->convert().OutputAspect, "Source");
  EXPECT_EQ(shell.screen->convert().VideoCodec, "VP9");
  EXPECT_EQ(shell.state->active(), screenKind::Convert);
  EXPECT_EQ(shownName(), "");
  // With no source the panel shows a hint in place of the file details, which is also why the
  // shown name is empty.
  ASSERT_NE(shell.Body()->findChild<QLabel*>(QStringLiteral("metadataHint")), nullptr);
}

TEST_F(VideoLoadingTest, OpeningTheConvertScreenResetsTheOutputOnlyWithoutAVideo) {
  // These values stand in for leftovers of earlier use. The cover path is only a string here, and
  // the file need not exist.
  shell.screen->convert().OutputBase = "mine";
  shell.screen->convert().CoverArtPath = "/tmp/c.png";
  shell.screen->convert().AspectHandling = "Crop";
  shell.state->showModule("convert");
  Settle();
  EXPECT_EQ(shell.screen->convert().OutputBase, "converted");
  EXPECT_EQ(shell.screen->convert().CoverArtPath, "");
  EXPECT_EQ(shell.screen->convert().AspectHandling, "Auto");

  load(media.videos[0]);
  // Leaving for the main menu first makes the following showModule a real reopening of the screen,
  // now with a video loaded.
  shell.state->showMainMenu();
  shell.screen->convert().OutputBase = "mine";
  shell.screen->convert().AspectHandling = "Crop";
  shell.state->showModule("convert");
  Settle();
  EXPECT_EQ(shell.screen->convert().OutputBase, "mine");
  EXPECT_EQ(shell.screen->convert().AspectHandling, "Crop");
  EXPECT_EQ(shownName(), "one.mp4");
}

// The "Loading Videos" dialog on show now, or null.
QDialog* loadingDialogShown() {
  // Looked up again at each call, so the result is null once the dialog is hidden. The pointer
  // should not be kept across steps that may close it.
  const std::vector<QDialog*> open = testing::OpenDialogs("loadingDialog");
  return open.empty() ? nullptr : open.front();
}

// Finds a button at any depth below `root` by its exact text and, unlike VisibleButton, does not
// ask whether it is visible. Null if there is none.
QPushButton* buttonNamed(QWidget* root, const QString& text) {
  for (QPushButton* button : root->findChildren<QPushButton*>()) {
    if (button->text() == text) {
      return button;
    }
  }
  return nullptr;
}

TEST_F(VideoLoadingTest, CancelStopsTheLoadingAndKeepsTheList) {
  load(media.videos[0]);
  // Kept to compare the record itself at the end: an equal path alone would not show that the
  // video was left untouched.
  const std::shared_ptr<videoSource> before = shell.state->source();
  TempDir fakes;
  // Installed after the first load, which needs the real ffprobe. From here a probe hangs, so the
  // batch is still loading when Cancel is clicked.
  testing::InstallFakeTool(fakes.path(), "ffprobe", "sleep 30\n");
  testing::ScopedPathPrepend path(fakes.path());
  shell.state->loadVideos({media.videos[1], media.videos[2]});
  ASSERT_TRUE(RunUntil([] { return loadingDialogShown() != nullptr; }));
  // The dialog can be up before a probe has started. Waiting for a child process as well makes
  // sure that Cancel has something running to stop.
  ASSERT_TRUE(RunUntil([] { return !testing::ChildProcesses().empty(); }));
  QDialog* dialog = loadingDialogShown();
  EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
  QPushButton* cancel = buttonNamed(dialog, QStringLiteral("Cancel"));
  ASSERT_NE(cancel, nullptr);
  // For a look at it: test-output/screens/loading-dialog.png.
  const std::filesystem::path shots = std::filesystem::current_path() / "test-output" / "screens";
  std::filesystem::create_directories(shots);
  // The result of saving is not checked, so a picture that cannot be written does not fail the
  // test.
  dialog->grab().save(QString::fromStdString((shots / "loading-dialog.png").string()));

  const auto clicked = std::chrono::steady_clock::now();
  cancel->click();
  ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
  // Not by waiting for the probes' deadline (the bound is far below it, not a speed target).
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, kProbeTimeout / 3);
  // The task count alone would not show this: a probe left running would still appear as a child
  // process.
  EXPECT_TRUE(testing::ChildProcesses().empty());
  EXPECT_EQ(loadingDialogShown(), nullptr);
  EXPECT_EQ(loadedPaths(), (std::vector<std::string>{media.videos[0]}));
  EXPECT_EQ(shell.state->source(), before);
  // An empty pair means that no error dialog is open: cancelling is not reported as a failure,
  // only noted in the log.
  EXPECT_EQ(errorDialog(), (std::pair<std::string, std::string>{}));
  EXPECT_TRUE(log.Has("[MODULE] loading of 2 videos cancelled"));
}

// Records the order in which the dialogs of a batch show and hide: "shown <name>", "hidden
// <name>".
class DialogOrder : public QObject {
 public:
  DialogOrder() { qApp->installEventFilter(this); }
  ~DialogOrder() override { qApp->removeEventFilter(this); }
  std::vector<std::string> events;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QString name = watched->objectName();
    // The order of the conditions matters: isWidgetType guards the cast to QWidget, and isWindow
    // then leaves out child widgets, so only top-level dialogs are recorded.
    if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow() ||
        (name != QStringLiteral("loadingDialog") && name != QStringLiteral("informationDialog"))) {
      return false;
    }
    if (event->type() == QEvent::Show) {
      events.push_back("shown " + name.toStdString());
    } else if (event->type() == QEvent::Hide) {
      events.push_back("hidden " + name.toStdString());
    }
    return false;
  }
};

TEST_F(VideoLoadingTest, TheBatchResultShowsOnceTheLoadingDialogIsGone) {
  shell.state->showConvertView(nullptr);
  Settle();
  DialogOrder order;
  // Two files make this a batch, which brings up the loading dialog and, at the end, an
  // information dialog with the result.
  shell.state->handleDrop({10, 10},
                          {testing::fileUrl(media.videos[0]), testing::fileUrl(media.videos[1])});
  ASSERT_TRUE(RunUntil([&] {
    return shell.state->loadedVideos().size() == 2 &&
           !testing::OpenDialogs("informationDialog").empty();
  }));
  // The comparison is exact, so a second showing or an overlap of the dialogs would fail. No
  // "hidden informationDialog" appears because that dialog is still open here.
  EXPECT_EQ(order.events, (std::vector<std::string>{"shown loadingDialog", "hidden loadingDialog",
                                                    "shown informationDialog"}));
}

TEST(LoadingCloseTest, TheWindowClosesWhileVideosLoad) {
  const Media& media = MadeOnce<Media>();
  ShellLog log;
  Shell shell;
  appState& state = *shell.state;
  bool closed = false;
  // The handler shuts the state down from within the close event, so the running load has to end
  // while the window is closing.
  shell.window->setCloseHandler([&] {
    closed = true;
    state.shutdown();
  });
  state.showConvertView(nullptr);
  Settle();
  // The batch probes with the real ffprobe; the preview captures of the loading hang.
  TempDir fakes;
  testing::InstallFakeTool(fakes.path(), "ffmpeg", "sleep 30\n");
  testing::ScopedPathPrepend path(fakes.path());
  state.handleDrop({10, 10},
                   {testing::fileUrl(media.videos[0]), testing::fileUrl(media.videos[1])});
  // Both conditions are tested in one pass, so the close request comes while the dialog is open
  // and a child process is running.
  ASSERT_TRUE(RunUntil(
      [] { return loadingDialogShown() != nullptr && !testing::ChildProcesses().empty(); }));

  // As the platform delivers the window manager's close button.
  QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
      shell.window->windowHandle());
  Settle();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(shell.window->isVisible());
  EXPECT_EQ(state.runningTasks(), 0);
  EXPECT_TRUE(testing::ChildProcesses().empty());
  // The batch was cut off before its end, so none of its videos is listed, even if their probes
  // had already succeeded.
  EXPECT_TRUE(state.loadedVideos().empty());
}

TEST(LoadingShutdownTest, ClosingKillsTheProbesAndCapturesOfEveryLoad) {
  const Media& media = MadeOnce<Media>();
  auto url = [](const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
  };
  // One way of starting a load, with the tool that hangs in it. `start` only begins the work; the
  // loop below waits, shuts down and checks in the same way for each case.
  struct Case {
    const char* name;
    const char* hangingTool;
    std::function<void(appState&)> start;
  };
  // The lambdas capture `url` and `media` by reference, which is fine as they run only within this
  // function.
  const Case cases[] = {
      {"one video dropped on the convert screen", "ffprobe",
       [&](appState& state) {
         state.handleDrop({10, 10}, {url(media.videos[0])});
       }},
      {"one video dropped on the Convert tile", "ffprobe",
       [&](appState& state) { state.handleModuleDrop("convert", {url(media.videos[0])}); }},
      {"a batch load", "ffprobe", [&](appState& state) { state.loadVideos(media.videos); }},
      {"a batch add", "ffprobe",
       [&](appState& state) {
         state.handleDrop({10, 10}, {url(media.videos[0]), url(media.videos[1])});
       }},
      {"a preview capture", "ffmpeg",
       [&](appState& state) {
         // The same drop as in the first case, but here ffprobe is the real one: the probe
         // finishes and the load hangs one stage later, in ffmpeg.
         state.handleDrop({10, 10}, {url(media.videos[0])});
       }},
  };
  for (const Case& c : cases) {
    // Adds the case's name to each failure in this round, as the checks are shared by all cases.
    SCOPED_TRACE(c.name);
    TempDir fakes;
    testing::InstallFakeTool(fakes.path(), c.hangingTool, "sleep 30\n");
    testing::ScopedPathPrepend path(fakes.path());
    // Made anew for each case, so the search for unwanted lines below sees only this case's log.
    ShellLog log;
    Shell shell;
    appState& state = *shell.state;
    state.showConvertView(nullptr);
    Settle();
    c.start(state);
    // Without a running child there would be nothing to kill and the checks would pass for no
    // reason. Being fatal, a timeout here also skips the remaining cases.
    ASSERT_TRUE(RunUntil([] { return !testing::ChildProcesses().empty(); }));

    const auto before = std::chrono::steady_clock::now();
    state.shutdown();
    // Returned with every child killed and reaped, and every task done; not by waiting for
    // a probe's deadline (the bound is only far below that deadline, not a speed target).
    EXPECT_LT(std::chrono::steady_clock::now() - before, kProbeTimeout / 3);
    // Checked before Settle on purpose: shutdown itself must have waited for the processes and
    // tasks, without help from further GUI steps.
    EXPECT_TRUE(testing::ChildProcesses().empty());
    EXPECT_EQ(state.runningTasks(), 0);
    // Runs steps the ended tasks may still have posted, so the checks below would notice a late
    // result that adds a video or opens a dialog.
    Settle();
    // The cancelled work changed nothing and said nothing.
    EXPECT_TRUE(state.loadedVideos().empty());
    EXPECT_EQ(state.source(), nullptr);
    EXPECT_TRUE(state.jobQueue()->List().empty());
    EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
    EXPECT_TRUE(testing::OpenDialogs("informationDialog").empty());
    for (const std::string& line : log.Lines()) {
      // A killed tool ends abnormally, much like a failing one. These two searches make sure that
      // a shutdown is not logged as a timeout or a failure.
      EXPECT_EQ(line.find("timed out"), std::string::npos) << line;
      EXPECT_EQ(line.find("failed"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace reelcraft
