// The real executable killed with SIGKILL while its tools run: during "CONVERT NOW", during a
// re-encoded snippet and while ffplay plays a snippet ("Play" of "Snippet Created"). No
// shutdown of its own can run then, yet every ffmpeg and ffplay it started must end with it
// instead of running on as an orphan. The children are taken from the application's own
// entries in /proc (its threads' children), watched through pidfds before the kill.
// Skipped, with the reason, where no X server can be started (the controls are clicked).

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/process.h"
#include "media_fixtures.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the convert screen's controls are in the 1280x800 window.
struct Spot {
  int x, y;
};
constexpr Spot kConvertNow{1231, 776};
constexpr Spot kGenerateSnippet{65, 730};

// The application's children (of every thread of it) that run `program`, each with its
// arguments.
std::vector<std::pair<pid_t, std::vector<std::string>>> childrenRunning(
    pid_t app, const std::string& program) {
  std::vector<std::pair<pid_t, std::vector<std::string>>> found;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(app) + "/task", error)) {
    std::istringstream children(testing::ReadFile(task.path() / "children"));
    for (pid_t child = 0; children >> child;) {
      const fs::path proc = "/proc/" + std::to_string(child);
      if (testing::ReadFile(proc / "comm") != program + "\n") {
        continue;
      }
      std::vector<std::string> args;
      std::istringstream cmdline(testing::ReadFile(proc / "cmdline"));
      for (std::string arg; std::getline(cmdline, arg, '\0');) {
        args.push_back(arg);
      }
      found.emplace_back(child, std::move(args));
    }
  }
  return found;
}

// Runs the calling thread, and so what it starts, on one CPU while it lives: the tools the
// application starts then take long enough to be caught running.
class OneCpu {
 public:
  OneCpu() {
    ::sched_getaffinity(0, sizeof(saved_), &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ::sched_setaffinity(0, sizeof(one), &one);
  }
  ~OneCpu() { ::sched_setaffinity(0, sizeof(saved_), &saved_); }
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;

 private:
  cpu_set_t saved_{};
};

// The application opened on a clip on that display, its output pumped on a thread of its own.
class RunningApp {
 public:
  RunningApp(const testing::XServer& x, const fs::path& clip, bool oneCpu,
             const std::vector<std::pair<std::string, std::string>>& extraEnv = {})
      : display_(x.display()) {
    auto env = testing::ReelcraftX11Environment(display_, dir_.path());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    env.emplace_back("REELCRAFT_AUDIO_DEVICE", "null");
    env.emplace_back("SDL_AUDIODRIVER", "dummy");
    std::optional<OneCpu> pinned;
    if (oneCpu) {
      pinned.emplace();
    }
    app_ = process::Process::Start({.argv = {testing::ReelcraftBinary().string(), clip.string()},
                                    .output = process::Output::Capture,
                                    .errorOutput = process::ErrorOutput::Capture,
                                    .extraEnv = env});
    pinned.reset();
    if (app_.started()) {
      pump_ = std::thread([this] { result_ = app_.Pump({}, {}, process::DeadlineIn(300s)); });
    }
  }
  ~RunningApp() {
    if (pump_.joinable()) {
      app_.Kill();
      pump_.join();
    }
  }
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  pid_t pid() const { return app_.pid(); }
  std::string log() const { return testing::ReadFile(dir_ / "reelcraft.log"); }
  bool logged(const std::string& line, std::chrono::seconds within) const {
    return testing::Eventually([&] { return log().find(line) != std::string::npos; }, within, 20ms);
  }
  // Ends the application with SIGKILL and waits until it has been reaped.
  process::Result killHard() {
    ::kill(app_.pid(), SIGKILL);
    return ended();
  }
  // Waits until the application has ended on its own and has been reaped.
  process::Result ended() {
    pump_.join();
    return result_;
  }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  testing::TempDir dir_;
  process::Process app_;
  std::thread pump_;
  process::Result result_;
};

enum class Work { ConvertNow, Snippet, SnippetPlay };

// Starts the work in the shown convert screen; an error text, empty once it runs.
std::string startWork(RunningApp& app, Work work) {
  // A search can fail while the screen's native windows come and go: it is asked again.
  std::string window;
  for (int attempt = 0; attempt < 5 && window.empty(); ++attempt) {
    window = testing::FindMainWindow(app.display(), app.pid());
  }
  if (window.empty()) {
    return "no window";
  }
  // The pointer may rest on the spot already (an earlier case clicked there): a click
  // without a motion into the new window first can go unseen, so it moves away, and the
  // screen gets a moment to settle after its first showing.
  std::this_thread::sleep_for(1s);
  (void)testing::RunProgram({"xdotool", "mousemove", "--window", window, "640", "400"},
                            {{"DISPLAY", app.display()}});
  const Spot spot = work == Work::ConvertNow ? kConvertNow : kGenerateSnippet;
  if (std::string error = testing::Click(app.display(), window, spot.x, spot.y); !error.empty()) {
    return "click: " + error;
  }
  if (work == Work::ConvertNow) {
    return app.logged("[FFMPEG] convert status: Running ffmpeg", 60s) ? "" : "no conversion";
  }
  if (!app.logged("[FFMPEG] snippet command:", 60s)) {
    return "no snippet";
  }
  if (work == Work::Snippet) {
    return {};
  }
  // "OK" has the focus; "Play" comes next.
  std::string dialog;
  for (int attempt = 0; attempt < 5 && dialog.empty(); ++attempt) {
    dialog = testing::FindWindow(app.display(), "Snippet Created", app.pid());
  }
  if (dialog.empty()) {
    return "no \"Snippet Created\"";
  }
  if (std::string error = testing::TypeInto(app.display(), dialog, {"Tab", "space"});
      !error.empty()) {
    return "keys: " + error;
  }
  return app.logged("[UI] playing snippet", 30s) ? "" : "no play";
}

// The children that run `program` once one of them has an argument holding `naming` (the
// run asked for), with whatever else of that program runs beside it (a check of the encoders,
// say); empty when that run does not show within 30 s.
std::vector<pid_t> waitForRun(const RunningApp& app, const std::string& program,
                              const std::string& naming) {
  std::vector<pid_t> pids;
  const bool shown = testing::Eventually(
      [&] {
        pids.clear();
        bool wanted = false;
        for (const auto& [pid, args] : childrenRunning(app.pid(), program)) {
          pids.push_back(pid);
          wanted = wanted || std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
                     return arg.find(naming) != std::string::npos;
                   });
        }
        return wanted;
      },
      30s, 10ms);
  return shown ? pids : std::vector<pid_t>{};
}

