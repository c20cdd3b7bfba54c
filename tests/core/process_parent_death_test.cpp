// A child dies with the process that started it: this test program, run again as a helper,
// starts a sleeper through Process and is then killed with SIGKILL, so that no destructor and
// no exit handler of its own can end the sleeper. The sleeper must end all the same.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/process.h"
#include "test_support.h"

namespace reelcraft::process {
namespace {

using namespace std::chrono_literals;
namespace rt = reelcraft::testing;

constexpr const char* kSpawnFrom = "REELCRAFT_TEST_SPAWN_FROM";

// The helper: starts `sleep 300` from the main thread or from a worker thread that stays
// alive, prints the sleeper's pid and waits to be killed.
TEST(ParentDeathHelper, DISABLED_StartsASleeperAndWaits) {
  const char* from = std::getenv(kSpawnFrom);
  ASSERT_NE(from, nullptr);
  auto startAndReport = [] {
    Process sleeper = Process::Start({.argv = {"sleep", "300"}, .output = Output::Discard});
    std::cout << "sleeper " << sleeper.pid() << std::endl;
    std::this_thread::sleep_for(300s);
  };
  if (std::string(from) == "worker") {
    std::thread worker(startAndReport);
    worker.join();
  } else {
    startAndReport();
  }
}

TEST(ParentDeathTest, AChildDiesWhenTheProcessThatStartedItIsKilled) {
  for (const char* from : {"main", "worker"}) {
    SCOPED_TRACE(from);
    Process helper = Process::Start(
        {.argv = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                  "--gtest_filter=ParentDeathHelper.DISABLED_StartsASleeperAndWaits"},
         .output = Output::Stream,
         .extraEnv = {{kSpawnFrom, from}}});
    ASSERT_TRUE(helper.started()) << helper.Wait().error;
    pid_t sleeperPid = -1;
    std::optional<rt::WatchedProcess> sleeper;
    std::string seen;
    const Result ended = helper.Pump(
        [&](std::string_view chunk) {
          seen += chunk;
          const size_t at = seen.find("sleeper ");
          if (sleeperPid < 0 && at != std::string::npos &&
              seen.find('\n', at) != std::string::npos) {
            sleeperPid = std::stoi(seen.substr(at + 8));
            // Watched while the helper surely still holds it.
            sleeper.emplace(sleeperPid);
            // The helper, not its group: the sleeper leads a group of its own anyway.
            ::kill(helper.pid(), SIGKILL);
          }
        },
        {}, DeadlineIn(60s));
    ASSERT_EQ(ended.signal, SIGKILL) << ended.error << "\n" << seen;
    ASSERT_TRUE(sleeper.has_value()) << seen;
    ASSERT_TRUE(sleeper->watching());
    // A survivor is killed when the watch goes.
    EXPECT_TRUE(sleeper->EndsWithin(10s))
        << "the sleeper " << sleeperPid << " outlived the process that started it";
  }
}

}  // namespace
}  // namespace reelcraft::process
