#include "core/queue/queue.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scripted_executor.h"

namespace reelcraft::queue {
namespace {

using ::testing::ElementsAre;
using testing::Eventually;
using testkit::Find;
using testkit::ScriptedExecutor;
using testkit::StatusOf;

Job MakeJob(std::string title = "Convert clip.mkv", JobStatus status = JobStatus::Empty) {
  Job job;
  job.Type = JobType(JobTypeConvert);
  job.Status = status;
  job.Title = std::move(title);
  job.Description = "Output: clip.mkv → clip-converted.mp4";
  job.InputFile = "/videos/clip.mkv";
  job.OutputFile = "/videos/clip-converted.mp4";
  job.Config = ConfigMap{{"inputPath", "/videos/clip.mkv"}, {"sourceWidth", 1920}};
  return job;
}

std::vector<std::int64_t> Priorities(const Queue& queue) {
  std::vector<std::int64_t> priorities;
  for (const JobRef& job : queue.List()) {
    priorities.push_back(job.Priority());
  }
  return priorities;
}

std::vector<std::string> Titles(const Queue& queue) {
  std::vector<std::string> titles;
  for (const JobRef& job : queue.List()) titles.push_back(job->Title);
  return titles;
}

class QueueTest : public ::testing::Test {
 protected:
  // Declared first: the queue's destructor waits for runs of this executor.
  ScriptedExecutor runs;
  Queue queue{runs.executor()};
};

TEST_F(QueueTest, PrioritiesFollowPositionAfterEveryMembershipChange) {
  const std::string a = queue.Add(MakeJob("a"));
  const std::string b = queue.Add(MakeJob("b"));
  queue.Add(MakeJob("c"));
  EXPECT_THAT(Priorities(queue), ElementsAre(3, 2, 1));

  ASSERT_TRUE(queue.Remove(a).ok());
  EXPECT_THAT(Titles(queue), ElementsAre("b", "c"));
  EXPECT_THAT(Priorities(queue), ElementsAre(2, 1));

  queue.Add(MakeJob("d"));
  ASSERT_TRUE(queue.MoveDown(b).ok());
  EXPECT_THAT(Titles(queue), ElementsAre("c", "b", "d"));
  EXPECT_THAT(Priorities(queue), ElementsAre(3, 2, 1));

  ASSERT_TRUE(queue.Cancel(b).ok());
  queue.Clear();
  EXPECT_THAT(Titles(queue), ElementsAre("c", "d"));
  EXPECT_THAT(Priorities(queue), ElementsAre(2, 1));
}

TEST_F(QueueTest, AddFillsOnlyMissingFields) {
  const auto before = std::chrono::system_clock::now();
  const std::string first = queue.Add(MakeJob("first"));
  const std::string second = queue.Add(MakeJob("second"));

  Job preset = MakeJob("preset", JobStatus::Paused);
  preset.ID = "my-id";
  preset.CreatedAt = Time(std::chrono::seconds(1'700'000'000));
  EXPECT_EQ(queue.Add(preset), "my-id");
  // IDs are not checked for uniqueness: a caller's ID is kept even when it repeats.
  EXPECT_EQ(queue.Add(preset), "my-id");

  ASSERT_THAT(first, ::testing::MatchesRegex("job-[0-9]+"));
  ASSERT_THAT(second, ::testing::MatchesRegex("job-[0-9]+"));
  EXPECT_LT(std::stoll(first.substr(4)), std::stoll(second.substr(4)));
  const auto generatedNanos = std::chrono::nanoseconds(std::stoll(first.substr(4)));
  EXPECT_GE(generatedNanos, before.time_since_epoch());

  const std::vector<JobRef> jobs = queue.List();
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0]->ID, first);
  EXPECT_EQ(jobs[0]->Status, JobStatus::Pending);
  EXPECT_GE(jobs[0]->CreatedAt, before);
  EXPECT_EQ(jobs[2]->ID, "my-id");
  EXPECT_EQ(jobs[2]->Status, JobStatus::Paused);
  EXPECT_EQ(jobs[2]->CreatedAt, preset.CreatedAt);
  EXPECT_EQ(jobs[2]->Title, "preset");
  EXPECT_EQ(jobs[2]->Config, preset.Config);
}

// A batch ends as one Add after another would leave the queue: same order, priorities and
// statuses, missing fields filled and set ones kept, on an empty queue and behind queued jobs.
TEST(QueueAddBatchTest, EndsAsOneAddAfterAnother) {
  Job preset = MakeJob("preset", JobStatus::Paused);
  preset.ID = "my-id";
  preset.CreatedAt = Time(std::chrono::seconds(1'700'000'000));
  Job ranked = MakeJob("ranked");
  ranked.Priority = 99;  // a priority follows the place, whatever the caller set
  const struct {
    std::vector<std::string> queued;
    std::vector<Job> batch;
  } cases[] = {
      {{}, {MakeJob("a"), preset, ranked}},
      {{"x", "y"}, {MakeJob("a"), preset, ranked, MakeJob("b")}},
      {{"x"}, {preset}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.queued) + " + " + std::to_string(c.batch.size()));
    ScriptedExecutor runs;
    Queue oneByOne{runs.executor()};
    Queue batched{runs.executor()};
    for (const std::string& title : c.queued) {
      oneByOne.Add(MakeJob(title));
      batched.Add(MakeJob(title));
    }
    for (const Job& job : c.batch) {
      oneByOne.Add(job);
    }
    const auto before = std::chrono::system_clock::now();
    const std::vector<std::string> ids = batched.AddBatch(c.batch);

    const std::vector<JobRef> want = oneByOne.List();
    const std::vector<JobRef> got = batched.List();
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(ids.size(), c.batch.size());
    EXPECT_EQ(Priorities(batched), Priorities(oneByOne));
    std::int64_t lastGenerated = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i]->Title, want[i]->Title);
      EXPECT_EQ(got[i]->Status, want[i]->Status);
      EXPECT_EQ(got[i]->Config, want[i]->Config);
      if (got[i]->ID == "my-id") {
        EXPECT_EQ(got[i]->CreatedAt, preset.CreatedAt);
      } else {
        ASSERT_THAT(got[i]->ID, ::testing::MatchesRegex("job-[0-9]+"));
        const std::int64_t nanos = std::stoll(got[i]->ID.substr(4));
        EXPECT_GT(nanos, lastGenerated);  // increasing, so never repeated
        lastGenerated = nanos;
      }
      const std::size_t added = i - c.queued.size();
      if (i >= c.queued.size()) {
        EXPECT_EQ(ids[added], got[i]->ID);
        if (got[i]->ID != "my-id") {
          EXPECT_GE(got[i]->CreatedAt, before);
        }
      }
    }
  }
}

