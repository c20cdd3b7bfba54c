// Files dropped on the window: the tile under the pointer on the main menu (at two window
// sizes, from the real layout), loading or batch queueing on the convert screen, nothing on
// the queue screen.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/shell/module_tile.h"
#include "gui/ui/error_dialog.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::fileUrl;
using testing::MadeOnce;
using testing::ShellLog;
using testing::ShortClip;
using testing::WriteFile;

// Tiny real videos, made once for the whole program (MadeOnce).
struct Media {
  fs::path a, b, c;
  fs::path notVideo;  // a text file with a video's name
  fs::path text;
  fs::path song;  // real sound, in a container the loader does not take

  Media() {
    a = MakeMediaFixture(dir.path(), "a.mp4", ShortClip());
    b = MakeMediaFixture(dir.path(), "b clip.mkv", ShortClip());
    c = MakeMediaFixture(dir.path(), "c.mov", ShortClip());
    notVideo = dir / "broken.mp4";
    WriteFile(notVideo, "not a video");
    text = dir / "notes.txt";
    WriteFile(text, "notes");
    MediaFixture sound;
    sound.video = false;
    sound.audioCodec = "libmp3lame";
    sound.duration = 0.3;
    song = MakeMediaFixture(dir.path(), "song.mp3", sound);
  }
  TempDir dir;
};

// Whether the window takes a drag of `urls` moving over `at` (window coordinates), as the
// window system asks it while the pointer moves.
bool dragAccepted(QWidget* window, QPointF at, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &move);
  EXPECT_EQ(enter.isAccepted(), move.isAccepted());
  return move.isAccepted();
}

class DropRoutingTest : public ::testing::TestWithParam<QSize> {
 protected:
  DropRoutingTest() : shell(GetParam().width(), GetParam().height()) {}
  void SetUp() override {
    shell.state->showMainMenu();
    Settle();
    ASSERT_NE(shell.state->mainMenu(), nullptr);
  }

  // A point of the tile with that index, in window coordinates, relative to its size.
  QPointF tilePoint(int index, double fx = 0.5, double fy = 0.5) const {
    QWidget* tile = shell.state->mainMenu()->tiles()[static_cast<size_t>(index)];
    const QPoint origin = tile->mapTo(shell.window.get(), QPoint(0, 0));
    return {origin.x() + fx * tile->width(), origin.y() + fy * tile->height()};
  }
  QRect gridRect() const {
    QWidget* grid = shell.state->mainMenu()->grid();
    return {grid->mapTo(shell.window.get(), QPoint(0, 0)), grid->size()};
  }

  ShellLog log;
  Shell shell;
};

TEST_P(DropRoutingTest, TheTileUnderThePointerFromTheRealLayout) {
  const QRect grid = gridRect();
  const QPointF lastCell(tilePoint(7).x() + (tilePoint(7).x() - tilePoint(6).x()),
                         tilePoint(7).y());
  struct Case {
    const char* name;
    QPointF at;
    std::string id;
    std::string line;  // the decisive log line
  };
  const std::vector<Case> cases = {
      {"convert centre", tilePoint(0), "convert",
       "detected module: row=0 col=0 index=0 id=convert"},
      // At 1280 wide the fixed numbers of old counted this as the merge tile.
      {"convert right edge", tilePoint(0, 0.97, 0.2), "convert",
       "detected module: row=0 col=0 index=0 id=convert"},
      {"merge", tilePoint(1), "", "module merge is not enabled, ignoring drop"},
      {"inspect", tilePoint(7, 0.1, 0.9), "", "module inspect is not enabled, ignoring drop"},
      {"filters", tilePoint(3), "", "detected module: row=1 col=0 index=3 id=filters"},
      {"empty cell", lastCell, "", "module index 8 out of range (total 8)"},
      {"above grid", QPointF(tilePoint(0).x(), grid.top() - 1), "",
       fmt::sprintf("position above grid (y=%.1f < %.1f)", grid.top() - 1.0, grid.top() * 1.0)},
      {"left of grid", QPointF(grid.left() - 1, tilePoint(0).y()), "",
       "position outside grid columns (col=-1)"},
      {"right of grid", QPointF(grid.right() + 1.5, tilePoint(0).y()), "",
       "position outside grid columns (col=3)"},
      {"below grid", QPointF(tilePoint(0).x(), grid.bottom() + 2), "",
       "position outside grid rows (row=3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Mark();
    EXPECT_EQ(shell.state->detectModuleTileAtPosition(c.at), c.id);
    const std::vector<std::string> lines = log.Since();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), fmt::sprintf("[UI] detecting module tile at position x=%.1f y=%.1f",
                                          c.at.x(), c.at.y()));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[UI] " + c.line), lines.end())
        << "last line: " << lines.back();
  }
  // The gap between two tiles belongs to the tile before it.
  const QPointF gap((tilePoint(0, 1.0).x() + tilePoint(1, 0.0).x()) / 2, tilePoint(0).y());
  EXPECT_EQ(shell.state->detectModuleTileAtPosition(gap), "convert");
}

