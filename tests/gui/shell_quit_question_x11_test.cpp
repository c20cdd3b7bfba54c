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

// Whether no visible window of that process has that title any more, within ten seconds.
bool windowGone(const std::string& display, pid_t pid, const std::string& title) {
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < giveUp) {
    const std::string found =
        testing::Xdotool(display, {"search", "--all", "--onlyvisible", "--pid", std::to_string(pid),
                                   "--name", "^" + title + "$"});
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
  testing::Xdotool(display, {"windowfocus", "--sync", window});
  std::vector<std::string> args = {"key"};
  args.insert(args.end(), keys.begin(), keys.end());
  testing::Xdotool(display, args);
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
  testing::LaunchedApp app({first.string(), second.string()},
                           testing::ReelcraftX11Environment(x.display(), dir.path()), 180s);
  ASSERT_TRUE(app.started());
  const pid_t pid = app.pid();
  std::future<process::Result>& ended = app.ended();

  // The batch tells what it queued once its videos are loaded.
  ASSERT_FALSE(testing::FindWindowSearchingAgain(x.display(), pid, "Batch Add").empty())
      << testing::ReadFile(log);
  const std::string window = testing::FindWindowSearchingAgain(x.display(), pid, "Reelcraft");
  ASSERT_FALSE(window.empty());

  // Ctrl+Q in the window: the question, not the end.
  typeInto(x.display(), window, {"ctrl+q"});
  ASSERT_TRUE(testing::WaitForLogLine(log, kAsked, ended, 60s)) << "quit without asking; log:\n"
                                                                << testing::ReadFile(log);
  std::string question = testing::FindWindowSearchingAgain(x.display(), pid, "Quit");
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
  ASSERT_TRUE(testing::WaitForLogLine(log, kAsked, ended, 60s, 2)) << testing::ReadFile(log);
  EXPECT_EQ(testing::CountOf(testing::ReadFile(log), "[UI] shutting down"), 0U);

  // Tab moves to "Quit", space presses it: the application ends as a closed window does.
  question = testing::FindWindowSearchingAgain(x.display(), pid, "Quit");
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
  EXPECT_EQ(testing::CountOf(logText, "[UI] shutting down"), 1U);
  EXPECT_EQ(testing::CountOf(logText, "received signal"), 0U);
}

}  // namespace
}  // namespace reelcraft