// A batch is one change: the callback sees the queue without it or with all of it, and once.
TEST(QueueAddBatchTest, AnnouncesOneChange) {
  std::mutex mu;
  std::vector<std::size_t> seenLengths;
  ScriptedExecutor runs;
  Queue queue{runs.executor()};
  queue.SetChangeCallback([&] {
    const std::size_t length = queue.List().size();
    std::lock_guard lock(mu);
    seenLengths.push_back(length);
  });
  EXPECT_TRUE(queue.AddBatch({}).empty());  // nothing to add, nothing to announce
  std::vector<Job> batch(500, MakeJob());
  queue.AddBatch(std::move(batch));
  const auto seen = [&](std::size_t calls) {
    return Eventually([&] {
      std::lock_guard lock(mu);
      return seenLengths.size() >= calls;
    });
  };
  ASSERT_TRUE(seen(1));
  queue.Add(MakeJob("marker"));  // its call comes after any the batch caused
  ASSERT_TRUE(seen(2));
  std::lock_guard lock(mu);
  EXPECT_THAT(seenLengths, ElementsAre(500, 501));
}

// A job whose own fields did not change is handed out as the same record while jobs are
// added, removed and moved around it; only its priority moves with its place.
TEST_F(QueueTest, ListKeepsTheRecordsOfUnchangedJobs) {
  const std::string a = queue.Add(MakeJob("a"));
  const std::string b = queue.Add(MakeJob("b"));
  const std::vector<JobRef> before = queue.List();
  queue.Add(MakeJob("c"));
  queue.AddBatch({MakeJob("d"), MakeJob("e")});
  std::vector<JobRef> after = queue.List();
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[0].get(), before[0].get());
  EXPECT_EQ(after[1].get(), before[1].get());
  EXPECT_THAT(Priorities(queue), ElementsAre(5, 4, 3, 2, 1));

  ASSERT_TRUE(queue.Remove(a).ok());
  ASSERT_TRUE(queue.MoveDown(b).ok());
  after = queue.List();
  EXPECT_THAT(Titles(queue), ElementsAre("c", "b", "d", "e"));
  EXPECT_EQ(after[1].get(), before[1].get());
  EXPECT_THAT(Priorities(queue), ElementsAre(4, 3, 2, 1));

  ASSERT_TRUE(queue.Cancel(b).ok());  // a change of its own: a new record
  EXPECT_NE(queue.List()[1].get(), before[1].get());
  EXPECT_EQ(queue.List()[1]->Status, JobStatus::Cancelled);
}

