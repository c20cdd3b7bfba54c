// The launcher's one figure for the work under way, look after look: a queue's stretch of
// work counts its finished jobs whole and its running one by its percentage, a direct
// conversion is one more item, and nothing shows once nothing runs.

#include "core/convert/work_progress.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft {
namespace {

using queue::JobStatus;

queue::JobRef job(const std::string& id, JobStatus status, double progress = 0) {
  queue::Job j;
  j.ID = id;
  j.Status = status;
  j.Progress = progress;
  return queue::JobRef(j);
}

launcherProgress shows(double progress, std::int64_t count) {
  return {.progressVisible = true, .progress = progress, .countVisible = count > 0, .count = count};
}

TEST(WorkProgressTest, AQueueStretchCountsItsJobsUntilItRunsDry) {
  workProgress work;
  // Done before this stretch: never counted.
  const queue::JobRef old = job("old", JobStatus::Completed);
  EXPECT_EQ(work.Update({old, job("a", JobStatus::Pending)}, false, false, 0), launcherProgress{});

  EXPECT_EQ(work.Update({old, job("a", JobStatus::Running, 50), job("b", JobStatus::Pending),
                         job("c", JobStatus::Pending)},
                        true, false, 0),
            shows(0.5 / 3, 3));
  EXPECT_EQ(work.Update({old, job("a", JobStatus::Completed), job("b", JobStatus::Running, 50),
                         job("c", JobStatus::Pending)},
                        true, false, 0),
            shows(0.5, 2));
  // A job added meanwhile joins the stretch; one removed leaves it.
  EXPECT_EQ(work.Update({old, job("a", JobStatus::Completed), job("b", JobStatus::Running, 50),
                         job("d", JobStatus::Pending)},
                        true, false, 0),
            shows(0.5, 2));
  EXPECT_EQ(work.Update({old, job("a", JobStatus::Completed), job("b", JobStatus::Failed),
                         job("d", JobStatus::Cancelled)},
                        true, false, 0),
            launcherProgress{});
  // The next stretch starts afresh.
  EXPECT_EQ(work.Update({old, job("a", JobStatus::Completed), job("e", JobStatus::Running, 10)},
                        true, false, 0),
            shows(0.1, 1));
}

TEST(WorkProgressTest, ADirectConversionIsOneMoreItem) {
  workProgress work;
  EXPECT_EQ(work.Update({}, false, true, 40), shows(0.4, 0));
  // Jobs waiting in a stopped queue are not under way.
  EXPECT_EQ(work.Update({job("a", JobStatus::Pending)}, false, true, 40), shows(0.4, 0));
  EXPECT_EQ(work.Update({job("a", JobStatus::Running, 50)}, true, true, 100), shows(0.75, 1));
  // A job that runs on after the worker was stopped still counts.
  EXPECT_EQ(work.Update({job("a", JobStatus::Running, 50)}, false, false, 0), shows(0.5, 1));
  EXPECT_EQ(work.Update({job("a", JobStatus::Paused, 50)}, false, false, 0), launcherProgress{});
}

}  // namespace
}  // namespace reelcraft
