// The external player with real ffplay and xdotool on an Xvfb of the test's own (skipped
// where none can start), and its failures with fake tools. Every test ends with no player
// or xdotool child left.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/look_path.h"
#include "core/playback/external_player.h"
#include "core/playback/ffplay_launch.h"
#include "core/process.h"
#include "media_fixtures.h"
#include "test_support.h"
#include "x_server.h"

namespace {

namespace fs = std::filesystem;
namespace rt = reelcraft::testing;
using namespace std::chrono_literals;
using reelcraft::Status;
using reelcraft::player::Controller;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Sends this process's standard error (where the player's start and exit lines go) to a
// file while it lives.
class StderrCapture {
 public:
  explicit StderrCapture(fs::path file) : file_(std::move(file)) {
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // The lines written so far, without their date and time.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& line : rt::SplitLines(rt::ReadFile(file_))) {
      const std::size_t at = line.find(" [");
      lines.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return lines;
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

// A tool on PATH that appends its arguments, as one line, to a record file and then runs the
// real tool with them: the real behaviour, and the calls made visible.
void InstallRecordingWrapper(const fs::path& dir, const std::string& name, const fs::path& record) {
  const auto real = reelcraft::process::LookPath(name);
  ASSERT_TRUE(real.ok()) << real.error().message;
  const fs::path tool = dir / name;
  rt::WriteFile(tool, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record.string() + "'\nexec '" +
                          *real + "' \"$@\"\n");
  fs::permissions(tool, fs::perms::owner_all);
}

std::vector<std::string> RecordedCalls(const fs::path& record, const std::string& prefix) {
  std::vector<std::string> calls;
  if (!fs::exists(record)) {
    return calls;
  }
  for (const std::string& line : rt::SplitLines(rt::ReadFile(record))) {
    if (line.starts_with(prefix)) {
      calls.push_back(line);
    }
  }
  return calls;
}

// A small picture-only clip: enough for a window whose picture visibly moves.
rt::MediaFixture SmallClip(double seconds) {
  rt::MediaFixture recipe;
  recipe.width = 160;
  recipe.height = 120;
  recipe.duration = seconds;
  recipe.audio = false;
  return recipe;
}

// The arguments of an ffplay call without the path at the end.
std::string ArgumentsOf(const std::string& call) {
  return call.substr(0, call.rfind(' '));
}

class ExternalPlayerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    player_.reset();
    std::vector<int> children = rt::ChildProcesses();
    if (x_) {
      std::erase(children, x_->pid());
    }
    EXPECT_THAT(children, IsEmpty()) << "a player or xdotool child outlived the controller";
  }

  // Starts the X server and points the player's environment at it; false (the test skips)
  // when no server can start.
  bool StartX() {
    x_.emplace();
    if (x_->display().empty()) {
      return false;
    }
    env_.push_back(std::make_unique<rt::ScopedEnv>("DISPLAY", x_->display()));
    env_.push_back(std::make_unique<rt::ScopedEnv>("WAYLAND_DISPLAY", std::nullopt));
    env_.push_back(std::make_unique<rt::ScopedEnv>("SDL_VIDEODRIVER", std::nullopt));
    env_.push_back(std::make_unique<rt::ScopedEnv>("SDL_AUDIODRIVER", "dummy"));
    InstallRecordingWrapper(tools_.path(), "ffplay", record_);
    InstallRecordingWrapper(tools_.path(), "xdotool", record_);
    path_.emplace(tools_.path());
    return true;
  }

  const fs::path& Clip() {
    if (clip_.empty()) {
      clip_ = rt::MakeMediaFixture(dir_.path(), "clip.mp4", SmallClip(30));
    }
    return clip_;
  }

  // The player window of the running ffplay, once it shows.
  std::string PlayerWindow() const {
    std::string id;
    rt::Eventually(
        [&] {
          const auto search =
              reelcraft::process::Output({"xdotool", "search", "--name", "^ReelcraftPlayer$"});
          id = search.ok() ? search.out.substr(0, search.out.find('\n')) : "";
          return !id.empty();
        },
        30s, 50ms);
    return id;
  }

