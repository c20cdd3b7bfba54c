// Several threads call every public operation of one queue in random order while its worker
// runs an executor that sleeps, reports progress and honours cancellation. The queue's
// invariants are checked throughout; ThreadSanitizer checks the locking.

#include "core/queue/queue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/queue/queue_eta.h"

namespace reelcraft::queue {
namespace {

using namespace std::chrono_literals;

constexpr auto StressTime = 3s;
constexpr int Callers = 6;
// A soft limit that keeps the list checks short. Callers compare the size and then add without
// excluding one another, so it can be overshot: with 59 jobs, six callers may each pass the test
// and add a batch of five, giving 89.
constexpr std::size_t MaxJobs = 60;

// Counts executor calls and catches two of them at once.
struct ExecutorProbe {
  std::atomic<int> active{0};
  std::atomic<int> maxActive{0};
  std::atomic<int> entered{0};
  std::atomic<int> returned{0};
  std::atomic<int> progressReturned{0};

  // Stands in for a real conversion: takes a few short steps, reports progress after each, and
  // ends in success, failure or cancellation. The entered and returned counters let the test prove
  // that no run is still going once Shutdown has come back.
  Status run(std::stop_token stop, const Job&, const ProgressFunc& progress) {
    ++entered;
    const int now = ++active;
    int seen = maxActive.load();
    // Raises maxActive to now unless it is already as high. A failed exchange reloads seen, so the
    // loop compares again and never overwrites a larger value from another thread. Two overlapping
    // runs would leave 2 behind and fail the final check.
    while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
    }
    // One generator per thread, because std::mt19937 must not be shared without a lock and run may
    // be entered from different worker threads.
    thread_local std::mt19937 random(std::random_device{}());
    const int steps = std::uniform_int_distribution(1, 6)(random);
    bool cancelled = false;
    for (int step = 1; step <= steps; ++step) {
      // The token is read between steps only. A cancelled run therefore finishes its current sleep
      // first, and a stop that arrives during the last step goes unnoticed, so such a run can
      // still report success or an ordinary failure.
      if (stop.stop_requested()) {
        cancelled = true;
        break;
      }
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution(50, 800)(random)));
      progress(100.0 * step / steps);
      ++progressReturned;
    }
    // One draw in four is a failure, but cancellation takes precedence over the draw.
    const int outcome = std::uniform_int_distribution(0, 3)(random);
    --active;
    ++returned;
    if (cancelled) return Error{"signal: killed"};
    if (outcome == 0) return Error{"ffmpeg failed: exit status 1"};
    return {};
  }
};

// Invariants of one List snapshot; "" when they hold.
std::string CheckList(const std::vector<JobRef>& jobs) {
  int running = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const JobRecord& job = *jobs[i];
    switch (job.Status) {
      case JobStatus::Running:
        ++running;
        break;
      case JobStatus::Pending:
      case JobStatus::Paused:
      case JobStatus::Completed:
      case JobStatus::Failed:
      case JobStatus::Cancelled:
        break;
      // Catches Empty, which a queued job must never have, and any value outside the enum.
      default:
        return "job " + job.ID + " has status \"" + std::string(StatusText(job.Status)) + "\"";
    }
    // Priorities count down to 1 from the front: three jobs have 3, 2, 1. A gap or a duplicate
    // after a move or removal shows up here. The number is taken from the JobRef, not from the
    // record it points to.
    const auto want = static_cast<std::int64_t>(jobs.size() - i);
    if (jobs[i].Priority() != want) {
      return "job " + job.ID + " at index " + std::to_string(i) + " has priority " +
             std::to_string(jobs[i].Priority()) + ", want " + std::to_string(want);
    }
    if (job.Progress < 0 || job.Progress > 100) return "job " + job.ID + " has odd progress";
  }
  if (running > 1) return std::to_string(running) + " jobs running";
  return "";
}

