#pragma once

// Fresh launches of the real executable closed by the window manager's close request, as on
// a bare X server: no window manager, DISPLAY set, an empty XDG_RUNTIME_DIR of the
// application's own (mode 0700) and no session bus. Each launch gets the request at a random
// moment of its first 6 s (as soon as its window exists, when that comes later), from a
// client that finds the window by its _NET_WM_PID and WM_NAME, and must end as a closed window
// ends: the request logged, the shutdown logged, status 0, no signal needed. Lanes run side by
// side, each on an X server of its own.

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/process.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft::testing {

inline constexpr std::chrono::milliseconds kCloseMomentsWithin{6000};

// One launch closed at `moment` after its start; empty when it ended as it should, else what
// went wrong.
inline std::string CloseLaunchAt(const XServer& x, std::chrono::milliseconds moment) {
  namespace fs = std::filesystem;
  const TempDir dir;
  const fs::path log = dir / "reelcraft.log";
  const fs::path runtime = dir / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  auto env = ReelcraftX11Environment(x.display(), dir.path());
  env.emplace_back("XDG_RUNTIME_DIR", runtime.string());
  const auto started = std::chrono::steady_clock::now();
  LaunchedApp app({}, env, 120s);
  if (!app.started()) {
    return "the application did not start";
  }
  const pid_t pid = app.pid();
  std::future<process::Result>& ended = app.ended();
  auto failed = [&](const std::string& what) {
    const std::string text = ReadFile(log);
    return what + " (close at " + std::to_string(moment.count()) + " ms)\nlog tail:\n" +
           text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
  };

  std::string error;
  xcb_window_t window = 0;
  while ((window = FindWindowOfProcess(x.display(), pid, "Reelcraft", error)) == 0) {
    if (!error.empty()) {
      return failed("the window cannot be looked for: " + error);
    }
    if (ended.wait_for(0s) == std::future_status::ready ||
        std::chrono::steady_clock::now() - started > 60s) {
      return failed("no window");
    }
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_until(started + moment);
  if (error = RequestClose(x.display(), std::to_string(window)); !error.empty()) {
    return failed("close request not sent: " + error);
  }
  if (ended.wait_for(10s) != std::future_status::ready) {
    // Still there: whether a pointer move over the window wakes it, then SIGTERM.
    process::Run({.argv = {"xdotool", "mousemove", "--window", std::to_string(window), "100", "100",
                           "mousemove", "--window", std::to_string(window), "200", "200"},
                  .extraEnv = {{"DISPLAY", x.display()}}},
                 {}, process::DeadlineIn(30s));
    const bool moved = ended.wait_for(3s) == std::future_status::ready;
    ::kill(pid, SIGTERM);
    const bool answers = moved || ended.wait_for(10s) == std::future_status::ready;
    return failed(std::string("the close request was ignored; ") +
                  (moved     ? "a pointer move ended it"
                   : answers ? "a pointer move did not wake it, SIGTERM ended it"
                             : "it answers neither a pointer move nor SIGTERM"));
  }
  const process::Result ran = ended.get();
  const std::string text = ReadFile(log);
  if (!ran.ok() || ran.exitCode != 0) {
    return failed("exit: " + ran.error + "\n" + ran.err);
  }
  if (text.find("[UI] close request from the window manager for mainWindow") == std::string::npos ||
      text.find("[UI] shutting down") == std::string::npos ||
      text.find("received signal") != std::string::npos) {
    return failed("not the closed window's way out");
  }
  return {};
}

// `lanes` × `perLane` launches, each closed at its own random moment; fails the calling test
// with every launch that did not end as it should, and with any process left behind.
inline void CloseLaunchesAtRandomMoments(int lanes, int perLane) {
  // A session bus of the test's own environment would reach the application.
  const ScopedEnv noSessionBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  std::vector<std::unique_ptr<XServer>> servers;
  for (int lane = 0; lane < lanes; ++lane) {
    servers.push_back(std::make_unique<XServer>());
    if (servers.back()->display().empty()) {
      GTEST_SKIP() << "no X server could be started: " << servers.back()->why();
    }
  }
  // Orphans of the applications become this process's children, so none can hide.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  const unsigned seed = std::random_device{}();
  std::mutex mu;
  std::vector<std::string> failures;  // guarded by mu
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(lanes));
  for (int lane = 0; lane < lanes; ++lane) {
    threads.emplace_back([&, lane] {
      std::mt19937 random(seed + static_cast<unsigned>(lane));
      std::uniform_int_distribution<int> moments(0, static_cast<int>(kCloseMomentsWithin.count()));
      for (int i = 0; i < perLane; ++i) {
        const std::chrono::milliseconds moment(moments(random));
        if (std::string failure = CloseLaunchAt(*servers[static_cast<size_t>(lane)], moment);
            !failure.empty()) {
          std::lock_guard lock(mu);
          failures.push_back("lane " + std::to_string(lane) + " launch " + std::to_string(i) +
                             ": " + failure);
        }
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  const int launches = lanes * perLane;
  std::cout << "launches closed: " << launches - static_cast<int>(failures.size()) << " of "
            << launches << " (seed " << seed << ")\n";
  for (const std::string& failure : failures) {
    std::cout << "  " << failure.substr(0, failure.find('\n')) << "\n";
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << launches << " failed; the first:\n"
                                << (failures.empty() ? "" : failures.front());

  std::vector<int> children = ChildProcesses();
  for (const auto& server : servers) {
    std::erase(children, static_cast<int>(server->pid()));
  }
  EXPECT_TRUE(children.empty()) << "left behind: " << children.size();
}

}  // namespace reelcraft::testing