  // A digest of the whole screen.
  std::string Grab() const {
    const auto grab = reelcraft::process::Output({"ffmpeg", "-v", "error", "-f", "x11grab",
                                                  "-video_size", "1280x800", "-i", x_->display(),
                                                  "-frames:v", "1", "-f", "md5", "-"});
    return grab.ok() ? grab.out : "grab failed: " + grab.error;
  }

  bool PictureMoves() const {
    const std::string before = Grab();
    std::this_thread::sleep_for(200ms);
    return Grab() != before;
  }

  // The picture has stayed the same over a while that shows several frames of a playing clip.
  bool PictureStill() const {
    const std::string before = Grab();
    std::this_thread::sleep_for(400ms);
    return Grab() == before;
  }

  bool Logged(const std::string& line) const {
    return rt::Eventually(
        [&] {
          const auto lines = stderr_.Lines();
          return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        30s, 20ms);
  }

  rt::TempDir dir_;
  rt::TempDir tools_;
  fs::path record_ = tools_.path() / "calls.txt";
  fs::path clip_;
  std::optional<rt::XServer> x_;
  std::vector<std::unique_ptr<rt::ScopedEnv>> env_;
  std::optional<rt::ScopedPathPrepend> path_;
  StderrCapture stderr_{dir_.path() / "stderr.txt"};
  std::unique_ptr<Controller> player_ = reelcraft::player::New();
};

#define START_X_OR_SKIP()                                                  \
  do {                                                                     \
    if (!StartX()) {                                                       \
      GTEST_SKIP() << "no X server for ffplay and xdotool: " << x_->why(); \
    }                                                                      \
  } while (false)

TEST_F(ExternalPlayerTest, LoadStartsPausedAndTheKeysPauseAndPlayThePicture) {
  START_X_OR_SKIP();
  player_->SetWindow(0, 0, 320, 240);
  ASSERT_TRUE(player_->Load(Clip().string(), 0).ok());
  ASSERT_FALSE(PlayerWindow().empty());

  EXPECT_TRUE(rt::Eventually([&] { return PictureStill(); }, 20s, 0ms))
      << "a loaded player starts paused";
  ASSERT_TRUE(player_->Play().ok());
  EXPECT_TRUE(rt::Eventually([&] { return PictureMoves(); }, 20s, 0ms)) << "play moves it";
  ASSERT_TRUE(player_->Pause().ok());
  EXPECT_TRUE(rt::Eventually([&] { return PictureStill(); }, 20s, 0ms)) << "pause stops it";
  EXPECT_FALSE(PictureMoves()) << "and it stays still";
  ASSERT_TRUE(player_->FullScreen().ok());
}

// Play at once after Load, before the window shows: the pause owed by the paused start is
// dropped rather than sent, so the player plays once its window is up.
TEST_F(ExternalPlayerTest, PlayRightAfterLoadPlaysOnceTheWindowShows) {
  START_X_OR_SKIP();
  player_->SetWindow(0, 0, 320, 240);
  ASSERT_TRUE(player_->Load(Clip().string(), 0).ok());
  const Status played = player_->Play();
  ASSERT_TRUE(played.ok()) << played.error().message;
  ASSERT_FALSE(PlayerWindow().empty());
  EXPECT_TRUE(rt::Eventually([&] { return PictureMoves(); }, 20s, 0ms)) << "it plays";
}

TEST_F(ExternalPlayerTest, StopEndsThePlayerThroughItsQuitKey) {
  START_X_OR_SKIP();
  ASSERT_TRUE(player_->Load(Clip().string(), 0).ok());
  ASSERT_FALSE(PlayerWindow().empty());
  ASSERT_TRUE(player_->Play().ok());

  ASSERT_TRUE(player_->Stop().ok());
  // Ended by its own quit key, not killed, and waited for before Stop returned.
  EXPECT_THAT(stderr_.Lines(), Contains("[ffplay] exit: exit status 0"));
  EXPECT_TRUE(rt::Eventually([&] { return !player_->Seek(1).ok(); }, 30s));
  EXPECT_EQ(player_->Seek(1).error().message, "no source loaded");
  EXPECT_EQ(player_->Pause().error().message, "ffplay not running");
}

TEST_F(ExternalPlayerTest, ThePlayerEndingByItselfClearsTheState) {
  START_X_OR_SKIP();
  const fs::path shortClip = rt::MakeMediaFixture(dir_.path(), "short.mp4", SmallClip(1));
  ASSERT_TRUE(player_->Load(shortClip.string(), 0).ok());
  ASSERT_TRUE(rt::Eventually([&] { return player_->Play().ok(); }, 30s, 50ms));

  EXPECT_TRUE(Logged("[ffplay] exit: exit status 0"));
  EXPECT_TRUE(rt::Eventually([&] { return !player_->Seek(1).ok(); }, 30s));
  EXPECT_EQ(player_->Seek(1).error().message, "no source loaded");
  EXPECT_EQ(player_->Stop().error().message, "ffplay not running");
}

TEST_F(ExternalPlayerTest, SetVolumeSendsOneKeyPerPercent) {
  START_X_OR_SKIP();
  ASSERT_TRUE(player_->Load(Clip().string(), 0).ok());  // at 100
  const std::string window = PlayerWindow();
  ASSERT_FALSE(window.empty());
  struct Case {
    double level;
    int downKeys;
    int upKeys;
  };
  for (const Case& c : {Case{99.4, 1, 0}, Case{49.5, 49, 0}, Case{50.2, 0, 0}, Case{120, 0, 50},
                        Case{-3, 100, 0}}) {
    fs::remove(record_);
    ASSERT_TRUE(player_->SetVolume(c.level).ok()) << c.level;
    EXPECT_EQ(RecordedCalls(record_, "key --window " + window + " 9").size(),
              static_cast<std::size_t>(c.downKeys))
        << c.level;
    EXPECT_EQ(RecordedCalls(record_, "key --window " + window + " 0").size(),
              static_cast<std::size_t>(c.upKeys))
        << c.level;
  }
}

TEST_F(ExternalPlayerTest, SeeksInQuickSuccessionRestartOnceAtTheLastPosition) {
  START_X_OR_SKIP();
  ASSERT_TRUE(player_->Load(Clip().string(), 0).ok());
  ASSERT_TRUE(player_->Seek(1).ok());
  ASSERT_TRUE(player_->Seek(2).ok());
  ASSERT_TRUE(player_->Seek(3.25).ok());
  ASSERT_TRUE(
      rt::Eventually([&] { return RecordedCalls(record_, "-hide_banner").size() == 2; }, 30s));
  // One more seek, long after: the count then shows the three seeks made one restart.
  ASSERT_TRUE(player_->Seek(12.5).ok());
  ASSERT_TRUE(
      rt::Eventually([&] { return RecordedCalls(record_, "-hide_banner").size() >= 3; }, 30s));

  const std::string common =
      "-hide_banner -loglevel error -autoexit -window_title ReelcraftPlayer -noborder -volume 100";
  const std::vector<std::string> starts = RecordedCalls(record_, "-hide_banner");
  ASSERT_EQ(starts.size(), 3U);
  EXPECT_EQ(ArgumentsOf(starts[0]), common);
  EXPECT_EQ(ArgumentsOf(starts[1]), common + " -ss 3.250");
  EXPECT_EQ(ArgumentsOf(starts[2]), common + " -ss 12.500");
  // The restart keeps the player paused: its window gets the pause key.
  EXPECT_TRUE(rt::Eventually(
      [&] {
        const std::vector<std::string> calls = rt::SplitLines(rt::ReadFile(record_));
        const auto last = std::find(calls.begin(), calls.end(), starts[2]);
        return std::any_of(last, calls.end(), [](const std::string& call) {
          return call.starts_with("key --window ") && call.ends_with(" p");
        });
      },
      30s));
}

TEST_F(ExternalPlayerTest, TheWindowIsPlacedWhereTheVideoAreaIs) {
  START_X_OR_SKIP();
  player_->SetWindow(100, 50, 448, 248);
  ASSERT_TRUE(player_->Load(Clip().string(), 0).ok());
  const std::string window = PlayerWindow();
  ASSERT_FALSE(window.empty());

  EXPECT_TRUE(rt::Eventually(
      [&] { return !RecordedCalls(record_, "windowraise " + window).empty(); }, 30s));
  EXPECT_THAT(RecordedCalls(record_, "windowmove"), Contains("windowmove " + window + " 100 50"));
  EXPECT_THAT(RecordedCalls(record_, "windowsize"), Contains("windowsize " + window + " 448 248"));
  const auto geometry =
      reelcraft::process::Output({"xdotool", "getwindowgeometry", "--shell", window});
  EXPECT_THAT(geometry.out, HasSubstr("X=100\nY=50\nWIDTH=448\nHEIGHT=248\n"));
  EXPECT_THAT(RecordedCalls(record_, "-hide_banner"),
              Contains(HasSubstr("-noborder -x 448 -y 248 -volume 100 ")));
}

TEST_F(ExternalPlayerTest, APathStartingWithADashIsPlayedNotTakenForAnOption) {
  START_X_OR_SKIP();
  rt::MakeMediaFixture(dir_.path(), "-x.mp4", SmallClip(30));
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_.path());
  const Status loaded = player_->Load("-x.mp4", 0);
  fs::current_path(cwd);
  ASSERT_TRUE(loaded.ok());