// Each operation on a job in each status, without a worker: the error text (empty for
// success) and the status afterwards.
TEST_F(QueueTest, OperationsByStatus) {
  using Op = std::function<Status(Queue&, const std::string&)>;
  const Op pause = [](Queue& q, const std::string& id) { return q.Pause(id); };
  const Op resume = [](Queue& q, const std::string& id) { return q.Resume(id); };
  const Op cancel = [](Queue& q, const std::string& id) { return q.Cancel(id); };
  const Op moveUp = [](Queue& q, const std::string& id) { return q.MoveUp(id); };
  const Op moveDown = [](Queue& q, const std::string& id) { return q.MoveDown(id); };
  const Op remove = [](Queue& q, const std::string& id) { return q.Remove(id); };
  const std::string notRunning = "job is not running";
  const std::string notPaused = "job is not paused";
  const std::string reorder = "job must be pending or paused to reorder";
  using S = JobStatus;
  struct Case {
    const char* name;
    Op op;
    S before;
    std::string error;
    S after;
    bool moves = false;  // swaps the job with its neighbour
  };
  const std::vector<Case> cases = {
      {"pause running", pause, S::Running, "", S::Paused},
      {"pause pending", pause, S::Pending, notRunning, S::Pending},
      {"pause paused", pause, S::Paused, notRunning, S::Paused},
      {"pause completed", pause, S::Completed, notRunning, S::Completed},
      {"pause failed", pause, S::Failed, notRunning, S::Failed},
      {"pause cancelled", pause, S::Cancelled, notRunning, S::Cancelled},
      {"resume paused", resume, S::Paused, "", S::Pending},
      {"resume pending", resume, S::Pending, notPaused, S::Pending},
      {"resume running", resume, S::Running, notPaused, S::Running},
      {"resume completed", resume, S::Completed, notPaused, S::Completed},
      {"resume cancelled", resume, S::Cancelled, notPaused, S::Cancelled},
      {"cancel pending", cancel, S::Pending, "", S::Cancelled},
      {"cancel paused", cancel, S::Paused, "", S::Cancelled},
      {"cancel running", cancel, S::Running, "", S::Cancelled},
      {"cancel completed", cancel, S::Completed, "", S::Cancelled},
      {"cancel failed", cancel, S::Failed, "", S::Cancelled},
      {"cancel cancelled", cancel, S::Cancelled, "", S::Cancelled},
      {"move up pending", moveUp, S::Pending, "", S::Pending, true},
      {"move down paused", moveDown, S::Paused, "", S::Paused, true},
      {"move up running", moveUp, S::Running, reorder, S::Running},
      {"move up completed", moveUp, S::Completed, reorder, S::Completed},
      {"move up failed", moveUp, S::Failed, reorder, S::Failed},
      {"move down cancelled", moveDown, S::Cancelled, reorder, S::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Queue q{runs.executor()};
    q.Add(MakeJob("top"));
    const std::string id = q.Add(MakeJob("middle", c.before));
    q.Add(MakeJob("bottom"));
    const Status status = c.op(q, id);
    EXPECT_EQ(status.ok() ? "" : status.error().message, c.error);
    EXPECT_EQ(StatusOf(q, id), c.after);
    // Only a successful Cancel stamps a completion time (these jobs were never run).
    EXPECT_EQ(Find(q, id).CompletedAt.has_value(), c.error.empty() && c.after == S::Cancelled);
    EXPECT_EQ(Titles(q)[1] == "middle", !c.moves);
    EXPECT_THAT(Priorities(q), ElementsAre(3, 2, 1));
  }

  // Unknown IDs, for every operation that takes one.
  for (const Op& op : {pause, resume, cancel, moveUp, moveDown, remove}) {
    const Status status = op(queue, "job-42");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "job not found: job-42");
  }
}

