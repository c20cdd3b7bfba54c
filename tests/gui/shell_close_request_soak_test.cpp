// The window manager's close request while the machine is overloaded and work runs: the real
// executable opens a clip, starts "CONVERT NOW", plays the clip in the pane, switches to the
// Advanced tab and back to Simple, and a few seconds later gets the close request. Every
// request must be handled at once (the "Quit" question shows, since the conversion still
// runs), and "Quit" must end the application the way a closed window does.
//
// The load is made here: two of the CPUs this test may use each get three busy children, and
// the X server, the application and xdotool run on those two CPUs only. The children are
// killed and reaped whatever happens. Long: label "soak", not in the default test runs.
// Skipped, with the reason, where no X server can be started.

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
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

constexpr int kLanes = 2;
constexpr int kRunsPerLane = 25;
constexpr int kBusyPerCpu = 3;
// A close request is handled well within this, even on the loaded CPUs.
constexpr auto kHandledWithin = 10s;

// Where the convert screen's controls are in the 1280x800 window.
struct Spot {
  int x, y;
};
constexpr Spot kConvertNow{1231, 776};
constexpr Spot kPlayPause{42, 362};
constexpr Spot kAdvancedTab{818, 73};
constexpr Spot kSimpleTab{744, 73};

// Busy children spinning on the chosen CPUs; killed and reaped when it goes.
class CpuLoad {
 public:
  CpuLoad(const std::vector<int>& cpus, int perCpu) {
    for (int cpu : cpus) {
      for (int i = 0; i < perCpu; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
          cpu_set_t set;
          CPU_ZERO(&set);
          CPU_SET(cpu, &set);
          ::sched_setaffinity(0, sizeof(set), &set);
          ::prctl(PR_SET_PDEATHSIG, SIGKILL);
          volatile unsigned long spins = 0;
          for (;;) {
            const unsigned long done = spins;
            spins = done + 1;
          }
        }
        if (pid > 0) {
          children_.push_back(pid);
        }
      }
    }
  }
  ~CpuLoad() {
    for (pid_t pid : children_) {
      ::kill(pid, SIGKILL);
    }
    for (pid_t pid : children_) {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;
  size_t size() const { return children_.size(); }

 private:
  std::vector<pid_t> children_;
};

// Two of the CPUs this process may run on (the last two), or all of them when fewer.
std::vector<int> pickCpus(cpu_set_t& allowed) {
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
    return {};
  }
  std::vector<int> cpus;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && cpus.size() < 2; --cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      cpus.push_back(cpu);
    }
  }
  return cpus;
}

// Runs the calling thread (and so what it starts) on `cpus` while it lives.
class PinnedThread {
 public:
  explicit PinnedThread(const std::vector<int>& cpus) {
    ::sched_getaffinity(0, sizeof(saved_), &saved_);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
      CPU_SET(cpu, &set);
    }
    ::sched_setaffinity(0, sizeof(set), &set);
  }
  ~PinnedThread() { ::sched_setaffinity(0, sizeof(saved_), &saved_); }
  PinnedThread(const PinnedThread&) = delete;
  PinnedThread& operator=(const PinnedThread&) = delete;

 private:
  cpu_set_t saved_{};
};

std::string lastChars(const std::string& text, size_t count) {
  return text.substr(text.size() > count ? text.size() - count : 0);
}