  EXPECT_FALSE(PlayerWindow().empty()) << "ffplay shows the file";
  EXPECT_TRUE(player_->Stop().ok());
  EXPECT_THAT(stderr_.Lines(), Contains("[ffplay] exit: exit status 0"));
}

// Without X11 no window can take the keys: each key fails clearly, and Stop still ends the
// player.
TEST_F(ExternalPlayerTest, KeysFailClearlyWithoutAnX11Display) {
  rt::InstallFakeTool(tools_.path(), "ffplay", "sleep 60\n");
  const rt::ScopedPathPrepend path(tools_.path());
  const fs::path clip = dir_.path() / "clip.mp4";
  rt::WriteFile(clip, "");
  for (const auto& [display, wayland] :
       std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
           {std::nullopt, std::nullopt}, {":99", "wayland-0"}}) {
    const rt::ScopedEnv displayEnv("DISPLAY", display);
    const rt::ScopedEnv waylandEnv("WAYLAND_DISPLAY", wayland);
    ASSERT_TRUE(player_->Load(clip.string(), 0).ok());

    const Status played = player_->Play();
    ASSERT_FALSE(played.ok());
    EXPECT_EQ(played.error().message,
              "cannot send a key to ffplay: no X11 display to reach its window");
    EXPECT_EQ(player_->FullScreen().error().message, played.error().message);
    EXPECT_TRUE(player_->Stop().ok());
    EXPECT_THAT(rt::ChildProcesses(), IsEmpty()) << "Stop ended the player";
  }
}

