// Convert jobs run by the real queue worker with real ffmpeg: completion with progress,
// cancelling and pausing a running conversion (ffmpeg killed, no child left), resuming, and
// failures.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/job_creation.h"
#include "core/convert/queue_executor.h"
#include "core/media/probe.h"
#include "core/queue/queue.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using queue::Job;
using queue::JobStatus;

// Polls until pred holds; false after a minute.
bool eventually(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The real executor, with every run's progress reports recorded.
class RecordingExecutor {
 public:
  queue::JobExecutor executor() {
    return [this](std::stop_token stop, const Job& job, const queue::ProgressFunc& progress) {
      {
        std::lock_guard lock(mu_);
        runs_.emplace_back();
      }
      Status result = jobExecutor(std::move(stop), job, [this, &progress](double percent) {
        {
          std::lock_guard lock(mu_);
          runs_.back().push_back(percent);
        }
        progress(percent);
      });
      std::lock_guard lock(mu_);
      ++returned_;
      return result;
    };
  }

  int Returned() {
    std::lock_guard lock(mu_);
    return returned_;
  }

  std::vector<std::vector<double>> Runs() {
    std::lock_guard lock(mu_);
    return runs_;
  }
  std::size_t Reports() {
    std::lock_guard lock(mu_);
    return runs_.empty() ? 0 : runs_.back().size();
  }

 private:
  std::mutex mu_;
  std::vector<std::vector<double>> runs_;  // guarded by mu_
  int returned_ = 0;                       // guarded by mu_
};

Job listed(const queue::Queue& q, const std::string& id) {
  for (const queue::JobRef& job : q.List()) {
    if (job->ID == id) {
      return job.ToJob();
    }
  }
  return {};
}

class QueuedRunTest : public ::testing::Test {
 protected:
  // A convert job for a fixture of `seconds`; "4K" makes ffmpeg work long enough to be
  // caught while it runs.
  Job jobFor(double seconds, const std::string& resolution, const std::string& name) {
    testing::MediaFixture media;
    media.width = 320;
    media.height = 180;
    media.duration = seconds;
    const fs::path input = testing::MakeMediaFixture(dir_.path(), name + ".mp4", media);
    convertConfig settings = startConvertConfig();
    settings.OutputBase = name + " out";
    settings.TargetResolution = resolution;
    const Expected<videoSource> source = probeVideo(input.string());
    EXPECT_TRUE(source.ok());
    Expected<Job> job = singleConvertJob(settings, &*source);
    return *job;
  }

  testing::TempDir dir_;
  RecordingExecutor recorder_;
};

TEST_F(QueuedRunTest, CompletesWithProgressUpTo100) {
  queue::Queue jobs(recorder_.executor());
  const std::string id = jobs.Add(jobFor(2, "Source", "done"));
  jobs.Start();
  ASSERT_TRUE(eventually([&] { return listed(jobs, id).Status == JobStatus::Completed; }));

  const Job job = listed(jobs, id);
  EXPECT_EQ(job.Progress, 100);
  EXPECT_EQ(job.Error, "");
  const auto runs = recorder_.Runs();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_FALSE(runs[0].empty());
  EXPECT_TRUE(std::is_sorted(runs[0].begin(), runs[0].end()));
  EXPECT_GE(runs[0].back(), 90);
  EXPECT_LE(runs[0].back(), 100);
  EXPECT_TRUE(probeVideo(job.OutputFile).ok());
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

TEST_F(QueuedRunTest, StoppingARunningJobKillsFfmpegAndKeepsThePartialFile) {
  const struct {
    const char* name;
    std::function<void(queue::Queue&, const std::string&)> stop;
    JobStatus status;
  } cases[] = {
      {"cancel", [](queue::Queue& q, const std::string& id) { ASSERT_TRUE(q.Cancel(id).ok()); },
       JobStatus::Cancelled},
      {"pause", [](queue::Queue& q, const std::string& id) { ASSERT_TRUE(q.Pause(id).ok()); },
       JobStatus::Paused},
      {"pause all", [](queue::Queue& q, const std::string&) { q.PauseAll(); }, JobStatus::Paused},
      {"shutdown", [](queue::Queue& q, const std::string&) { q.Shutdown(); }, JobStatus::Cancelled},
  };
  const Job slow = jobFor(6, "4K", "slow");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(slow.OutputFile);
    RecordingExecutor recorder;
    queue::Queue jobs(recorder.executor());
    const std::string id = jobs.Add(slow);
    jobs.Start();
    // ffmpeg is converting once it has reported progress.
    ASSERT_TRUE(eventually([&] { return recorder.Reports() > 0; }));
    ASSERT_EQ(listed(jobs, id).Status, JobStatus::Running);

    c.stop(jobs, id);
    // The executor returns once ffmpeg has been killed and reaped.
    ASSERT_TRUE(eventually([&] { return recorder.Returned() == 1; }));
    EXPECT_TRUE(testing::ChildProcesses().empty());
    // Then the worker records the outcome.
    const bool cancelled = c.status == JobStatus::Cancelled;
    ASSERT_TRUE(eventually([&] {
      const Job job = listed(jobs, id);
      return job.Status == c.status && job.StartedAt.has_value() == cancelled;
    }));

    const Job job = listed(jobs, id);
    EXPECT_EQ(job.Status, c.status);
    EXPECT_EQ(job.Error, "");
    EXPECT_LT(job.Progress, 100);
    if (cancelled) {
      EXPECT_TRUE(job.StartedAt.has_value());
      EXPECT_TRUE(job.CompletedAt.has_value());
    } else {
      EXPECT_FALSE(job.StartedAt.has_value());
      EXPECT_FALSE(job.CompletedAt.has_value());
    }
    EXPECT_TRUE(fs::exists(job.OutputFile));  // the partial output stays
    EXPECT_EQ(recorder.Runs().size(), 1u);
  }
}

TEST_F(QueuedRunTest, AResumedJobRunsAgainFromTheStart) {
  queue::Queue jobs(recorder_.executor());
  const std::string id = jobs.Add(jobFor(3, "4K", "resumed"));
  jobs.Start();
  ASSERT_TRUE(eventually([&] { return recorder_.Reports() > 0; }));
  ASSERT_TRUE(jobs.Pause(id).ok());
  ASSERT_TRUE(eventually([&] { return recorder_.Returned() == 1; }));
  EXPECT_TRUE(testing::ChildProcesses().empty());
  ASSERT_TRUE(eventually([&] {
    const Job job = listed(jobs, id);
    return job.Status == JobStatus::Paused && !job.StartedAt;
  }));
  const double pausedAt = listed(jobs, id).Progress;
  EXPECT_LT(pausedAt, 100);

  ASSERT_TRUE(jobs.Resume(id).ok());
  ASSERT_TRUE(eventually([&] { return listed(jobs, id).Status == JobStatus::Completed; }));
  const auto runs = recorder_.Runs();
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_FALSE(runs[1].empty());
  EXPECT_GE(runs[1].back(), 90);
  // ffmpeg started over and wrote the whole file anew.
  const Expected<videoSource> output = probeVideo(listed(jobs, id).OutputFile);
  ASSERT_TRUE(output.ok()) << output.error().message;
  EXPECT_NEAR(output->Duration, 3, 0.3);
  EXPECT_EQ(output->Height, 2160);
}

TEST_F(QueuedRunTest, AFailingFfmpegRecordsItsExitStatus) {
  testing::WriteFile(dir_ / "broken.mp4", "this is no video");
  convertConfig settings = startConvertConfig();
  videoSource source;
  source.Path = (dir_ / "broken.mp4").string();
  source.Duration = 3;
  queue::Queue jobs(recorder_.executor());
  const std::string id = jobs.Add(*singleConvertJob(settings, &source));
  jobs.Start();
  ASSERT_TRUE(eventually([&] { return listed(jobs, id).Status == JobStatus::Failed; }));
  const Job job = listed(jobs, id);
  EXPECT_EQ(job.Error, "ffmpeg failed: exit status 1");
  EXPECT_TRUE(job.CompletedAt.has_value());
}

}  // namespace
}  // namespace reelcraft
