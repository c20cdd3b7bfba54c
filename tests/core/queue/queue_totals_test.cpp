// The running totals the queue keeps (counts per status, waiting source seconds, running jobs,
// the last completion speed) against a recount of its jobs, through every kind of change.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/queue/job_json.h"
#include "core/queue/queue.h"
#include "core/queue/queue_eta.h"
#include "scripted_executor.h"
#include "test_support.h"

namespace reelcraft::queue {
namespace {

using std::chrono::seconds;
using testing::Eventually;
using testkit::ScriptedExecutor;

const Time t0 = Time{} + std::chrono::hours(24 * 365 * 50);

// A convert job of `duration` source seconds (none when 0).
Job MakeJob(const std::string& id, double duration, JobStatus status = JobStatus::Empty) {
  Job job;
  job.ID = id;
  job.Type = JobType(JobTypeConvert);
  job.Status = status;
  job.Title = "Convert " + id + ".mkv";
  if (duration > 0) {
    job.Config = ConfigMap{{std::string(SourceDurationKey), duration}, {"sourceWidth", 1920}};
  }
  return job;
}

// A job that finished at t0 - `endedAgo` after running `took` seconds.
Job Finished(const std::string& id, double duration, JobStatus status, int endedAgo, int took) {
  Job job = MakeJob(id, duration, status);
  job.StartedAt = t0 - seconds(endedAgo + took);
  job.CompletedAt = t0 - seconds(endedAgo);
  job.Progress = status == JobStatus::Completed ? 100 : 40;
  return job;
}

std::string IDOf(const JobRef& job) {
  return job ? job->ID : std::string("(none)");
}

// The queue's totals, from Totals and from Snapshot, equal a recount of its jobs.
void ExpectTotalsMatchRecount(const Queue& queue, const std::string& step) {
  SCOPED_TRACE(step);
  const QueueSnapshot snapshot = queue.Snapshot();
  const QueueTotals want = CountTotals(snapshot.jobs);
  for (const QueueTotals& got : {snapshot.totals, queue.Totals()}) {
    EXPECT_EQ(got.stats, want.stats);
    EXPECT_EQ(got.jobs, want.jobs);
    EXPECT_EQ(got.waiting, want.waiting);
    EXPECT_DOUBLE_EQ(got.waitingSeconds, want.waitingSeconds);
    EXPECT_EQ(IDOf(got.firstRunning), IDOf(want.firstRunning));
    EXPECT_EQ(IDOf(got.lastRunning), IDOf(want.lastRunning));
    EXPECT_EQ(got.lastSpeed, want.lastSpeed);
    EXPECT_EQ(queueSecondsLeft(got, t0), queueSecondsLeft(snapshot.jobs, t0));
  }
  EXPECT_EQ(queue.Stats(), want.stats);
  // The running job in the snapshot's totals is the snapshot's own record.
  if (snapshot.totals.firstRunning) {
    bool listed = false;
    for (const JobRef& job : snapshot.jobs) {
      listed = listed || job == snapshot.totals.firstRunning;
    }
    EXPECT_TRUE(listed);
  }
}

TEST(QueueTotalsTest, FollowEveryChangeOfTheQueue) {
  ScriptedExecutor runs;
  Queue queue{runs.executor()};
  ExpectTotalsMatchRecount(queue, "empty");

  // Two completed jobs finished at the same moment: the one nearer the top gives the speed.
  queue.AddBatch({Finished("done-a", 60, JobStatus::Completed, 100, 30),
                  Finished("done-b", 90, JobStatus::Completed, 100, 10),
                  Finished("done-old", 40, JobStatus::Completed, 500, 40),
                  Finished("failed", 60, JobStatus::Failed, 50, 5),
                  MakeJob("paused", 75.5, JobStatus::Paused)});
  ExpectTotalsMatchRecount(queue, "finished jobs added");
  ASSERT_TRUE(queue.Totals().lastSpeed.has_value());
  EXPECT_DOUBLE_EQ(*queue.Totals().lastSpeed, 2);

  queue.Add(MakeJob("a", 30.25));
  queue.Add(MakeJob("b", 12.5));
  queue.Add(MakeJob("c", 0));  // no duration
  queue.Add(MakeJob("d", 600));
  ExpectTotalsMatchRecount(queue, "pending jobs added");
  EXPECT_EQ(queue.Totals().waiting, 4);
  EXPECT_DOUBLE_EQ(queue.Totals().waitingSeconds, 642.75);

  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(queue.MoveUp("d").ok());
  }
  ASSERT_TRUE(queue.MoveDown("paused").ok());
  ExpectTotalsMatchRecount(queue, "reordered");
  ASSERT_TRUE(queue.Remove("done-a").ok());
  ExpectTotalsMatchRecount(queue, "the speed's job removed");
  EXPECT_DOUBLE_EQ(*queue.Totals().lastSpeed, 9);