// ffplay never reads its standard input, so the copies of the keys written there pile up in
// the pipe: a long session's keys must never fill it and block the controller.
TEST_F(ExternalPlayerTest, KeysNeverBlockOnAPlayerThatReadsNoInput) {
  rt::InstallFakeTool(tools_.path(), "ffplay", "sleep 120\n");
  const rt::ScopedPathPrepend path(tools_.path());
  const rt::ScopedEnv noDisplay("DISPLAY", std::nullopt);
  ASSERT_TRUE(player_->Load((dir_.path() / "clip.mp4").string(), 0).ok());

  std::atomic<bool> done = false;
  std::thread keys([&] {
    // More bytes than a pipe holds (64 KiB on Linux).
    for (int i = 0; i < 70000; ++i) {
      (void)player_->Play();  // fails (no window), so the player stays paused
    }
    done = true;
  });
  const bool finished = rt::Eventually([&] { return done.load(); }, 60s, 10ms);
  if (!finished) {
    for (const int child : rt::ChildProcesses()) {
      ::kill(child, SIGKILL);  // ends the blocked write
    }
  }
  keys.join();
  EXPECT_TRUE(finished) << "a key write blocked on the full input pipe";
  EXPECT_TRUE(player_->Stop().ok());
}

TEST_F(ExternalPlayerTest, BadCallsFailWithTheirErrors) {
  EXPECT_EQ(player_->Seek(3).error().message, "no source loaded");
  EXPECT_EQ(player_->Pause().error().message, "ffplay not running");
  EXPECT_EQ(player_->FullScreen().error().message, "ffplay not running");
  EXPECT_TRUE(player_->SetVolume(40).ok()) << "stored for the next start";

  rt::InstallFakeTool(tools_.path(), "ffplay", "record " + record_.string() + "\nsleep 60\n");
  {
    const rt::ScopedPathPrepend path(tools_.path());
    EXPECT_EQ(player_->Load(" \t", 0).error().message, "no input path set");
    ASSERT_TRUE(player_->Load("/nowhere/clip.mp4", 0).ok());
    // The started player writes its record on its own time.
    rt::Eventually(
        [&] { return rt::ReadFile(record_).find("/nowhere/clip.mp4\n--\n") != std::string::npos; },
        30s, 10ms);
    EXPECT_THAT(rt::ReadFile(record_), HasSubstr("-volume\n40\n/nowhere/clip.mp4\n--\n"));
    player_->Close();
    EXPECT_THAT(rt::ChildProcesses(), IsEmpty());
    EXPECT_EQ(player_->Seek(3).error().message, "no source loaded");
  }

  const rt::ScopedEnv noPath("PATH", dir_.path().string());
  const Status missing = player_->Load("/nowhere/clip.mp4", 0);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message,
            "ffplay not found in PATH: exec: \"ffplay\": executable file not found in $PATH");
}

