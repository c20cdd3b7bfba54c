// Files named on the command line (what a desktop entry's %F hands over): the GUI takes them
// as a drop on the CONVERT tile. In the window: one video loads and opens the convert screen,
// a video and a folder are queued. Through the real executable: `reelcraft FILE` starts the
// GUI on that video.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/process.h"
#include "gui/shell/open_files.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MadeOnce;
using testing::ShortClip;

// Tiny real videos, made once for the whole program (MadeOnce): one on its own, two in a
// folder.
struct Media {
  TempDir dir;
  fs::path single;
  fs::path folder;
  std::vector<fs::path> inFolder;

  Media() {
    single = MakeMediaFixture(dir.path(), "one clip.mp4", ShortClip());
    folder = dir / "more";
    fs::create_directories(folder);
    inFolder = {MakeMediaFixture(folder, "a.mkv", ShortClip()),
                MakeMediaFixture(folder, "b.mov", ShortClip())};
  }
};

std::vector<std::string> queuedInputs(const appState& state) {
  std::vector<std::string> inputs;
  for (const queue::JobRef& job : state.jobQueue()->List()) {
    inputs.push_back(job->InputFile);
  }
  return inputs;
}

TEST(OpenFilesTest, OneVideoByRelativeNameLoadsAndOpensTheConvertScreen) {
  const Media& media = MadeOnce<Media>();
  const fs::path previous = fs::current_path();
  fs::current_path(media.dir.path());
  Shell shell;
  shell.state->showMainMenu();
  Settle();

  openFilesAtStart(*shell.state, {media.single.filename().string()});
  const bool opened = RunUntil([&] {
    return shell.state->active() == screenKind::Convert && shell.state->source() != nullptr;
  });
  fs::current_path(previous);
  ASSERT_TRUE(opened);
  EXPECT_EQ(shell.state->source()->Path, media.single.string());
  EXPECT_TRUE(shell.state->jobQueue()->List().empty());
  EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
}

TEST(OpenFilesTest, AVideoAndAFolderAreQueuedAndLoaded) {
  const Media& media = MadeOnce<Media>();
  Shell shell;
  shell.state->showMainMenu();
  Settle();

  openFilesAtStart(*shell.state, {media.single.string(), media.folder.string()});
  ASSERT_TRUE(RunUntil([&] {
    return shell.state->active() == screenKind::Convert && shell.state->loadedVideos().size() == 3;
  }));
  EXPECT_EQ(queuedInputs(*shell.state),
            (std::vector<std::string>{media.single.string(), media.inFolder[0].string(),
                                      media.inFolder[1].string()}));
  EXPECT_EQ(shell.state->source()->Path, media.single.string());
}

// Named files that are not videos by their name are left out, and the status line says so.
TEST(OpenFilesTest, FilesThatAreNotVideosAreCountedInTheStatusLine) {
  const Media& media = MadeOnce<Media>();
  TempDir other;
  const fs::path notes = other / "notes.txt";
  testing::WriteFile(notes, "notes");
  Shell shell;
  shell.state->showMainMenu();
  Settle();

  openFilesAtStart(*shell.state, {notes.string(), media.single.string()});
  ASSERT_TRUE(RunUntil([&] {
    return shell.state->active() == screenKind::Convert && shell.state->source() != nullptr &&
           shell.state->runningTasks() == 0;
  }));
  EXPECT_EQ(shell.state->source()->Path, media.single.string());
  EXPECT_EQ(shell.state->statsBar()->notice(),
            QStringLiteral("1 file skipped: not a video (.txt)"));
  EXPECT_TRUE(shell.state->statsBar()->isVisible());
}

// A file named again (by name, inside a named folder, through a link, as a hard link) is one
// file: it is queued once, where it first came, by the path it first came by.
TEST(OpenFilesTest, AFileReachedTwiceIsTakenOnce) {
  const Media& media = MadeOnce<Media>();
  TempDir links;
  const fs::path symlink = links / "link.mp4";
  fs::create_symlink(media.single, symlink);
  const fs::path hardLink = links / "hard.mkv";
  fs::create_hard_link(media.inFolder[0], hardLink);
  Shell shell;
  shell.state->showMainMenu();
  Settle();
  const testing::ShellLog log;

  openFilesAtStart(*shell.state,
                   {symlink.string(), media.inFolder[1].string(), media.folder.string(),
                    media.single.string(), hardLink.string(), media.folder.string()});
  ASSERT_TRUE(RunUntil([&] {
    return shell.state->active() == screenKind::Convert && !shell.state->loadedVideos().empty() &&
           shell.state->runningTasks() == 0;
  }));
  EXPECT_EQ(shell.state->loadedVideos().size(), 3u);
  EXPECT_EQ(queuedInputs(*shell.state),
            (std::vector<std::string>{symlink.string(), media.inFolder[1].string(),
                                      media.inFolder[0].string()}));
  EXPECT_TRUE(log.Has("[MODULE] found 3 video files to process"));
}

TEST(OpenFilesTest, TheExecutableStartsTheGuiOnAVideoNamedOnItsCommandLine) {
  const Media& media = MadeOnce<Media>();
  TempDir dir;
  const fs::path log = dir / "run.log";
  process::Command command{.argv = {testing::ReelcraftBinary().string(), media.single.string()},
                           .output = process::Output::Capture,
                           .errorOutput = process::ErrorOutput::Capture,
                           .extraEnv = {{"QT_QPA_PLATFORM", "offscreen"},
                                        {"REELCRAFT_LOG_FILE", log.string()},
                                        {"XDG_DATA_HOME", (dir / "data").string()}}};
  process::Process gui = process::Process::Start(command);
  ASSERT_TRUE(gui.started());
  std::optional<process::Result> result;
  std::thread pump([&] { result = gui.Pump({}, {}, process::DeadlineIn(120s)); });
  const bool shown = testing::Eventually(
      [&] {
        return testing::ReadFile(log).find("[MODULE] showing module convert after load") !=
               std::string::npos;
      },
      60s, 20ms);
  ::kill(gui.pid(), SIGTERM);
  pump.join();
  const std::string logText = testing::ReadFile(log);
  ASSERT_TRUE(shown) << logText;
  EXPECT_NE(logText.find("[MODULE] handleModuleDrop called: moduleID=convert itemCount=1"),
            std::string::npos)
      << logText;
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->exitCode, 0) << result->err;
  EXPECT_EQ(result->err, "");
}

}  // namespace
}  // namespace reelcraft