  // The worker takes "d", now the top pending job.
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), "d");
  ExpectTotalsMatchRecount(queue, "d running");
  EXPECT_EQ(IDOf(queue.Totals().firstRunning), "d");
  runs.LastProgress()(25);
  ExpectTotalsMatchRecount(queue, "d reports progress");
  EXPECT_EQ(queue.Totals().firstRunning->Progress, 25);

  // Each check below runs while the worker waits: in a run, idle, or stopped.
  ASSERT_TRUE(queue.Pause("d").ok());
  ASSERT_EQ(runs.WaitStarted(1), "a");
  ExpectTotalsMatchRecount(queue, "d paused, a running");
  ASSERT_TRUE(queue.Resume("d").ok());
  ExpectTotalsMatchRecount(queue, "d resumed");
  ASSERT_TRUE(queue.Cancel("b").ok());
  ASSERT_TRUE(queue.Cancel("done-old").ok());
  ExpectTotalsMatchRecount(queue, "pending and completed jobs cancelled");

  runs.Finish("a", {}, {50});
  ASSERT_EQ(runs.WaitStarted(2), "d");
  ExpectTotalsMatchRecount(queue, "a completed, d running again");
  runs.Finish("d", Error{"exit status 1"});
  ASSERT_EQ(runs.WaitStarted(3), "c");
  ExpectTotalsMatchRecount(queue, "d failed, c running");

  ASSERT_TRUE(queue.Remove("c").ok());  // cancels its run; the record is no longer listed
  ASSERT_TRUE(runs.WaitReturned(4));
  ExpectTotalsMatchRecount(queue, "running job removed");
  EXPECT_FALSE(queue.Totals().firstRunning);

  queue.Add(MakeJob("e", 20));
  queue.Add(MakeJob("f", 45));
  queue.Add(MakeJob("g", 15));
  ASSERT_EQ(runs.WaitStarted(4), "e");
  queue.PauseAll();
  ASSERT_TRUE(runs.WaitReturned(5));
  ExpectTotalsMatchRecount(queue, "all paused");
  queue.ResumeAll();  // e stays paused
  ASSERT_EQ(runs.WaitStarted(5), "f");
  ExpectTotalsMatchRecount(queue, "resumed");

  queue.Stop();  // the worker ends with f's run
  queue.Clear();
  ASSERT_TRUE(runs.WaitReturned(6));
  EXPECT_TRUE(Eventually([&] { return !queue.Totals().firstRunning; }));
  ExpectTotalsMatchRecount(queue, "cleared");
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(6), "g");
  ExpectTotalsMatchRecount(queue, "g running after the clear");

  queue.ClearAll();
  ASSERT_TRUE(runs.WaitReturned(7));
  ExpectTotalsMatchRecount(queue, "all cleared");
  EXPECT_EQ(queue.Totals().jobs, 0U);
  EXPECT_EQ(queue.Totals().waitingSeconds, 0);
}

TEST(QueueTotalsTest, QueueLoadedFromDisk) {
  // Jobs written out as JSON files and read back, in every status, including a running one.
  const std::vector<Job> saved = {
      Finished("done", 120, JobStatus::Completed, 30, 60),
      Finished("cancelled", 60, JobStatus::Cancelled, 20, 5),
      Finished("failed", 60, JobStatus::Failed, 10, 5),
      MakeJob("waiting-1", 33.5, JobStatus::Pending),
      MakeJob("paused", 10, JobStatus::Paused),
      [] {
        Job job = MakeJob("running", 200, JobStatus::Running);
        job.StartedAt = t0 - seconds(10);
        job.Progress = 10;
        return job;
      }(),
      MakeJob("waiting-2", 66.25, JobStatus::Pending),
  };
  const testing::TempDir dir;
  for (const Job& job : saved) {
    testing::WriteFile(dir / (job.ID + ".json"), JobToJSON(job));
  }
  std::vector<Job> loaded;
  for (const Job& job : saved) {
    Expected<Job> read = JobFromJSON(testing::ReadFile(dir / (job.ID + ".json")));
    ASSERT_TRUE(read.ok()) << job.ID;
    loaded.push_back(*read);
  }

  ScriptedExecutor runs;
  Queue queue{runs.executor()};
  queue.AddBatch(std::move(loaded));
  ExpectTotalsMatchRecount(queue, "loaded");
  const QueueTotals totals = queue.Totals();
  EXPECT_EQ(totals.stats, (QueueStats{.pending = 3, .running = 1, .completed = 1, .failed = 2}));
  EXPECT_EQ(totals.waiting, 2);
  EXPECT_DOUBLE_EQ(totals.waitingSeconds, 99.75);
  EXPECT_EQ(IDOf(totals.firstRunning), "running");
  EXPECT_DOUBLE_EQ(*totals.lastSpeed, 2);

  ASSERT_TRUE(queue.Cancel("running").ok());
  ASSERT_TRUE(queue.Remove("done").ok());
  ASSERT_TRUE(queue.MoveUp("waiting-2").ok());
  ExpectTotalsMatchRecount(queue, "changed after loading");
  EXPECT_FALSE(queue.Totals().lastSpeed.has_value());
}

}  // namespace
}  // namespace reelcraft::queue