TEST_F(QueueTest, MovingPastEitherEndChangesNothing) {
  const std::string top = queue.Add(MakeJob("top"));
  const std::string bottom = queue.Add(MakeJob("bottom"));
  EXPECT_TRUE(queue.MoveUp(top).ok());
  EXPECT_TRUE(queue.MoveDown(bottom).ok());
  EXPECT_THAT(Titles(queue), ElementsAre("top", "bottom"));
  // A pending job moves past a neighbour in any status.
  const std::string done = queue.Add(MakeJob("done", JobStatus::Completed));
  ASSERT_TRUE(queue.MoveDown(bottom).ok());
  EXPECT_THAT(Titles(queue), ElementsAre("top", "done", "bottom"));
  EXPECT_FALSE(queue.MoveUp(done).ok());
}

TEST_F(QueueTest, StatsCountPausedAsPendingAndCancelledAsFailed) {
  using S = JobStatus;
  for (S status : {S::Pending, S::Paused, S::Paused, S::Running, S::Completed, S::Completed,
                   S::Completed, S::Failed, S::Cancelled}) {
    queue.Add(MakeJob("job", status));
  }
  EXPECT_EQ(queue.Stats(), (QueueStats{.pending = 3, .running = 1, .completed = 3, .failed = 2}));

  const std::string id = queue.List()[4]->ID;  // a completed job
  ASSERT_TRUE(queue.Cancel(id).ok());
  EXPECT_EQ(queue.Stats(), (QueueStats{.pending = 3, .running = 1, .completed = 2, .failed = 3}));
}

// A record handed out by List keeps showing the job as it was; later changes show up only in
// later calls, and records of unchanged jobs are handed out again.
TEST_F(QueueTest, ListHandsOutRecordsThatNeverChange) {
  const std::string id = queue.Add(MakeJob("first"));
  const std::vector<JobRef> before = queue.List();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(queue.List()[0], before[0]);  // unchanged: the same record

  ASSERT_TRUE(queue.Cancel(id).ok());
  queue.Add(MakeJob("second"));
  EXPECT_EQ(before[0]->Status, JobStatus::Pending);
  EXPECT_EQ(before[0].Priority(), 1);
  EXPECT_FALSE(before[0]->CompletedAt);

  const std::vector<JobRef> after = queue.List();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]->Status, JobStatus::Cancelled);
  EXPECT_EQ(after[0].Priority(), 2);
  EXPECT_TRUE(after[0]->CompletedAt);
  EXPECT_EQ(after[0]->Config, before[0]->Config);
  EXPECT_EQ(&after[0]->Config.Entries(), &before[0]->Config.Entries());  // shared, not copied

  // A caller's own copy is just a Job: changing it changes nothing in the queue.
  Job copy = after[0].ToJob();
  copy.Title = "changed";
  EXPECT_EQ(queue.List()[0]->Title, "first");
}

TEST_F(QueueTest, WorkerRunsTopPendingJobFirstAndHonoursMoves) {
  const std::string first = queue.Add(MakeJob("first"));
  const std::string second = queue.Add(MakeJob("second"));
  ASSERT_TRUE(queue.MoveDown(first).ok());
  queue.Start();
  EXPECT_TRUE(queue.IsRunning());
  EXPECT_EQ(runs.WaitStarted(0), second);
  EXPECT_EQ(StatusOf(queue, second), JobStatus::Running);
  EXPECT_EQ(runs.LastConfig(), MakeJob().Config);
  runs.Finish(second);
  EXPECT_EQ(runs.WaitStarted(1), first);
  runs.Finish(first);
  ASSERT_TRUE(Eventually([&] { return queue.Stats().completed == 2; }));
  EXPECT_EQ(runs.MaxActive(), 1);
}

