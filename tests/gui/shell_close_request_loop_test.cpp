// The window manager's close request, sent to the real executable again and again: a fresh
// process each time, at varied delays after its window is on screen, some after a click or
// two. Four applications run side by side, each on an Xvfb of its own, so the machine is
// busy the way a desktop is. Every close must end the process as a closed window does: the
// shutdown logged, status 0, no signal needed, nothing left behind.
// Skipped, with the reason, where no X server can be started.

#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/process.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kLanes = 4;
constexpr int kRunsPerLane = 50;
// After the window is mapped; the first ones race the end of start-up.
constexpr std::array kDelays = {0ms, 40ms, 150ms, 500ms, 1200ms, 2500ms};
// A closed window ends the process well within this, even under sanitizers on a busy machine.
constexpr auto kExitWithin = 10s;

std::string lastChars(const std::string& text, size_t count) {
  return text.substr(text.size() > count ? text.size() - count : 0);
}

// One run; an empty text when the close ended the application as it should, else what went
// wrong.
std::string closeOnce(const testing::XServer& x, int run) {
  testing::TempDir dir;
  const fs::path log = dir / "reelcraft.log";
  testing::LaunchedApp app({}, testing::ReelcraftX11Environment(x.display(), dir.path()), 120s);
  if (!app.started()) {
    return "the application did not start";
  }
  const pid_t pid = app.pid();
  std::future<process::Result>& result = app.ended();

  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (testing::ReadFile(log).find("[UI] main menu rendered with 8 modules") ==
         std::string::npos) {
    if (std::chrono::steady_clock::now() > giveUp ||
        result.wait_for(0s) == std::future_status::ready) {
      return "no main menu: " + testing::ReadFile(log);
    }
    std::this_thread::sleep_for(5ms);
  }
  const std::string window = testing::FindMainWindow(x.display(), pid);
  if (window.empty()) {
    return "no visible window";
  }
  std::this_thread::sleep_for(kDelays[static_cast<size_t>(run) % kDelays.size()]);
  std::minstd_rand random(static_cast<unsigned>(run));
  for (int click = 0; click < run % 3; ++click) {
    const int px = static_cast<int>(random() % 1280);
    const int py = static_cast<int>(random() % 800);
    if (const std::string error = testing::Click(x.display(), window, px, py); !error.empty()) {
      return "click failed: " + error;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
  }

  if (const std::string error = testing::RequestClose(x.display(), window); !error.empty()) {
    return "close request not sent: " + error;
  }
  if (result.wait_for(kExitWithin) != std::future_status::ready) {
    // Still there: say whether it still answers, then end it.
    ::kill(pid, SIGTERM);
    const bool answers = result.wait_for(10s) == std::future_status::ready;
    return std::string("the close request was ignored; ") +
           (answers ? "SIGTERM ended it" : "it does not answer SIGTERM either") + "\nlog tail:\n" +
           lastChars(testing::ReadFile(log), 2000);
  }
  const process::Result ran = result.get();
  const std::string logText = testing::ReadFile(log);
  if (!ran.ok() || ran.exitCode != 0) {
    return "exit: " + ran.error + "\n" + ran.err;
  }
  if (logText.find("[UI] shutting down") == std::string::npos ||
      logText.find("received signal") != std::string::npos) {
    return "not the closed window's way out:\n" + logText;
  }
  return {};
}

TEST(CloseRequestLoopTest, EveryCloseRequestEndsAFreshApplication) {
  // The servers start first, so a missing one skips the test before anything runs.
  std::vector<std::unique_ptr<testing::XServer>> servers;
  for (int lane = 0; lane < kLanes; ++lane) {
    servers.push_back(std::make_unique<testing::XServer>());
    if (servers.back()->display().empty()) {
      GTEST_SKIP() << "no X server could be started: " << servers.back()->why();
    }
  }
  // Orphans of the applications become this process's children, so none can hide.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  std::mutex mu;
  std::vector<std::string> failures;  // guarded by mu
  std::vector<std::thread> lanes;
  lanes.reserve(kLanes);
  for (int lane = 0; lane < kLanes; ++lane) {
    lanes.emplace_back([&, lane] {
      for (int i = 0; i < kRunsPerLane; ++i) {
        const int run = lane * kRunsPerLane + i;
        if (std::string failure = closeOnce(*servers[static_cast<size_t>(lane)], run);
            !failure.empty()) {
          std::lock_guard lock(mu);
          failures.push_back("run " + std::to_string(run) + ": " + failure);
        }
      }
    });
  }
  for (std::thread& t : lanes) {
    t.join();
  }
  std::cout << "close requests: " << kLanes * kRunsPerLane << ", failed: " << failures.size()
            << "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kLanes * kRunsPerLane
                                << " failed; the first:\n"
                                << (failures.empty() ? "" : failures.front());

  std::vector<int> children = testing::ChildProcesses();
  for (const auto& server : servers) {
    std::erase(children, static_cast<int>(server->pid()));
  }
  EXPECT_TRUE(children.empty()) << "left behind: " << children.size();
}

}  // namespace
}  // namespace reelcraft