// A drag is refused while it moves wherever its drop would be ignored, so the pointer shows
// that it cannot drop there; finding that out writes nothing to the log.
TEST_P(DropRoutingTest, ADragIsRefusedWhereItsDropWouldBeIgnored) {
  const Media& m = MadeOnce<Media>();
  const QRect grid = gridRect();
  const QPointF lastCell(tilePoint(7).x() + (tilePoint(7).x() - tilePoint(6).x()),
                         tilePoint(7).y());
  const struct {
    const char* name;
    QPointF at;
    QList<QUrl> urls;
    bool accepted;
  } cases[] = {
      {"a video on convert", tilePoint(0), {fileUrl(m.a)}, true},
      {"a folder on convert", tilePoint(0), {fileUrl(m.a.parent_path())}, true},
      {"a video among other files", tilePoint(0), {fileUrl(m.text), fileUrl(m.b)}, true},
      {"only other files", tilePoint(0), {fileUrl(m.text)}, false},
      {"a dimmed tile", tilePoint(1), {fileUrl(m.a)}, false},
      {"the empty cell", lastCell, {fileUrl(m.a)}, false},
      {"the header", QPointF(tilePoint(0).x(), grid.top() - 1), {fileUrl(m.a)}, false},
      {"the status bar",
       QPointF(tilePoint(0).x(), shell.window->height() - 2),
       {fileUrl(m.a)},
       false},
      {"not a local file",
       tilePoint(0),
       {QUrl(QStringLiteral("https://example.com/a.mp4"))},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Mark();
    EXPECT_EQ(dragAccepted(shell.window.get(), c.at, c.urls), c.accepted);
    EXPECT_TRUE(log.Since().empty());
  }
}

TEST_P(DropRoutingTest, ItemListsDroppedOnTheMenu) {
  const Media& m = MadeOnce<Media>();
  TempDir empty;
  struct Case {
    const char* name;
    QPointF at;
    QList<QUrl> items;
    std::vector<std::string> lines;  // in this order among the lines written
  };
  const std::vector<Case> cases = {
      {"nothing", tilePoint(0), {}, {}},
      {"not over a tile",
       QPointF(gridRect().left(), gridRect().top() - 1),
       {fileUrl(m.a)},
       {"[UI] drop on main menu but not over any module tile"}},
      {"dimmed tile",
       tilePoint(2),
       {fileUrl(m.a)},
       {"[UI] module trim is not enabled, ignoring drop",
        "[UI] drop on main menu but not over any module tile"}},
      {"web link and text",
       tilePoint(0),
       {QUrl(QStringLiteral("https://example.com/a.mp4")), fileUrl(m.text)},
       {"[UI] drop on main menu tile=convert",
        "[MODULE] handleModuleDrop called: moduleID=convert itemCount=2",
        "[MODULE] handleModuleDrop: processing uri scheme=https path=/a.mp4",
        "[MODULE] handleModuleDrop: skipping non-file URI",
        "[MODULE] handleModuleDrop: processing uri scheme=file path=" + m.text.string(),
        "[MODULE] found 0 video files to process"}},
      {"empty folder",
       tilePoint(0),
       {fileUrl(empty.path())},
       {"[MODULE] processing directory: " + empty.path().string(),
        "[MODULE] found 0 video files to process"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Mark();
    shell.state->handleDrop(c.at, c.items);
    Settle();
    EXPECT_EQ(shell.state->active(), screenKind::MainMenu);
    EXPECT_TRUE(shell.state->jobQueue()->List().empty());
    const std::vector<std::string> lines = log.Since();
    auto from = lines.begin();
    for (const std::string& want : c.lines) {
      from = std::find(from, lines.end(), want);
      ASSERT_NE(from, lines.end()) << "missing in order: " << want;
    }
    if (c.lines.empty()) {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST_P(DropRoutingTest, OneVideoOnConvertLoadsItThenOpensTheConvertScreen) {
  const Media& m = MadeOnce<Media>();
  // Through the window's own drop event, aimed at the tile widget.
  auto* tile = shell.state->mainMenu()->tiles()[0];
  QMimeData mime;
  mime.setUrls({fileUrl(m.b)});
  QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tile, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 6), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tile, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The handler got the point in window coordinates.
  const QPoint at = tile->mapTo(shell.window.get(), QPoint(5, 6));
  EXPECT_TRUE(log.Has(fmt::sprintf("[UI] detecting module tile at position x=%.1f y=%.1f",
                                   at.x() * 1.0, at.y() * 1.0)));
  ASSERT_TRUE(RunUntil([&] {
    return log.Has("[MODULE] showing module convert after load") &&
           shell.state->active() == screenKind::Convert;
  }));
  ASSERT_NE(shell.state->source(), nullptr);
  EXPECT_EQ(shell.state->source()->Path, m.b.string());
  EXPECT_EQ(shell.screen->convert().OutputBase, "b clip-convert");
  EXPECT_TRUE(log.Has("[UI] drop on main menu tile=convert"));
  EXPECT_TRUE(log.Has("[MODULE] drop on module convert path=" + m.b.string() + " - starting load"));
  EXPECT_EQ(testing::ShownFileName(shell.Body()), "b clip.mkv");
}

// Sends a drop of `mime` to `target` at a point of its own, as the window system does.
void dropOn(QWidget* target, QMimeData* mime) {
  const QPoint at(target->width() / 2, target->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

// File names are bytes: one that is not UTF-8, and one with characters that URIs escape.
TEST(OddFileNameDropTest, ClipsWithAnyNameLoadFromTheTileTheScreenAndAFolder) {
  TempDir dir;
  MediaFixture spec;
  spec.duration = 0.5;
  // The log names a byte that is not UTF-8 by its escape.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"bad\xffname.mp4", R"(bad\xffname.mp4)"}, {"50% off #2 clip.mkv", "50% off #2 clip.mkv"}};
  std::vector<fs::path> clips;
  clips.reserve(names.size());
  for (const auto& name : names) {
    clips.push_back(MakeMediaFixture(dir.path(), name.first, spec));
  }
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const fs::path& clip = clips[i];
    const std::string logged = (dir.path() / names[i].second).string();
    SCOPED_TRACE(clip.string());
    {
      // On the convert tile of the main menu.
      ShellLog log;
      Shell shell;
      shell.state->showMainMenu();
      Settle();
      const std::unique_ptr<QMimeData> mime = testing::fileDrop({clip});
      dropOn(shell.state->mainMenu()->tiles()[0], mime.get());
      ASSERT_TRUE(RunUntil([&] {
        return log.Has("[MODULE] showing module convert after load") &&
               shell.state->active() == screenKind::Convert;
      }));
      ASSERT_NE(shell.state->source(), nullptr);
      EXPECT_EQ(shell.state->source()->Path, clip.string());
      EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
      EXPECT_TRUE(log.Has("[MODULE] handleModuleDrop: processing uri scheme=file path=" + logged));
    }
    {
      // On the convert screen.
      ShellLog log;
      Shell shell;
      shell.state->showConvertView(nullptr);
      Settle();
      const std::unique_ptr<QMimeData> mime = testing::fileDrop({clip});
      dropOn(shell.Body(), mime.get());
      ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
      EXPECT_EQ(shell.state->source()->Path, clip.string());
      EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
      EXPECT_TRUE(log.Has("[MODULE] drop received path=" + logged));
    }
  }
  // A folder holding both, dropped on the convert screen: both are queued and loaded.
  Shell shell;
  shell.state->showConvertView(nullptr);
  Settle();
  const std::unique_ptr<QMimeData> mime = testing::fileDrop({dir.path()});
  dropOn(shell.Body(), mime.get());
  ASSERT_TRUE(RunUntil([&] { return shell.state->loadedVideos().size() == 2; }));
  std::vector<std::string> queued;
  for (const queue::JobRef& job : shell.state->jobQueue()->List()) {
    queued.push_back(job->InputFile);
  }
  // In ascending byte order of the names.
  EXPECT_EQ(queued, (std::vector<std::string>{clips[1].string(), clips[0].string()}));
  EXPECT_EQ(shell.state->loadedVideos()[0]->Path, clips[1].string());
  EXPECT_EQ(shell.state->loadedVideos()[1]->Path, clips[0].string());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, DropRoutingTest,
                         ::testing::Values(QSize(1280, 800), QSize(800, 600)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" +
                                  std::to_string(info.param.height());
                         });

class ConvertScreenDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.state->showConvertView(nullptr);
    Settle();
  }
  // The one information or error dialog showing now, as (title, text).
  std::pair<std::string, std::string> dialog() const {
    for (const char* name : {"informationDialog", "errorDialog"}) {
      for (QDialog* d : testing::OpenDialogs(name)) {
        return {d->windowTitle().toStdString(), testing::DialogText(d).toStdString()};
      }
    }
    return {};
  }

  ShellLog log;
  Shell shell;
};

TEST_F(ConvertScreenDropTest, OneVideoAmongOtherFilesIsLoaded) {
  const Media& m = MadeOnce<Media>();
  // A folder whose only video sits in a sub-folder, beside a text file.
  TempDir folder;
  fs::create_directories(folder / "sub");
  fs::copy_file(m.a, folder / "sub" / "Found.MP4");
  WriteFile(folder / "readme.txt", "");
  const std::string video = (folder / "sub" / "Found.MP4").string();
  shell.state->handleDrop({10, 10}, {fileUrl(m.text), fileUrl(folder.path())});
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  EXPECT_EQ(shell.state->source()->Path, video);
  EXPECT_EQ(shell.screen->convert().OutputBase, "Found-convert");
  EXPECT_TRUE(log.Has("[MODULE] drop received path=" + m.text.string()));
  EXPECT_TRUE(log.Has("[MODULE] processing directory: " + folder.path().string()));
  EXPECT_TRUE(log.Has("[UI] single video dropped in convert module; loading: " + video));

  log.Mark();
  shell.state->handleDrop({10, 10}, {fileUrl(m.text), QUrl(QStringLiteral("ftp://x/y.mp4"))});
  Settle();
  EXPECT_EQ(log.Since(), (std::vector<std::string>{"[MODULE] drop received path=" + m.text.string(),
                                                   "[UI] 1 file skipped: not a video (.txt)",
                                                   "[UI] no valid video files in dropped items"}));
}

// One video dropped by its name and again inside its folder is one video: it loads.
TEST_F(ConvertScreenDropTest, AVideoDroppedTwiceIsOneVideo) {
  const Media& m = MadeOnce<Media>();
  TempDir folder;
  const fs::path video = folder / "Again.mp4";
  fs::copy_file(m.a, video);
  shell.state->handleDrop({10, 10}, {fileUrl(video), fileUrl(folder.path()), fileUrl(video)});
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  EXPECT_EQ(shell.state->source()->Path, video.string());
  EXPECT_TRUE(log.Has("[UI] single video dropped in convert module; loading: " + video.string()));
  EXPECT_TRUE(shell.state->jobQueue()->List().empty());
}

TEST_F(ConvertScreenDropTest, SeveralVideosAreQueuedThenLoaded) {
  const Media& m = MadeOnce<Media>();
  shell.state->handleDrop({10, 10}, {fileUrl(m.a), fileUrl(m.notVideo), fileUrl(m.c)});
  ASSERT_TRUE(RunUntil([&] { return shell.state->loadedVideos().size() == 2; }));
  EXPECT_TRUE(log.Has("[UI] multiple videos dropped in convert module; adding all to queue"));
  const std::vector<queue::JobRef> jobs = shell.state->jobQueue()->List();
  ASSERT_EQ(jobs.size(), 2U);
  EXPECT_EQ(jobs[0]->InputFile, m.a.string());
  EXPECT_EQ(jobs[1]->InputFile, m.c.string());
  EXPECT_FALSE(shell.state->jobQueue()->IsRunning());
  EXPECT_EQ(dialog(), (std::pair<std::string, std::string>{
                          "Batch Add",
                          "Added 2 video(s) to the queue!\n\n1 file(s) failed to analyze:\n"
                          "broken.mp4"}));
  // The batch is loaded in input order, the failed file left out, the first shown.
  EXPECT_EQ(shell.state->loadedVideos()[0]->Path, m.a.string());
  EXPECT_EQ(shell.state->loadedVideos()[1]->Path, m.c.string());
  EXPECT_EQ(shell.state->source(), shell.state->loadedVideos()[0]);
  EXPECT_EQ(shell.state->active(), screenKind::Convert);
}

// Probing many files takes seconds before the first can be counted: the "Loading Videos"
// dialog shows from the drop on, busy, and counts on in the same dialog once the batch is
// queued.
TEST_F(ConvertScreenDropTest, ABatchShowsTheLoadingDialogAtOnce) {
  const Media& m = MadeOnce<Media>();
  shell.state->handleDrop({10, 10}, {fileUrl(m.a), fileUrl(m.b), fileUrl(m.c)});
  // Before the GUI thread has run anything else.
  const std::vector<QDialog*> shown = testing::OpenDialogs("loadingDialog");
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("Loading Videos"));
  const auto* bar = shown[0]->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 0);  // busy: the bar runs without end
  EXPECT_EQ(shown[0]->findChild<QLabel*>()->text(), QStringLiteral("Loading 0/3"));

  size_t most = 0;
  ASSERT_TRUE(RunUntil([&] {
    most = std::max(most, testing::OpenDialogs("loadingDialog").size());
    return shell.state->loadedVideos().size() == 3 && shell.state->runningTasks() == 0 &&
           !dialog().first.empty();
  }));
  EXPECT_EQ(most, 1U);
  EXPECT_TRUE(testing::OpenDialogs("loadingDialog").empty());
  EXPECT_EQ(dialog().first, "Batch Add");
  EXPECT_EQ(shell.state->jobQueue()->List().size(), 3U);
}

// Its Cancel, while the batch still probes, ends the batch: nothing queued, nothing loaded.
TEST_F(ConvertScreenDropTest, CancelWhileABatchProbesQueuesNothing) {
  const Media& m = MadeOnce<Media>();
  shell.state->handleDrop({10, 10}, {fileUrl(m.a), fileUrl(m.b), fileUrl(m.c)});
  const std::vector<QDialog*> shown = testing::OpenDialogs("loadingDialog");
  ASSERT_EQ(shown.size(), 1U);
  QPushButton* cancel = testing::VisibleButton(shown[0], QStringLiteral("Cancel"));
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
  EXPECT_TRUE(testing::OpenDialogs("loadingDialog").empty());
  EXPECT_TRUE(shell.state->jobQueue()->List().empty());
  EXPECT_TRUE(shell.state->loadedVideos().empty());
  EXPECT_EQ(dialog(), (std::pair<std::string, std::string>{}));
  EXPECT_TRUE(log.Has("[UI] loading cancelled by the user"));
}

// Dropped files whose names are not those of videos are left out, and the status line says
// how many and why; sound the loader does not take is left out like any other file.
TEST_F(ConvertScreenDropTest, FilesThatAreNotVideosAreCountedInTheStatusLine) {
  const Media& m = MadeOnce<Media>();
  TempDir other;
  const fs::path shout = other / "LOUD.MP3";
  fs::copy_file(m.song, shout);
  const fs::path plain = other / "README";
  WriteFile(plain, "read me");
  const struct {
    const char* name;
    QList<QUrl> items;
    QString notice;
    size_t loaded;
  } cases[] = {
      {"one text file", {fileUrl(m.text)}, QStringLiteral("1 file skipped: not a video (.txt)"), 0},
      {"a video, a song and notes",
       {fileUrl(m.song), fileUrl(m.a), fileUrl(m.text)},
       QStringLiteral("2 files skipped: not a video (.mp3, .txt)"),
       1},
      {"songs and a name without extension",
       {fileUrl(shout), fileUrl(plain), fileUrl(m.song), fileUrl(m.b)},
       QStringLiteral("3 files skipped: not a video (.mp3, no extension)"),
       2},
      // A folder's other files are its own business; a video dropped alone says nothing.
      {"a folder", {fileUrl(other.path())}, QString(), 2},
      {"only a video", {fileUrl(m.c)}, QString(), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell.state->handleDrop({10, 10}, c.items);
    ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
    EXPECT_EQ(shell.state->statsBar()->notice(), c.notice);
    if (!c.notice.isEmpty()) {
      EXPECT_TRUE(log.Has("[UI] " + c.notice.toStdString()));
    }
    EXPECT_EQ(shell.state->loadedVideos().size(), c.loaded);
    for (const std::shared_ptr<videoSource>& video : shell.state->loadedVideos()) {
      EXPECT_NE(fs::path(video->Path).extension(), ".mp3");
    }
  }
  // The status line shows it in the window.
  EXPECT_TRUE(shell.state->statsBar()->isVisible());
}

// Puts wrappers named ffprobe and ffmpeg first on PATH that note each run's arguments in a
// file and then run the real tool.
class ToolRunLog {
 public:
  ToolRunLog() {
    for (const char* tool : {"ffprobe", "ffmpeg"}) {
      const std::string real =
          testing::RunProgram({"sh", "-c", std::string("command -v ") + tool}).out;
      const fs::path wrapper = dir_ / tool;
      WriteFile(wrapper, "#!/bin/sh\necho \"" + std::string(tool) + " $*\" >> '" +
                             (dir_ / "runs").string() + "'\nexec " +
                             real.substr(0, real.find('\n')) + " \"$@\"\n");
      fs::permissions(wrapper, fs::perms::owner_all);
    }
  }
  // How many runs of the tool named that file among their arguments.
  int Runs(const std::string& tool, const fs::path& file) const {
    int runs = 0;
    if (!fs::exists(dir_ / "runs")) {
      return 0;
    }
    for (const std::string& line : testing::SplitLines(testing::ReadFile(dir_ / "runs"))) {
      runs += line.starts_with(tool + " ") && line.find(" " + file.string()) != std::string::npos;
    }
    return runs;
  }

 private:
  TempDir dir_;
  testing::ScopedPathPrepend path_{dir_.path()};
};

TEST_F(ConvertScreenDropTest, ABatchProbesEachFileOnceAndKeepsTheLoadedRecords) {
  const Media& m = MadeOnce<Media>();
  shell.state->handleDrop({10, 10}, {fileUrl(m.a)});
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  const std::shared_ptr<videoSource> loadedA = shell.state->source();

  ToolRunLog runs;
  shell.state->handleDrop({10, 10},
                          {fileUrl(m.b), fileUrl(m.a), fileUrl(m.notVideo), fileUrl(m.c)});
  ASSERT_TRUE(RunUntil(
      [&] { return shell.state->loadedVideos().size() == 3 && shell.state->runningTasks() == 0; }));
  EXPECT_EQ(shell.state->jobQueue()->List().size(), 3U);
  EXPECT_EQ(shell.state->loadedVideos()[0].get(), loadedA.get());  // the same record
  EXPECT_EQ(shell.state->loadedVideos()[1]->Path, m.b.string());
  EXPECT_EQ(shell.state->loadedVideos()[2]->Path, m.c.string());
  EXPECT_FALSE(shell.state->loadedVideos()[2]->PreviewFrames.empty());
  for (const fs::path& file : {m.a, m.b, m.c}) {
    EXPECT_EQ(runs.Runs("ffprobe", file), 1) << file;
  }
  // The file that is no video: its probe, and the run that asks ffprobe why it failed.
  EXPECT_EQ(runs.Runs("ffprobe", m.notVideo), 2);
  // Preview frames for the new videos only.
  EXPECT_EQ(runs.Runs("ffmpeg", m.a), 0);
  EXPECT_EQ(runs.Runs("ffmpeg", m.b), 1);
  EXPECT_EQ(runs.Runs("ffmpeg", m.c), 1);
}

TEST_F(ConvertScreenDropTest, ABatchOfNothingValidShowsTheFailureOnly) {
  const Media& m = MadeOnce<Media>();
  TempDir other;
  const fs::path second = other / "second.avi";
  WriteFile(second, "junk");
  shell.state->handleDrop({10, 10}, {fileUrl(m.notVideo), fileUrl(second)});
  ASSERT_TRUE(RunUntil([&] { return !dialog().first.empty(); }));
  EXPECT_EQ(dialog(),
            (std::pair<std::string, std::string>{
                "Batch Add Failed", "Failed to analyze 2 file(s):\nbroken.mp4, second.avi"}));
  EXPECT_TRUE(shell.state->loadedVideos().empty());
  EXPECT_TRUE(shell.state->jobQueue()->List().empty());
  EXPECT_TRUE(testing::OpenDialogs("loadingDialog").empty());
}

TEST_F(ConvertScreenDropTest, ADragOfVideosIsTakenHereAndNotOnTheQueueScreen) {
  const Media& m = MadeOnce<Media>();
  const QPointF middle(shell.window->width() / 2.0, shell.window->height() / 2.0);
  EXPECT_TRUE(dragAccepted(shell.window.get(), middle, {fileUrl(m.a)}));
  EXPECT_FALSE(dragAccepted(shell.window.get(), middle, {fileUrl(m.text)}));
  shell.state->showQueue();
  Settle();
  EXPECT_FALSE(dragAccepted(shell.window.get(), middle, {fileUrl(m.a)}));
}

TEST_F(ConvertScreenDropTest, TheQueueScreenTakesNoDrops) {
  const Media& m = MadeOnce<Media>();
  shell.state->showQueue();
  Settle();
  log.Mark();
  shell.state->handleDrop({10, 10}, {fileUrl(m.a)});
  Settle();
  EXPECT_EQ(log.Since(),
            (std::vector<std::string>{"[UI] drop ignored; module queue cannot handle files"}));
  EXPECT_EQ(shell.state->source(), nullptr);
}

}  // namespace
}  // namespace reelcraft