// One run; an empty text when the close request was handled and "Quit" ended the application
// as it should, else what went wrong.
std::string closeWhileConverting(const testing::XServer& x, const fs::path& clip) {
  testing::TempDir dir;
  const fs::path log = dir / "reelcraft.log";
  auto env = testing::ReelcraftX11Environment(x.display(), dir.path());
  env.emplace_back("REELCRAFT_AUDIO_DEVICE", "null");
  testing::LaunchedApp app({clip.string()}, env, 300s);
  if (!app.started()) {
    return "the application did not start";
  }
  const pid_t pid = app.pid();
  std::future<process::Result>& ended = app.ended();
  auto failed = [&](const std::string& what) {
    return what + "\nlog tail:\n" + lastChars(testing::ReadFile(log), 2500);
  };

  if (!testing::WaitForLogLine(log, "[MODULE] showing module convert after load", ended, 120s)) {
    return failed("the convert screen did not show");
  }
  std::string why;
  const std::string window = testing::FindWindowSearchingAgain(x.display(), pid, "Reelcraft", &why);
  if (window.empty()) {
    return failed("no visible window: " + why);
  }
  std::this_thread::sleep_for(1s);
  struct Step {
    Spot spot;
    const char* line;  // logged once the click took effect
  };
  const std::array steps = {
      Step{kConvertNow, "[FFMPEG] convert status: Running ffmpeg"},
      Step{kPlayPause, "[FFMPEG] playSession start"},
      Step{kAdvancedTab, "[UI] convert mode selected: Advanced"},
      Step{kSimpleTab, "[UI] convert mode selected: Simple"},
  };
  for (const Step& step : steps) {
    if (const std::string error = testing::Click(x.display(), window, step.spot.x, step.spot.y);
        !error.empty()) {
      return failed("click failed: " + error);
    }
    if (!testing::WaitForLogLine(log, step.line, ended, 60s)) {
      return failed(std::string("the click did not lead to \"") + step.line + "\"");
    }
  }
  std::this_thread::sleep_for(3s);

  if (const std::string error = testing::RequestClose(x.display(), window); !error.empty()) {
    return failed("close request not sent: " + error);
  }
  const bool asked =
      testing::WaitForLogLine(log, "[UI] close asked while work runs", ended,
                              std::chrono::duration_cast<std::chrono::seconds>(kHandledWithin));
  if (!asked && ended.wait_for(0s) != std::future_status::ready) {
    ::kill(pid, SIGTERM);
    return failed("the close request was ignored");
  }
  if (asked) {
    // The question's default is "Keep Running"; Tab moves to "Quit" and space presses it.
    // Keys go to the focused window, so the question gets the focus first; on a loaded
    // machine a key may come before the dialog takes it, so up to three tries.
    const std::string id = testing::FindWindowSearchingAgain(x.display(), pid, "Quit", &why);
    if (id.empty()) {
      return failed("the question window was not found: " + why);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::this_thread::sleep_for(1s);
      testing::Xdotool(x.display(), {"windowfocus", "--sync", id});
      testing::Xdotool(x.display(), {"key", "Tab", "space"});
      if (ended.wait_for(kHandledWithin) == std::future_status::ready) {
        break;
      }
    }
  }
  if (ended.wait_for(kHandledWithin) != std::future_status::ready) {
    ::kill(pid, SIGTERM);
    return failed("\"Quit\" did not end the application");
  }
  const process::Result ran = ended.get();
  const std::string logText = testing::ReadFile(log);
  if (!ran.ok() || ran.exitCode != 0) {
    return failed("exit: " + ran.error + "\n" + ran.err);
  }
  if (logText.find("[UI] shutting down") == std::string::npos ||
      logText.find("received signal") != std::string::npos) {
    return failed("not the closed window's way out");
  }
  return {};
}

TEST(CloseRequestSoakTest, ACloseRequestWhileConvertingUnderLoadIsNeverIgnored) {
  cpu_set_t allowed;
  const std::vector<int> cpus = pickCpus(allowed);
  ASSERT_FALSE(cpus.empty());
  testing::TempDir media;
  testing::MediaFixture spec;
  spec.width = 1280;
  spec.height = 720;
  spec.duration = 20;
  spec.fps = 25;
  const fs::path clip = testing::MakeMediaFixture(media.path(), "long.mp4", spec);

  // From here on this thread, and everything it starts, shares the loaded CPUs.
  const CpuLoad load(cpus, kBusyPerCpu);
  ASSERT_EQ(load.size(), cpus.size() * kBusyPerCpu);
  const PinnedThread pinned(cpus);
  std::vector<std::unique_ptr<testing::XServer>> servers;
  for (int lane = 0; lane < kLanes; ++lane) {
    servers.push_back(std::make_unique<testing::XServer>());
    if (servers.back()->display().empty()) {
      GTEST_SKIP() << "no X server could be started: " << servers.back()->why();
    }
  }
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  std::mutex mu;
  std::vector<std::string> failures;  // guarded by mu
  std::vector<std::thread> lanes;
  lanes.reserve(kLanes);
  for (int lane = 0; lane < kLanes; ++lane) {
    lanes.emplace_back([&, lane] {
      const PinnedThread pinnedLane(cpus);
      for (int i = 0; i < kRunsPerLane; ++i) {
        if (std::string failure = closeWhileConverting(*servers[static_cast<size_t>(lane)], clip);
            !failure.empty()) {
          std::lock_guard lock(mu);
          failures.push_back("lane " + std::to_string(lane) + " run " + std::to_string(i) + ": " +
                             failure);
        }
      }
    });
  }
  for (std::thread& t : lanes) {
    t.join();
  }
  std::cout << "close requests while converting: " << kLanes * kRunsPerLane
            << ", failed: " << failures.size() << "\n";
  for (const std::string& failure : failures) {
    std::cout << "  " << failure.substr(0, failure.find('\n')) << "\n";
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kLanes * kRunsPerLane
                                << " failed; the first:\n"
                                << (failures.empty() ? "" : failures.front());
}

}  // namespace
}  // namespace reelcraft
