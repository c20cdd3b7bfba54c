// The real executable killed (SIGKILL) during "CONVERT NOW" cannot remove its staged file: the
// hidden file stays in the output's folder, where the folder walk does not offer it as a video,
// and the next run that writes into that folder removes it. On an X server of the test's own,
// the conversion started with the key a user presses (Ctrl+Return, typed through xdotool).
// The killed application's ffmpeg is killed by the test, so the test holds whether or not the
// application's children die with it. Skipped, with the reason, where no X server can be
// started.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "core/media/video_files.h"
#include "core/process.h"
#include "media_fixtures.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The application on `clip`, on that display, with its log and storage in `dir`.
class RunningApp {
 public:
  RunningApp(const testing::XServer& x, const fs::path& clip, const fs::path& dir)
      : log_(dir / "reelcraft.log"),
        app_(process::Process::Start(
            {.argv = {testing::ReelcraftBinary().string(), clip.string()},
             .output = process::Output::Capture,
             .errorOutput = process::ErrorOutput::Capture,
             .extraEnv = testing::ReelcraftX11Environment(x.display(), dir)})) {
    if (app_.started()) {
      pump_ = std::thread([this] { app_.Pump({}, {}, process::DeadlineIn(300s)); });
    }
  }
  ~RunningApp() {
    app_.Kill();
    if (pump_.joinable()) {
      pump_.join();
    }
  }
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  pid_t pid() const { return app_.pid(); }
  std::string log() const { return testing::ReadFile(log_); }
  bool Logged(const std::string& text, std::chrono::milliseconds within = 60s) const {
    return testing::Eventually([&] { return log().find(text) != std::string::npos; }, within, 20ms);
  }

  // Presses Ctrl+Return in the application's window once the clip is shown, until the
  // conversion starts: a key that arrives while the window is still being set up (before it
  // takes the keyboard) is lost, and once the run is under way a further press does nothing.
  std::string ConvertNow(const testing::XServer& x) const {
    if (!app_.started() || !Logged("[MODULE] showing module convert after load")) {
      return "the clip was not shown: " + log();
    }
    const std::map<std::string, std::string> display = {{"DISPLAY", x.display()}};
    for (int attempt = 0; attempt < 8; ++attempt) {
      // A search or a focus can fail while the screen's native windows come and go: it is
      // asked again.
      const std::string window = testing::FindMainWindow(x.display(), pid());
      if (!window.empty() &&
          testing::RunProgram({"xdotool", "windowfocus", "--sync", window}, display).exitCode ==
              0 &&
          testing::RunProgram({"xdotool", "key", "ctrl+Return"}, display).exitCode == 0 &&
          Logged("[FFMPEG] convert status: Preparing conversion", 3s)) {
        return {};
      }
    }
    return "the conversion did not start: " + log();
  }

  // Ends the process at once, as `kill -9` does.
  void KillNow() {
    ::kill(app_.pid(), SIGKILL);
    if (pump_.joinable()) {
      pump_.join();
    }
  }

 private:
  fs::path log_;
  process::Process app_;
  std::thread pump_;
};

// The ffmpeg the application runs.
std::optional<int> ffmpegOf(pid_t app) {
  for (const int child : testing::ChildProcessesOf(app)) {
    if (testing::ReadFile(fs::path("/proc") / std::to_string(child) / "comm") == "ffmpeg\n") {
      return child;
    }
  }
  return std::nullopt;
}

TEST(KilledRunTest, TheNextRunInTheFolderRemovesTheStagedFileAKilledRunLeft) {
  const testing::XServer x;
  if (x.display().empty()) {
    GTEST_SKIP() << "no X server could be started: " << x.why();
  }
  testing::TempDir media;
  testing::MediaFixture recipe;
  recipe.duration = 60;  // long enough to be killed while ffmpeg writes
  const fs::path clip = testing::MakeMediaFixture(media.path(), "clip.mp4", recipe);
  const fs::path output = media / "clip-convert.mp4";

  fs::path left;
  {
    const testing::TempDir run;
    RunningApp app(x, clip, run.path());
    ASSERT_EQ(app.ConvertNow(x), "");
    // Once ffmpeg writes its staged file, the application and then its ffmpeg are killed.
    const std::string ownName = ".clip-convert.part-" + std::to_string(app.pid()) + "-";
    ASSERT_TRUE(testing::Eventually([&] {
      for (const fs::path& staged : testing::StagedFiles(media.path())) {
        std::error_code ec;
        if (staged.filename().string().starts_with(ownName) && fs::file_size(staged, ec) > 0 &&
            !ec) {
          left = staged;
          return true;
        }
      }
      return false;
    })) << app.log();
    const std::optional<int> ffmpeg = ffmpegOf(app.pid());
    ASSERT_TRUE(ffmpeg.has_value()) << "no ffmpeg under the application";
    std::optional<testing::WatchedProcess> watched;
    watched.emplace(*ffmpeg);
    app.KillNow();
    watched.reset();  // killed, if it did not end with the application
  }
  ASSERT_TRUE(fs::exists(left));
  EXPECT_FALSE(fs::exists(output));
  EXPECT_THAT(findVideoFiles(media.path().string()), ::testing::ElementsAre(clip.string()));

  const testing::TempDir run;
  RunningApp next(x, clip, run.path());
  ASSERT_EQ(next.ConvertNow(x), "");
  EXPECT_TRUE(next.Logged("[FFMPEG] removed the staged file of an ended run: " + left.string()))
      << next.log();
  EXPECT_FALSE(fs::exists(left));
  ASSERT_TRUE(next.Logged("[FFMPEG] convert completed: " + output.string(), 120s)) << next.log();
  const Expected<videoSource> converted = probeVideo(output.string());
  ASSERT_TRUE(converted.ok()) << converted.error().message;
  EXPECT_NEAR(converted->Duration, 60, 0.5);
  EXPECT_TRUE(testing::StagedFiles(media.path()).empty());
}

}  // namespace
}  // namespace reelcraft
