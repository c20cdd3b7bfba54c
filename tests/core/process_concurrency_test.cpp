/*
 * Acts on a running child from a second thread while the first one pumps its output or waits for
 * it, and then runs many short children from several threads at once. In the pump tests the output
 * callback counts down a latch, and the second thread waits for it before it kills or cancels, so
 * the child is known to be running by then. The last test compares the program's descriptors and
 * children before and after, so each run has to clean up after itself.
 */
#include "core/process.h"

#include <atomic>
#include <csignal>
#include <latch>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace reelcraft::process {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;
namespace rt = reelcraft::testing;

class ProcessConcurrencyTest : public ::testing::Test {
 protected:
  rt::TempDir dir_;
  rt::ScopedPathPrepend path_{dir_.path()};
};

// Starts a child that reports "ready" and then never ends on its own (SIGTERM ignored).
Process StartStubborn(const rt::TempDir& dir) {
  rt::InstallFakeTool(dir.path(), "stubborn", "ignore-term\nprint ready\nsleep 60\n");
  return Process::Start({.argv = {"stubborn"}, .output = Output::Stream});
}

TEST_F(ProcessConcurrencyTest, KillFromAnotherThreadEndsAPumpInProgress) {
  Process process = StartStubborn(dir_);
  std::latch ready(1);
  // Declared after the process and the latch it refers to, so it is joined before either of them
  // is destroyed.
  std::jthread killer([&] {
    ready.wait();
    process.Kill();
  });
  const Result result = process.Pump([&](std::string_view) { ready.count_down(); });
  EXPECT_EQ(result.error, "signal: killed");
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_FALSE(result.cancelled);  // killed by its owner's call, not by the token
}

TEST_F(ProcessConcurrencyTest, StopFromAnotherThreadCancelsAPumpInProgress) {
  Process process = StartStubborn(dir_);
  std::latch ready(1);
  std::stop_source source;
  std::jthread canceller([&] {
    ready.wait();
    source.request_stop();
  });
  // The same setup as with Kill(), but the end comes through the token, so the result has to say
  // cancelled although the signal text is the same.
  const Result result =
      process.Pump([&](std::string_view) { ready.count_down(); }, source.get_token());
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.error, "signal: killed");
}

TEST_F(ProcessConcurrencyTest, StopFromAnotherThreadKillsWhatAWrapperStarted) {
  // The wrapper prints its sleeper's pid, then waits for it.
  Process process =
      Process::Start({.argv = {"sh", "-c", "sleep 300 & echo $!; wait"}, .output = Output::Stream});
  std::string pidLine;
  // Empty until the pid has been read in full, and the test fails if it never was.
  std::optional<rt::WatchedProcess> sleeper;
  std::latch ready(1);
  std::stop_source source;
  std::jthread canceller([&] {
    ready.wait();
    source.request_stop();
  });
  const Result result = process.Pump(
      [&](std::string_view chunk) {
        // A chunk may end in the middle of the number, so the text is gathered until its newline
        // has come.
        pidLine += chunk;
        // Without the check for an existing sleeper a later chunk could count the latch down a
        // second time, below zero, which is undefined.
        if (!sleeper && pidLine.ends_with('\n')) {
          sleeper.emplace(std::stoi(pidLine));  // the wrapper waits for it: it surely runs
          ready.count_down();
        }
      },
      source.get_token());
  EXPECT_TRUE(result.cancelled);
  ASSERT_TRUE(sleeper && sleeper->watching());
  EXPECT_TRUE(sleeper->EndsWithin(10s));  // the bound only keeps a failure from hanging
}

TEST_F(ProcessConcurrencyTest, InputWrittenWhileAnotherThreadWaits) {
  const auto copy = dir_ / "copy";
  rt::InstallFakeTool(dir_.path(), "reader", "stdin-to " + copy.string() + "\n");
  Process process = Process::Start({.argv = {"reader"}, .input = Input::Pipe});
  Result result;
  // The waiter writes the result, so it may be read only after the join below.
  std::jthread waiter([&] { result = process.Wait(); });
  // 300004 bytes in all, more than a default Linux pipe holds (64 KiB), so the write goes on while
  // the child reads and the other thread waits.
  const std::string keys = "p\n" + std::string(300000, 'k') + "q\n";
  EXPECT_TRUE(process.WriteInput(keys));
  // Has to come before the join: the reader sees the end of its input only once the pipe is
  // closed, and the waiter returns only when the child has ended.
  process.CloseInput();
  waiter.join();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(rt::ReadFile(copy), keys);
}

// Eight threads with 60 runs each make 480 children. In each thread 30 runs check the output, 15
// are cancelled and 15 run into a deadline.
TEST_F(ProcessConcurrencyTest, ManyThreadsRunningAtOnceKeepTheirOwnOutput) {
  constexpr int kThreads = 8;
  constexpr int kRuns = 60;
  const int descriptors = rt::OpenDescriptorCount();
  std::atomic<int> failures{0};
  {
    // The inner block joins all threads at its end, so the checks after it see no run in progress.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &failures] {
        for (int i = 0; i < kRuns; ++i) {
          // Unique to the thread and the run, such as "3:17", so output that strayed in from
          // another child shows up as a mismatch.
          const std::string text = std::to_string(t) + ":" + std::to_string(i);
          bool ok = true;
          switch (i % 4) {
            case 0:
            case 1:
              // Another thread's child must never hold this pipe or write into it.
              ok = Output({"echo", text}).out == text + "\n";
              break;
            case 2: {
              std::stop_source source;
              // Not synchronised with the start on purpose: the stop may come before or after the
              // child exists, and the result has to be the same.
              std::jthread canceller([&] { source.request_stop(); });
              const Result r = CombinedOutput({"sleep", "60"}, source.get_token());
              ok = r.cancelled && r.error == "signal: killed";
              break;
            }
            case 3:
              ok = Output({"sleep", "60"}, {}, DeadlineIn(2ms)).timedOut;
              break;
          }
          if (!ok) {
            failures.fetch_add(1);
          }
        }
      });
    }
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_THAT(rt::ChildProcesses(), IsEmpty());
  EXPECT_EQ(rt::OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace reelcraft::process
