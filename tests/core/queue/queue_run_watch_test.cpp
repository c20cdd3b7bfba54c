// The once-per-run summary of the queue, from snapshots as the GUI sees them.

#include "core/queue/queue_run_watch.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft::queue {
namespace {

using std::chrono::seconds;

const Time start = Time(seconds(1'700'000'000));

JobRef job(const std::string& id, JobStatus status, std::optional<Time> completed = {}) {
  Job j;
  j.ID = id;
  j.Status = status;
  j.CompletedAt = completed;
  return JobRef(j);
}

TEST(QueueRunWatchTest, OneSummaryPerRunOfTheQueue) {
  queueRunWatch watch(start);
  const Time later = start + seconds(5);
  const Time earlier = start - seconds(5);
  // Jobs restored from an earlier session, finished before the watch began, never count.
  const JobRef old = job("old", JobStatus::Completed, earlier);
  EXPECT_EQ(watch.Update({old}), std::nullopt);

  // Working: nothing yet, however far along.
  EXPECT_EQ(watch.Update({old, job("a", JobStatus::Running), job("b", JobStatus::Pending)}),
            std::nullopt);
  EXPECT_EQ(
      watch.Update({old, job("a", JobStatus::Completed, later), job("b", JobStatus::Running)}),
      std::nullopt);
  // Dry: one summary, with a paused job left waiting.
  const std::vector<JobRef> dry = {old, job("a", JobStatus::Completed, later),
                                   job("b", JobStatus::Failed, later), job("c", JobStatus::Paused)};
  EXPECT_EQ(watch.Update(dry), "Queue finished: 1 completed, 1 failed");
  EXPECT_EQ(watch.Update(dry), std::nullopt);

  // A short job seen only once it had finished still makes a run of its own.
  std::vector<JobRef> next = dry;
  next.push_back(job("d", JobStatus::Completed, later + seconds(1)));
  EXPECT_EQ(watch.Update(next), "Queue finished: 1 completed, 0 failed");

  // A run whose jobs were all cancelled tells nothing.
  next.push_back(job("e", JobStatus::Cancelled, later + seconds(2)));
  EXPECT_EQ(watch.Update(next), std::nullopt);
}

}  // namespace
}  // namespace reelcraft::queue
