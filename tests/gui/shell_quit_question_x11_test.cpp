// The real executable on a real X server, started with two files (a batch: two jobs queued,
// the queue not started): Ctrl+Q asks before the waiting jobs go, Escape keeps them and the
// application, and "Quit" then ends it as a closed window does.
// Skipped, with the reason, where no X server can be started.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/process.h"
#include "media_fixtures.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kAsked = "[UI] close asked while jobs wait in the queue";

size_t count(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    ++n;
  }
  return n;
}

// Waits until the log holds `line` at least `times` times; false when the application ends
// first or a minute passes.
bool waitForLines(const fs::path& log, const std::string& line, size_t times,
                  const std::future<process::Result>& ended) {
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (count(testing::ReadFile(log), line) < times) {
    if (std::chrono::steady_clock::now() > giveUp ||
        ended.wait_for(0s) == std::future_status::ready) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string xdotool(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  const process::Result ran = process::Run(
      {.argv = std::move(args), .extraEnv = {{"DISPLAY", display}}}, {}, process::DeadlineIn(60s));
  return ran.ok() ? ran.out : "error: " + ran.error;
}

// The visible window of that process with that title, or "".
std::string findWindow(const std::string& display, pid_t pid, const std::string& title) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string found =
        xdotool(display, {"search", "--all", "--sync", "--onlyvisible", "--pid",
                          std::to_string(pid), "--name", "^" + title + "$"});
    if (!found.empty() && !found.starts_with("error")) {
      return found.substr(0, found.find('\n'));
    }
    std::this_thread::sleep_for(200ms);
  }
  return {};
}

// Whether no visible window of that process has that title any more, within ten seconds.
bool windowGone(const std::string& display, pid_t pid, const std::string& title) {
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < giveUp) {
    const std::string found = xdotool(display, {"search", "--all", "--onlyvisible", "--pid",
                                                std::to_string(pid), "--name", "^" + title + "$"});
    if (found.empty() || found.starts_with("error")) {
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Keys typed into a window once it has the keyboard.
void typeInto(const std::string& display, const std::string& window,
              const std::vector<std::string>& keys) {
  xdotool(display, {"windowfocus", "--sync", window});
  std::vector<std::string> args = {"key"};
  args.insert(args.end(), keys.begin(), keys.end());
  xdotool(display, args);
}

TEST(QuitQuestionOnX11Test, CtrlQWithJobsWaitingAsksAndKeepsThemUntilQuit) {
  const testing::XServer x;
  if (x.display().empty()) {
    GTEST_SKIP() << "no X server could be started: " << x.why();
  }
  testing::TempDir dir;
  const fs::path first = MakeMediaFixture(dir.path(), "first.mp4", testing::ShortClip());
  const fs::path second = MakeMediaFixture(dir.path(), "second.mp4", testing::ShortClip());
  const fs::path log = dir / "reelcraft.log";
  process::Process app = process::Process::Start(
      {.argv = {testing::ReelcraftBinary().string(), first.string(), second.string()},
       .output = process::Output::Capture,
       .errorOutput = process::ErrorOutput::Capture,
       .extraEnv = testing::ReelcraftX11Environment(x.display(), dir.path())});
  ASSERT_TRUE(app.started());
  const pid_t pid = app.pid();
  std::promise<process::Result> done;
  std::future<process::Result> ended = done.get_future();
  std::thread pump([&] { done.set_value(app.Pump({}, {}, process::DeadlineIn(180s))); });
  struct Joiner {
    std::thread& t;
    process::Process& p;
    ~Joiner() {
      p.Kill();
      t.join();
    }
  } joiner{pump, app};

  // The batch tells what it queued once its videos are loaded.
  ASSERT_FALSE(findWindow(x.display(), pid, "Batch Add").empty()) << testing::ReadFile(log);
  const std::string window = findWindow(x.display(), pid, "Reelcraft");
  ASSERT_FALSE(window.empty());

  // Ctrl+Q in the window: the question, not the end.
  typeInto(x.display(), window, {"ctrl+q"});
  ASSERT_TRUE(waitForLines(log, kAsked, 1, ended)) << "quit without asking; log:\n"
                                                   << testing::ReadFile(log);
  std::string question = findWindow(x.display(), pid, "Quit");
  ASSERT_FALSE(question.empty());

  // Escape answers "Keep Jobs": the question goes, the application stays, and asks again.
  // On a loaded machine a key may come before the dialog has the keyboard: up to three tries.
  bool kept = false;
  for (int attempt = 0; attempt < 3 && !kept; ++attempt) {
    typeInto(x.display(), question, {"Escape"});
    kept = windowGone(x.display(), pid, "Quit");
  }
  ASSERT_TRUE(kept);
  typeInto(x.display(), window, {"ctrl+q"});
  ASSERT_TRUE(waitForLines(log, kAsked, 2, ended)) << testing::ReadFile(log);
  EXPECT_EQ(count(testing::ReadFile(log), "[UI] shutting down"), 0U);

  // Tab moves to "Quit", space presses it: the application ends as a closed window does.
  question = findWindow(x.display(), pid, "Quit");
  ASSERT_FALSE(question.empty());
  for (int attempt = 0; attempt < 3; ++attempt) {
    typeInto(x.display(), question, {"Tab", "space"});
    if (ended.wait_for(10s) == std::future_status::ready) {
      break;
    }
  }
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready) << testing::ReadFile(log);
  const process::Result ran = ended.get();
  EXPECT_TRUE(ran.ok()) << ran.error << "\n" << ran.err;
  const std::string logText = testing::ReadFile(log);
  EXPECT_EQ(count(logText, "[UI] shutting down"), 1U);
  EXPECT_EQ(count(logText, "received signal"), 0U);
}

}  // namespace
}  // namespace reelcraft
