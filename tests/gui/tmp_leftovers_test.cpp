// A test run leaves nothing in /tmp: the tests' own X server removes the socket it made under
// /tmp/.X11-unix (a killed server leaves it behind), and Qt gets a runtime directory inside the
// run's temporary directory (without one it makes runtime-<user> in the temporary directory
// of the moment, /tmp).
//
// The application leaves nothing in its temporary directory either: preview frames, extracted,
// captured and imported covers go at exit, by a close or a signal, and what it did not make
// stays.

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/media/temp_paths.h"
#include "core/process.h"
#include "gui/convert/snippet_generation.h"
#include "gui/convert/video_pane_actions.h"
#include "media_fixtures.h"
#include "shell_test_support.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a directory holds, every level, by path below it.
std::vector<std::string> contents(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A temporary directory for the application alone, holding files of others named like its own.
struct AppTmpDir {
  AppTmpDir() {
    fs::create_directory(dir / "reelcraft-frames-someone");
    testing::WriteFile(dir / "reelcraft-frames-someone" / "frame-001.png", "not ours");
    testing::WriteFile(dir / "reelcraft-cover-import-1.png", "not ours either");
  }
  std::vector<std::string> made() const {
    std::vector<std::string> names = contents(dir.path());
    std::erase_if(names, [](const std::string& name) {
      return name.starts_with("reelcraft-frames-someone") || name == "reelcraft-cover-import-1.png";
    });
    return names;
  }
  bool othersIntact() const {
    return testing::ReadFile(dir / "reelcraft-frames-someone" / "frame-001.png") == "not ours" &&
           testing::ReadFile(dir / "reelcraft-cover-import-1.png") == "not ours either";
  }
  testing::TempDir dir;
};

// A short clip with a cover picture: opening it makes preview frames and extracts the cover.
fs::path clipWithCover(const fs::path& dir) {
  testing::MediaFixture recipe;
  recipe.width = 160;
  recipe.height = 90;
  recipe.duration = 2;
  recipe.coverPictures = 1;
  return testing::MakeMediaFixture(dir, "clip with cover.mp4", recipe);
}

TEST(XServerTest, LeavesNoSocketBehind) {
  std::string socket;
  ino_t inode = 0;
  {
    testing::XServer x;
    if (x.display().empty()) {
      GTEST_SKIP() << "no X server could be started: " << x.why();
    }
    socket = "/tmp/.X11-unix/X" + x.display().substr(1);
    struct stat info {};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0) << socket;
    inode = info.st_ino;
  }
  // Another test's server may have taken the same display since: then the path is its socket.
  struct stat info {};
  const bool left = ::stat(socket.c_str(), &info) == 0 && info.st_ino == inode;
  EXPECT_FALSE(left) << socket << " outlived its server";
}

// The test program itself, run with nothing to do in a temporary directory of its own and no
// session runtime directory, leaves that directory as empty as it found it.
TEST(TestRunTmpTest, AGuiTestProgramLeavesNothingBehind) {
  testing::TempDir tmp;
  const process::Result run =
      process::Run({.argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
                             "--gtest_filter=NoSuchSuite.NoSuchTest"},
                    .extraEnv = {{"TMPDIR", tmp.path().string()}, {"XDG_RUNTIME_DIR", ""}}},
                   {}, process::DeadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(run.ok()) << run.error;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(left, ::testing::IsEmpty());
}

