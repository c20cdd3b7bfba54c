// Time left for the running job and the whole queue, from job records at fixed times.

#include "core/queue/queue_eta.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft::queue {
namespace {

using std::chrono::seconds;

// A fixed "now", fifty 365-day years after the epoch, so results do not depend on the clock.
const Time t0 = Time{} + std::chrono::hours(24 * 365 * 50);

// Builds a record from durations in seconds and from ages counted back from t0. A duration of 0
// leaves the config key out altogether, which stands for an unknown source length. IDs come from
// the duration, so jobs of equal length share one.
Job job(JobStatus status, double duration, double progress = 0,
        std::optional<seconds> startedAgo = std::nullopt,
        std::optional<seconds> completedAgo = std::nullopt) {
  Job j;
  j.ID = "job-" + std::to_string(duration);
  j.Type = std::string(JobTypeConvert);
  j.Status = status;
  j.Progress = progress;
  if (duration > 0) {
    j.Config = ConfigMap{{std::string(SourceDurationKey), ConfigValue(duration)}};
  }
  if (startedAgo) {
    j.StartedAt = t0 - *startedAgo;
  }
  if (completedAgo) {
    j.CompletedAt = t0 - *completedAgo;
  }
  return j;
}

// Keeps the order of the jobs, which matters where the last completed one sets the speed.
std::vector<JobRef> refs(const std::vector<Job>& jobs) {
  std::vector<JobRef> out;
  for (const Job& j : jobs) {
    out.emplace_back(j);
  }
  return out;
}

TEST(QueueEtaTest, RunningJobAsTheDirectConversion) {
  // 30 s of a 120 s source after 10 s: 3.00x, 90 s of source left, 30 s.
  const Job running = job(JobStatus::Running, 120, 25, seconds(10));
  EXPECT_DOUBLE_EQ(*jobSecondsLeft(running, t0), 30);
  EXPECT_DOUBLE_EQ(*jobSpeed(running, t0), 3);
  // Nothing to work out from: no progress yet, finished, or not running.
  EXPECT_EQ(jobSecondsLeft(job(JobStatus::Running, 120, 0, seconds(10)), t0), std::nullopt);
  EXPECT_EQ(jobSecondsLeft(job(JobStatus::Running, 120, 100, seconds(10)), t0), std::nullopt);
  EXPECT_EQ(jobSecondsLeft(job(JobStatus::Paused, 120, 25), t0), std::nullopt);
  EXPECT_EQ(jobSecondsLeft(job(JobStatus::Running, 120, 25), t0), std::nullopt);
  // Without a duration the percentage still gives the time left, but no speed.
  EXPECT_DOUBLE_EQ(*jobSecondsLeft(job(JobStatus::Running, 0, 50, seconds(8)), t0), 8);
  EXPECT_EQ(jobSpeed(job(JobStatus::Running, 0, 50, seconds(8)), t0), std::nullopt);
}

TEST(QueueEtaTest, WholeQueue) {
  struct Case {
    const char* name;
    std::vector<Job> jobs;
    std::optional<double> want;
  };
  // Waiting source seconds are divided by a measured speed. With a job running at 3x, 60 + 30
  // pending seconds add 30 s to its own 30 s. Between jobs, 40 s of source done in 100 - 80 = 20 s
  // means 2x, so 100 pending seconds take 50 s. A running job without progress joins the waiting
  // work: (20 + 10) / 2 = 15. Where nothing is left or no speed is known, the answer is absent,
  // not zero.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"only finished jobs",
       {job(JobStatus::Completed, 60, 100, seconds(90), seconds(30))},
       std::nullopt},
      {"running plus pending at its speed",
       {job(JobStatus::Running, 120, 25, seconds(10)), job(JobStatus::Pending, 60),
        job(JobStatus::Pending, 30)},
       30 + 90 / 3.0},
      {"paused, failed and cancelled jobs wait for nobody",
       {job(JobStatus::Running, 120, 25, seconds(10)), job(JobStatus::Paused, 600),
        job(JobStatus::Failed, 600), job(JobStatus::Cancelled, 600)},
       30},
      {"between jobs: the last completed job's speed",
       {job(JobStatus::Completed, 60, 100, seconds(200), seconds(170)),
        job(JobStatus::Completed, 40, 100, seconds(100), seconds(80)),
        job(JobStatus::Pending, 100)},
       50},
      {"a running job without progress yet counts its whole duration",
       {job(JobStatus::Completed, 40, 100, seconds(100), seconds(80)),
        job(JobStatus::Running, 20, 0, seconds(1)), job(JobStatus::Pending, 10)},
       15},
      {"no speed measured yet",
       {job(JobStatus::Running, 120, 0, seconds(1)), job(JobStatus::Pending, 60)},
       std::nullopt},
      {"no speed, nothing pending: the running job's own time",
       {job(JobStatus::Running, 0, 50, seconds(8))},
       8},
  };
  for (const Case& c : cases) {
    const std::vector<JobRef> list = refs(c.jobs);
    const std::optional<double> got = queueSecondsLeft(list, t0);
    // Leaves the test on a mismatch, so when got holds a value, want does too and both can be
    // dereferenced.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      // The tolerance absorbs rounding from the divisions by speed and percentage.
      EXPECT_NEAR(*got, *c.want, 1e-9) << c.name;
    }
  }
}

}  // namespace
}  // namespace reelcraft::queue