// The command line and environment of a start, for the window targets and offsets the pane
// asks for.
TEST(FfplayLaunchTest, WindowAndOffsetShapeTheCommand) {
  const rt::ScopedEnv driver("SDL_VIDEODRIVER", std::nullopt);
  const rt::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  using Env = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    reelcraft::player::WindowTarget window;
    double offset;
    std::vector<std::string> tail;
    std::optional<std::string> position = std::nullopt;
  };
  const std::vector<std::string> head = {"-hide_banner", "-loglevel",     "error",
                                         "-autoexit",    "-window_title", "ReelcraftPlayer",
                                         "-noborder"};
  for (const Case& c : {
           Case{{100, 50, 448, 248},
                12.5,
                {"-x", "448", "-y", "248", "-volume", "70", "-ss", "12.500", "./-a.mp4"},
                "100,50"},
           Case{{0, 0, 448, 248}, 0, {"-x", "448", "-y", "248", "-volume", "70", "./-a.mp4"}},
           Case{{0, 0, 0, 0}, -1, {"-volume", "70", "./-a.mp4"}},
       }) {
    const auto launch = reelcraft::player::PlanFfplayLaunch("-a.mp4", c.offset, 70, c.window);
    std::vector<std::string> want = head;
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(launch.args, want);
    const Env& env = launch.extraEnv;
    const auto position = std::find_if(env.begin(), env.end(), [](const auto& entry) {
      return entry.first == "SDL_VIDEO_WINDOW_POS";
    });
    EXPECT_EQ(position == env.end() ? std::nullopt : std::optional(position->second), c.position);
    EXPECT_THAT(env, Contains(std::pair<std::string, std::string>("SDL_VIDEODRIVER", "x11")));
  }

  const rt::ScopedEnv presetDriver("SDL_VIDEODRIVER", "dummy");
  for (const auto& entry : reelcraft::player::PlanFfplayLaunch("a.mp4", 0, 0, {}).extraEnv) {
    EXPECT_NE(entry.first, "SDL_VIDEODRIVER") << "a driver already chosen is kept";
  }
}

}  // namespace