// A WMV clip (its snippet is always re-encoded) with frames big enough that on one CPU the
// conversion and the snippet run for many seconds.
fs::path bigClip(const fs::path& dir) {
  testing::MediaFixture recipe;
  recipe.width = 1920;
  recipe.height = 1080;
  recipe.duration = 30;
  recipe.videoCodec = "wmv2";
  recipe.audioCodec = "wmav2";
  recipe.extraOutputArgs = {"-b:v", "2M"};
  return testing::MakeMediaFixture(dir, "clip.wmv", recipe);
}

TEST(AppDeathTest, EveryToolTheApplicationStartedDiesWithItsKill) {
  testing::XServer x;
  if (x.display().empty()) {
    GTEST_SKIP() << "no X server could be started: " << x.why();
  }
  testing::TempDir media;
  const fs::path clip = bigClip(media.path());

  struct Case {
    const char* name;
    Work work;
    const char* program;  // the child that must die with the application
    const char* naming;   // part of an argument that tells it from the application's other runs
    bool oneCpu;
  };
  const std::vector<Case> cases = {
      {"CONVERT NOW", Work::ConvertNow, "ffmpeg", "clip-convert", true},
      {"re-encoded snippet", Work::Snippet, "ffmpeg", "clip-snippet-", true},
      {"snippet Play", Work::SnippetPlay, "ffplay", "clip-snippet-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningApp app(x, clip, c.oneCpu);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.logged("[MODULE] showing module convert after load", 120s)) << app.log();
    const std::string started = startWork(app, c.work);
    ASSERT_EQ(started, "") << app.log();
    const std::vector<pid_t> pids = waitForRun(app, c.program, c.naming);
    ASSERT_FALSE(pids.empty()) << "no " << c.program << " child for " << c.naming << "\n"
                               << app.log();
    std::vector<std::unique_ptr<testing::WatchedProcess>> children;
    for (pid_t pid : pids) {
      children.push_back(std::make_unique<testing::WatchedProcess>(pid));
      ASSERT_TRUE(children.back()->watching()) << pid;
    }
    const process::Result ended = app.killHard();
    EXPECT_EQ(ended.signal, SIGKILL) << ended.error;
    for (size_t i = 0; i < pids.size(); ++i) {
      // Killed with the application, it ends at once; the bound only keeps a failure from
      // hanging. One that survived is killed when its watch goes.
      const bool died = children[i]->EndsWithin(5s);
      EXPECT_TRUE(died) << c.program << " " << pids[i] << " outlived the application";
      std::cout << c.name << ": " << c.program << " " << pids[i]
                << (died ? " ended with the application\n" : " outlived the application\n");
    }
  }
}

// The X server dies while "CONVERT NOW" runs: the toolkit ends the process when its connection
// breaks, and the application's shutdown runs first, so ffmpeg is stopped, its staged file
// removed and the temporary files gone, as after a closed window.
TEST(AppDeathTest, TheLostXServerEndsTheConversionWithTheApplication) {
  testing::TempDir media;
  const fs::path clip = bigClip(media.path());
  std::optional<testing::XServer> x;
  x.emplace();
  if (x->display().empty()) {
    GTEST_SKIP() << "no X server could be started: " << x->why();
  }
  const testing::TempDir tmp;
  RunningApp app(*x, clip, true, {{"TMPDIR", tmp.path().string()}});
  ASSERT_GT(app.pid(), 0);
  ASSERT_TRUE(app.logged("[MODULE] showing module convert after load", 120s)) << app.log();
  ASSERT_EQ(startWork(app, Work::ConvertNow), "") << app.log();
  const std::vector<pid_t> pids = waitForRun(app, "ffmpeg", "clip-convert");
  ASSERT_FALSE(pids.empty()) << app.log();
  std::vector<std::unique_ptr<testing::WatchedProcess>> children;
  for (pid_t pid : pids) {
    children.push_back(std::make_unique<testing::WatchedProcess>(pid));
  }
  ASSERT_FALSE(testing::StagedFiles(media.path()).empty());
  ASSERT_FALSE(fs::is_empty(tmp.path()));  // the preview frames

  ::kill(x->pid(), SIGKILL);
  const process::Result ended = app.ended();
  x.reset();
  const std::string log = app.log();
  EXPECT_EQ(ended.exitCode, 1) << ended.error << "\n" << ended.err;
  EXPECT_NE(log.find("The X11 connection broke"), std::string::npos) << log;
  for (size_t i = 0; i < pids.size(); ++i) {
    EXPECT_TRUE(children[i]->EndsWithin(5s)) << "ffmpeg " << pids[i] << " outlived the application";
  }
  EXPECT_NE(log.find("[UI] shutting down"), std::string::npos) << log;
  EXPECT_THAT(testing::StagedFiles(media.path()), ::testing::IsEmpty());
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace reelcraft