// The executable opened on a clip from its command line, then ended by SIGTERM (offscreen) or
// by the window manager's close request (on an X server).
TEST(AppTmpTest, TheApplicationRemovesWhatItMadeInItsTemporaryDirectoryAtExit) {
  testing::TempDir media;
  const fs::path clip = clipWithCover(media.path());
  for (const bool bySignal : {true, false}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "close request");
    std::optional<testing::XServer> x;
    if (!bySignal) {
      x.emplace();
      if (x->display().empty()) {
        std::cout << "no X server could be started: " << x->why() << "\n";
        continue;
      }
    }
    AppTmpDir tmp;
    testing::TempDir run;
    std::vector<std::pair<std::string, std::string>> env =
        bySignal
            ? std::vector<std::pair<std::string, std::string>>{{"QT_QPA_PLATFORM", "offscreen"},
                                                               {"REELCRAFT_LOG_FILE",
                                                                (run / "reelcraft.log").string()},
                                                               {"XDG_DATA_HOME",
                                                                (run / "data").string()},
                                                               testing::ReelcraftLeakCheck(
                                                                   run.path())}
            : testing::ReelcraftX11Environment(x->display(), run.path());
    env.emplace_back("TMPDIR", tmp.dir.path().string());
    process::Process app =
        process::Process::Start({.argv = {testing::ReelcraftBinary().string(), clip.string()},
                                 .output = process::Output::Capture,
                                 .errorOutput = process::ErrorOutput::Capture,
                                 .extraEnv = env});
    ASSERT_TRUE(app.started());
    std::optional<process::Result> result;
    std::thread pump([&] { result = app.Pump({}, {}, process::DeadlineIn(120s)); });
    const fs::path log = run / "reelcraft.log";
    const bool shown = testing::Eventually(
        [&] {
          return testing::ReadFile(log).find("[MODULE] showing module convert after load") !=
                 std::string::npos;
        },
        60s, 20ms);
    const std::vector<std::string> whileOpen = tmp.made();
    std::string ended;
    if (bySignal) {
      ::kill(app.pid(), SIGTERM);
    } else {
      // A search can fail while the screen's native windows come and go: it is asked again.
      std::string window;
      for (int attempt = 0; attempt < 5 && window.empty(); ++attempt) {
        window = testing::FindMainWindow(x->display());
      }
      ended = window.empty() ? "no window" : testing::RequestClose(x->display(), window);
      if (!ended.empty()) {
        app.Kill();
      }
    }
    pump.join();
    ASSERT_TRUE(shown) << testing::ReadFile(log);
    ASSERT_EQ(ended, "");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->err;
    // The frames and the extracted cover were there while the clip was open.
    EXPECT_TRUE(std::any_of(whileOpen.begin(), whileOpen.end(), [](const std::string& name) {
      return name.starts_with("reelcraft-frames-") && name.ends_with("frame-001.png");
    })) << ::testing::PrintToString(whileOpen);
    EXPECT_TRUE(std::any_of(whileOpen.begin(), whileOpen.end(), [](const std::string& name) {
      return name.starts_with("reelcraft-embedded-cover-");
    })) << ::testing::PrintToString(whileOpen);
    EXPECT_THAT(tmp.made(), ::testing::IsEmpty());
    EXPECT_TRUE(tmp.othersIntact());
  }
}

// In the window: a clip with a cover opened, a cover captured from the picture on show and
// one imported, a snippet made; after shutdown the removal leaves the directory as it was.
TEST(AppTmpTest, EveryCoverAndFrameTheWindowMakesIsRemovedAfterShutdown) {
  testing::TempDir media;
  const fs::path clip = clipWithCover(media.path());
  const fs::path picture = media / "front.png";
  const process::Result made =
      process::Run({.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                             "-i", "testsrc2=size=64x48", "-frames:v", "1", picture.string()}},
                   {}, process::DeadlineIn(60s));
  ASSERT_TRUE(made.ok()) << made.error;
  AppTmpDir tmp;
  const testing::ScopedEnv tmpdir("TMPDIR", tmp.dir.path().string());
  {
    testing::Shell shell;
    appState& state = *shell.state;
    convertScreenState& screen = *shell.screen;
    state.loadVideo(clip.string());
    ASSERT_TRUE(testing::RunUntil([&] { return state.source() != nullptr; }));
    ASSERT_FALSE(screen.convert().CoverArtPath.empty());
    std::vector<std::string> covers;
    const coverChangedFunc onCover = [&covers](const std::string& path) { covers.push_back(path); };
    coverFromCurrentPicture(screen, onCover);
    importCoverFile(screen, picture.string(), onCover);
    ASSERT_TRUE(testing::RunUntil([&] { return covers.size() == 2; }));
    generateSnippet(screen);
    ASSERT_TRUE(testing::RunUntil([&] { return screen.lastSnippet().has_value(); }));
    for (const std::string& cover : covers) {
      EXPECT_EQ(fs::path(cover).parent_path(), tmp.dir.path()) << cover;
    }
    EXPECT_GE(tmp.made().size(), 4u);  // frames, the extracted, captured and imported covers
    state.shutdown();
  }
  RemoveTemporaryFiles();
  EXPECT_THAT(tmp.made(), ::testing::IsEmpty());
  EXPECT_TRUE(tmp.othersIntact());
}

}  // namespace
}  // namespace reelcraft