// How the worker records the end of a run that nobody cancelled.
TEST_F(QueueTest, OutcomeOfAnUncancelledRun) {
  struct Case {
    const char* name;
    Status result;
    std::vector<double> progress;
    JobStatus status;
    double finalProgress;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"success without reports", {}, {}, JobStatus::Completed, 100, ""},
      {"success after 40", {}, {12.5, 40}, JobStatus::Completed, 100, ""},
      {"error",
       Error{"ffmpeg failed: exit status 1"},
       {30},
       JobStatus::Failed,
       30,
       "ffmpeg failed: exit status 1"},
  };
  queue.Start();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string id = queue.Add(MakeJob(c.name));
    ASSERT_EQ(runs.WaitStarted(i), id);
    runs.Finish(id, c.result, c.progress);
    ASSERT_TRUE(Eventually([&] { return StatusOf(queue, id) == c.status; }));
    const Job job = Find(queue, id);
    EXPECT_EQ(job.Progress, c.finalProgress);
    EXPECT_EQ(job.Error, c.error);
    ASSERT_TRUE(job.StartedAt && job.CompletedAt);
    EXPECT_GE(*job.CompletedAt, *job.StartedAt);
    EXPECT_GE(*job.StartedAt, job.CreatedAt);
  }
}

TEST_F(QueueTest, ExecutorExceptionFailsTheJob) {
  Queue throwing{[](std::stop_token, const Job&, const ProgressFunc&) -> Status {
    throw std::runtime_error("disk on fire");
  }};
  const std::string id = throwing.Add(MakeJob());
  throwing.Start();
  ASSERT_TRUE(Eventually([&] { return StatusOf(throwing, id) == JobStatus::Failed; }));
  EXPECT_EQ(Find(throwing, id).Error, "disk on fire");
}

TEST_F(QueueTest, CancellingTheRunningJob) {
  const std::string id = queue.Add(MakeJob());
  const std::string next = queue.Add(MakeJob("next"));
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), id);
  ASSERT_TRUE(queue.Cancel(id).ok());
  // The worker records the outcome before it takes the next job.
  ASSERT_EQ(runs.WaitStarted(1), next);
  const Job job = Find(queue, id);
  EXPECT_EQ(job.Status, JobStatus::Cancelled);
  EXPECT_EQ(job.Error, "");  // the executor's "killed" is not an error of the job
  ASSERT_TRUE(job.StartedAt && job.CompletedAt);
  EXPECT_GE(*job.CompletedAt, *job.StartedAt);
}

TEST_F(QueueTest, PausingTheRunningJobClearsItsTimesAndMovesOn) {
  const std::string first = queue.Add(MakeJob("first"));
  const std::string second = queue.Add(MakeJob("second"));
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), first);
  runs.LastProgress()(25);
  ASSERT_TRUE(queue.Pause(first).ok());
  EXPECT_EQ(runs.WaitStarted(1), second);  // the worker goes on
  Job paused = Find(queue, first);
  EXPECT_EQ(paused.Status, JobStatus::Paused);
  EXPECT_FALSE(paused.StartedAt);
  EXPECT_FALSE(paused.CompletedAt);
  EXPECT_EQ(paused.Error, "");
  EXPECT_EQ(paused.Progress, 25);
  EXPECT_EQ(paused.Priority, 2);
  EXPECT_TRUE(queue.IsRunning());

  // Resumed, it waits its turn and runs again from the start, its progress back at 0.
  ASSERT_TRUE(queue.Resume(first).ok());
  EXPECT_EQ(StatusOf(queue, first), JobStatus::Pending);
  EXPECT_EQ(Find(queue, first).Progress, 0);
  runs.Finish(second);
  EXPECT_EQ(runs.WaitStarted(2), first);
  EXPECT_EQ(Find(queue, first).Progress, 0);
  runs.Finish(first);
  ASSERT_TRUE(Eventually([&] { return StatusOf(queue, first) == JobStatus::Completed; }));
}