// The totals a snapshot carries against a recount of its jobs; "" when they agree.
std::string CheckTotals(const QueueSnapshot& snapshot) {
  const QueueTotals want = CountTotals(snapshot.jobs);
  const QueueTotals& got = snapshot.totals;
  // Running jobs may be absent, so a null reference is mapped to an empty ID before the
  // comparison.
  const auto id = [](const JobRef& job) { return job ? job->ID : std::string(); };
  if (got.stats != want.stats || got.jobs != want.jobs || got.waiting != want.waiting ||
      got.waitingSeconds != want.waitingSeconds || got.lastSpeed != want.lastSpeed ||
      id(got.firstRunning) != id(want.firstRunning) ||
      id(got.lastRunning) != id(want.lastRunning)) {
    return "the queue's totals differ from a recount of its jobs";
  }
  return "";
}

// Collects problems from callers, callback and checker under its own mutex, so that the test
// thread can report them at the end. It keeps the first 20, since a broken invariant would
// otherwise add an entry at nearly every check.
class Violations {
 public:
  void Check(const std::string& problem) {
    if (problem.empty()) return;
    std::lock_guard lock(mu_);
    if (all_.size() < 20) all_.push_back(problem);
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mu_);
    return all_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> all_;
};

TEST(QueueConcurrencyTest, RandomOperationsFromManyThreadsKeepTheInvariants) {
  // A deadlock must fail the run with a message rather than wait for the test timeout.
  std::atomic<bool> finished{false};
  // Gives up after 3 s + 120 s = 123 s. It aborts the process because threads stuck in a deadlock
  // could never be joined, so the test could not return to report a failure.
  std::jthread watchdog([&](std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + StressTime + 120s;
    while (!stop.stop_requested() && !finished) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "queue stress test: no progress, probably a deadlock\n");
        std::abort();
      }
      std::this_thread::sleep_for(10ms);
    }
  });

  // Declared outside the inner scope because the queue's executor and callback hold references to
  // these objects; the queue has to be destroyed first.
  ExecutorProbe probe;
  Violations violations;
  std::atomic<int> callbacks{0};
  {
    Queue queue{[&probe](std::stop_token stop, const Job& job, const ProgressFunc& progress) {
      return probe.run(std::move(stop), job, progress);
    }};
    // Calls back into the queue on purpose. If the queue invoked it while holding a non-recursive
    // lock that List, Snapshot or Stats needs, the run would hang and the watchdog would end it.
    // Each result is checked by itself, because membership may change between two calls.
    auto callback = [&] {
      ++callbacks;
      violations.Check(CheckList(queue.List()));
      violations.Check(CheckTotals(queue.Snapshot()));
      const QueueStats stats = queue.Stats();
      if (stats.running > 1) violations.Check("Stats counts several running jobs");
    };
    queue.SetChangeCallback(callback);

    // Callers hold this shared while they operate; the checker takes it alone, so that List
    // and Stats see the same membership (the worker changes statuses, never membership).
    // The lock prefers readers, so callers hold back while the checker asks for its turn.
    std::shared_mutex membership;
    std::atomic<bool> checkerWaiting{false};
    std::atomic<bool> stop{false};
    std::vector<std::jthread> callers;
    for (int t = 0; t < Callers; ++t) {
      callers.emplace_back([&, t] {
        // Fixed seeds, 17 for thread 0 and 7936 for thread 1, start each thread's random sequence
        // the same way in every run; the interleaving still varies.
        std::mt19937 random(static_cast<unsigned>(t) * 7919u + 17u);
        auto pick = [&](int n) { return std::uniform_int_distribution(0, n - 1)(random); };
        std::vector<std::string> ids;
        while (!stop) {
          while (checkerWaiting && !stop) std::this_thread::yield();
          std::shared_lock gate(membership);
          // The empty test comes first because pick(0) would ask for the invalid range 0 to -1.
          // Otherwise one call in ten uses an unknown ID. Remembered IDs may also belong to jobs
          // removed since, which is why the operations' results are ignored below.
          const std::string id = ids.empty() || pick(10) == 0
                                     ? std::string("job-unknown")
                                     : ids[static_cast<std::size_t>(pick(ids.size()))];
          auto stressJob = [t] {
            Job job;
            job.Type = "convert";
            job.Title = "stress " + std::to_string(t);
            // 1.5 is exact in binary, so sums of it do not depend on the order of additions, and
            // CheckTotals can compare seconds without a tolerance.
            job.Config = ConfigMap{{"sourceDuration", 1.5}};
            return job;
          };
          switch (pick(20)) {
            case 0:
            case 1:
            case 2:
              if (queue.List().size() < MaxJobs) {
                ids.push_back(queue.Add(stressJob()));
              }
              break;
            case 19:
              if (queue.List().size() < MaxJobs) {
                // One to five copies of a job without an ID; the queue has to supply the IDs that
                // come back.
                std::vector<Job> batch(static_cast<std::size_t>(1 + pick(5)), stressJob());
                for (std::string& added : queue.AddBatch(std::move(batch))) {
                  ids.push_back(std::move(added));
                }
              }
              break;
            case 3:
              (void)queue.Remove(id);
              break;
            case 4:
              (void)queue.Pause(id);
              break;
            case 5:
              (void)queue.Resume(id);
              break;
            case 6:
              (void)queue.Cancel(id);
              break;
            case 7:
              (void)queue.MoveUp(id);
              break;
            case 8:
              (void)queue.MoveDown(id);
              break;
            case 9:
            case 10:
              queue.Start();
              break;
            case 11:
              queue.Stop();
              break;
            case 12:
              (void)queue.IsRunning();
              break;
            case 13:
              queue.PauseAll();
              break;
            case 14:
              queue.ResumeAll();
              break;
            case 15:
              // Emptying is kept rare so that the queue can fill up: Clear comes about once in 20
              // * 4 = 80 operations, ClearAll once in 160.
              if (pick(4) == 0) queue.Clear();
              break;
            case 16:
              if (pick(8) == 0) queue.ClearAll();
              break;
            case 17:
              violations.Check(CheckList(queue.List()));
              violations.Check(CheckTotals(queue.Snapshot()));
              break;
            case 18:
              if (queue.Stats().running > 1) violations.Check("Stats counts several running");
              // About one operation in 1000 replaces the callback, possibly while another thread
              // is being notified.
              if (pick(50) == 0) queue.SetChangeCallback(callback);
              break;
          }
          if (ids.size() > 200) ids.erase(ids.begin(), ids.begin() + 100);
        }
      });
    }

    // The checker.
    const auto end = std::chrono::steady_clock::now() + StressTime;
    int checks = 0;
    while (std::chrono::steady_clock::now() < end) {
      {
        // Raised before asking for the lock and lowered once it is held; from then on the mutex
        // itself keeps callers out until alone leaves the scope.
        checkerWaiting = true;
        std::unique_lock alone(membership);
        checkerWaiting = false;
        const std::vector<JobRef> jobs = queue.List();
        const QueueStats stats = queue.Stats();
        violations.Check(CheckList(jobs));
        // The worker may move a job from one status to another between List and Stats, which
        // leaves the sum alone. For the sum to match, paused and cancelled jobs must be counted
        // under one of these four.
        const auto total = static_cast<std::size_t>(stats.pending + stats.running +
                                                    stats.completed + stats.failed);
        if (total != jobs.size()) {
          violations.Check("Stats adds up to " + std::to_string(total) + " for " +
                           std::to_string(jobs.size()) + " jobs");
        }
        ++checks;
      }
      // Sleeps outside the locked scope, so callers get time to change the queue between checks.
      std::this_thread::sleep_for(2ms);
    }
    // Shutdown while the callers keep starting and stopping: it waits for the worker, so
    // every run has ended, none is left running, and no later Start brings a worker back.
    queue.Shutdown();
    EXPECT_EQ(probe.entered.load(), probe.returned.load());
    // Leaves callers time to call Start after the shutdown; a worker wrongly revived would show in
    // the checks after the join.
    std::this_thread::sleep_for(50ms);
    stop = true;
    callers.clear();  // joins
    EXPECT_EQ(probe.entered.load(), probe.returned.load());
    EXPECT_EQ(queue.Stats().running, 0);
    EXPECT_FALSE(queue.IsRunning());
    violations.Check(CheckList(queue.List()));
    violations.Check(CheckTotals(queue.Snapshot()));
    EXPECT_GT(checks, 0);
  }
  finished = true;

  // The message after << is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(violations.all().empty()) << violations.all().front();
  EXPECT_EQ(probe.maxActive.load(), 1);
  EXPECT_GT(probe.entered.load(), 0) << "the worker never ran a job";
  EXPECT_EQ(probe.entered.load(), probe.returned.load());
  EXPECT_GT(callbacks.load(), 0);
}

}  // namespace
}  // namespace reelcraft::queue