// The outcome of a cancelled run depends on the status when its executor returns.
TEST_F(QueueTest, RunThatEndsAfterPauseOrResume) {
  struct Case {
    const char* name;
    bool resumeBeforeReturn;
    Status result;
    JobStatus status;
  };
  const std::vector<Case> cases = {
      {"paused, executor fails", false, Error{"killed"}, JobStatus::Paused},
      {"paused then resumed, executor fails", true, Error{"killed"}, JobStatus::Cancelled},
      {"paused, executor succeeds anyway", false, {}, JobStatus::Completed},
  };
  queue.Start();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Job job = MakeJob(c.name);
    job.ID = "run-" + std::to_string(i);
    runs.IgnoreCancel(job.ID);
    const std::string id = queue.Add(job);
    ASSERT_EQ(runs.WaitStarted(i), id);
    ASSERT_TRUE(queue.Pause(id).ok());
    if (c.resumeBeforeReturn) {
      ASSERT_TRUE(queue.Resume(id).ok());
    }
    runs.Finish(id, c.result);
    // Pause alone keeps the times; the worker clears them for a job that stays paused.
    const bool timesKept = c.status != JobStatus::Paused;
    ASSERT_TRUE(Eventually([&] {
      const Job ended = Find(queue, id);
      return ended.Status == c.status && ended.StartedAt.has_value() == timesKept &&
             ended.CompletedAt.has_value() == timesKept;
    }));
    EXPECT_EQ(Find(queue, id).Error, "");
  }
}

TEST_F(QueueTest, RemovingTheRunningJobCancelsItsRun) {
  const std::string id = queue.Add(MakeJob("doomed"));
  const std::string next = queue.Add(MakeJob("next"));
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), id);
  ASSERT_TRUE(queue.Remove(id).ok());
  EXPECT_THAT(Titles(queue), ElementsAre("next"));
  EXPECT_EQ(runs.WaitStarted(1), next);
}

TEST_F(QueueTest, ClearKeepsPendingAndPausedAndTheWorkerGoesOn) {
  const std::string running = queue.Add(MakeJob("running"));
  queue.Add(MakeJob("done", JobStatus::Completed));
  queue.Add(MakeJob("failed", JobStatus::Failed));
  queue.Add(MakeJob("paused", JobStatus::Paused));
  const std::string pending = queue.Add(MakeJob("pending"));
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), running);
  queue.Clear();
  EXPECT_THAT(Titles(queue), ElementsAre("paused", "pending"));
  EXPECT_THAT(Priorities(queue), ElementsAre(2, 1));
  EXPECT_TRUE(queue.IsRunning());
  EXPECT_EQ(runs.WaitStarted(1), pending);
  EXPECT_TRUE(runs.WaitReturned(1));
}

TEST_F(QueueTest, ClearAllEmptiesTheQueueAndStopsTheWorker) {
  const std::string id = queue.Add(MakeJob());
  queue.Add(MakeJob("waiting"));
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), id);
  queue.ClearAll();
  EXPECT_TRUE(queue.List().empty());
  EXPECT_FALSE(queue.IsRunning());
  EXPECT_TRUE(runs.WaitReturned(1));
  EXPECT_EQ(queue.Stats(), QueueStats{});
}

TEST_F(QueueTest, PauseAllThenResumeAll) {
  const std::string first = queue.Add(MakeJob("first"));
  const std::string second = queue.Add(MakeJob("second"));
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), first);
  queue.PauseAll();
  EXPECT_FALSE(queue.IsRunning());
  const Job paused = Find(queue, first);
  EXPECT_EQ(paused.Status, JobStatus::Paused);
  EXPECT_FALSE(paused.StartedAt);
  ASSERT_TRUE(runs.WaitReturned(1));

  queue.ResumeAll();
  EXPECT_TRUE(queue.IsRunning());
  EXPECT_EQ(runs.WaitStarted(1), second);
  EXPECT_EQ(StatusOf(queue, first), JobStatus::Paused);
}

// Stop followed by Start while the old worker is still inside a run must not give a second
// worker: the old one carries on, and runs never overlap.
TEST_F(QueueTest, RestartingBeforeTheWorkerNoticedTheStopKeepsOneWorker) {
  Job slow = MakeJob("first");
  slow.ID = "slow";
  runs.IgnoreCancel(slow.ID);  // its run outlasts every stop below
  const std::string first = queue.Add(slow);
  const std::string second = queue.Add(MakeJob("second"));
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), first);
  for (int i = 0; i < 20; ++i) {
    queue.Stop();
    queue.Start();
    queue.PauseAll();
    queue.ResumeAll();
  }
  EXPECT_TRUE(queue.IsRunning());
  // A second worker would have taken the pending job by now.
  EXPECT_EQ(runs.Started().size(), 1u);
  runs.Finish(first, Error{"killed"});
  EXPECT_EQ(runs.WaitStarted(1), second);
  EXPECT_EQ(StatusOf(queue, first), JobStatus::Paused);
  runs.Finish(second);
  ASSERT_TRUE(Eventually([&] { return StatusOf(queue, second) == JobStatus::Completed; }));
  EXPECT_EQ(runs.MaxActive(), 1);
  EXPECT_THAT(runs.Started(), ElementsAre(first, second));

  // After a Stop that the worker has seen, Start gives a fresh worker.
  queue.Stop();
  queue.Start();
  const std::string third = queue.Add(MakeJob("third"));
  EXPECT_EQ(runs.WaitStarted(2), third);
}

TEST_F(QueueTest, StopLetsTheRunningJobFinish) {
  const std::string first = queue.Add(MakeJob("first"));
  const std::string second = queue.Add(MakeJob("second"));
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), first);
  queue.Stop();
  EXPECT_FALSE(queue.IsRunning());
  runs.Finish(first);
  ASSERT_TRUE(Eventually([&] { return StatusOf(queue, first) == JobStatus::Completed; }));
  EXPECT_EQ(StatusOf(queue, second), JobStatus::Pending);
  EXPECT_EQ(runs.Started().size(), 1u);
}

TEST_F(QueueTest, ShutdownCancelsTheRunAndWaitsForIt) {
  const std::string id = queue.Add(MakeJob());
  queue.Add(MakeJob("waiting"));
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), id);
  queue.Shutdown();
  EXPECT_EQ(runs.Returned(), 1);  // no waiting: the run has ended when Shutdown returns
  EXPECT_EQ(StatusOf(queue, id), JobStatus::Cancelled);
  EXPECT_FALSE(queue.IsRunning());
  queue.Start();
  queue.ResumeAll();
  EXPECT_FALSE(queue.IsRunning());
  EXPECT_EQ(runs.Started().size(), 1u);
}

TEST_F(QueueTest, ProgressReportsOutsideARunAreIgnored) {
  const std::string id = queue.Add(MakeJob());
  queue.Start();
  ASSERT_EQ(runs.WaitStarted(0), id);
  const ProgressFunc progress = runs.LastProgress();
  progress(std::numeric_limits<double>::quiet_NaN());
  progress(42);
  progress(std::numeric_limits<double>::infinity());
  EXPECT_EQ(Find(queue, id).Progress, 42);
  runs.Finish(id);
  ASSERT_TRUE(Eventually([&] { return StatusOf(queue, id) == JobStatus::Completed; }));
  progress(37);  // a report after the run ended
  EXPECT_EQ(Find(queue, id).Progress, 100);
}

TEST(QueueCallbackTest, RunsOnItsOwnThreadAndSeesTheChange) {
  std::mutex mu;
  std::vector<std::size_t> seenLengths;
  std::thread::id callbackThread;
  ScriptedExecutor runs;
  Queue queue{runs.executor()};  // after what its callback uses: destroyed first
  queue.SetChangeCallback([&] {
    const std::size_t length = queue.List().size();  // the queue's lock is not held here
    std::lock_guard lock(mu);
    seenLengths.push_back(length);
    callbackThread = std::this_thread::get_id();
  });
  queue.Add(MakeJob());
  queue.Add(MakeJob());
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mu);
    return !seenLengths.empty() && seenLengths.back() == 2;
  }));
  std::lock_guard lock(mu);
  EXPECT_NE(callbackThread, std::this_thread::get_id());
}

// A queue destroyed while its worker and callback are busy leaves nothing running: ASan and
// TSan would see a callback or executor touching the destroyed queue.
TEST(QueueLifetimeTest, DestructionWaitsForExecutorAndCallbacks) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  ScriptedExecutor runs;
  {
    Queue queue{runs.executor()};
    queue.SetChangeCallback([&queue, calls] {
      (void)queue.Stats();
      ++*calls;
    });
    for (int i = 0; i < 50; ++i) queue.Add(MakeJob());
    queue.Start();
    ASSERT_FALSE(runs.WaitStarted(0).empty());
    for (int i = 0; i < 200; ++i) runs.LastProgress()(i / 2.0);
  }
  EXPECT_EQ(runs.Returned(), 1);
  EXPECT_GT(calls->load(), 0);
}

}  // namespace
}  // namespace reelcraft::queue
