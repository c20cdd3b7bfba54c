// Convert jobs run by the real queue worker with real ffmpeg: completion with progress,
// cancelling and pausing a running conversion (ffmpeg killed, no child left), resuming, and
// failures.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>

#include <gtest/gtest.h>

#include "core/convert/job_config.h"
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

// A 1 MiB tmpfs mounted on a fresh directory for the guard's life and unmounted however the
// test ends. Mounting needs the right to (root, as here and in CI); mounted() tells.
class SmallTmpfs {
 public:
  SmallTmpfs() {
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (mounted_ && ::umount(dir_.path().c_str()) != 0) {
      ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const fs::path& path() const { return dir_.path(); }

  // Fills the file system with one file until `bytes` are left free.
  void LeaveFree(std::uintmax_t bytes) const {
    const std::uintmax_t available = fs::space(path()).available;
    ASSERT_GT(available, bytes);
    testing::WriteFile(path() / "filler", std::string(available - bytes, '\0'));
  }

 private:
  testing::TempDir dir_;  // removed after the unmount
  bool mounted_ = false;
  std::string error_;
};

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
  ASSERT_TRUE(testing::Eventually([&] { return listed(jobs, id).Status == JobStatus::Completed; }));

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

// Whatever stops a running job, the file already at its output path stays as it was and
// nothing of the run is left beside it.
TEST_F(QueuedRunTest, StoppingARunningJobKillsFfmpegAndLeavesTheOutputPathAlone) {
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
    testing::WriteFile(slow.OutputFile, "the finished output of an earlier run");
    RecordingExecutor recorder;
    queue::Queue jobs(recorder.executor());
    const std::string id = jobs.Add(slow);
    jobs.Start();
    // ffmpeg is converting once it has reported progress.
    ASSERT_TRUE(testing::Eventually([&] { return recorder.Reports() > 0; }));
    ASSERT_EQ(listed(jobs, id).Status, JobStatus::Running);

    c.stop(jobs, id);
    // The executor returns once ffmpeg has been killed and reaped.
    ASSERT_TRUE(testing::Eventually([&] { return recorder.Returned() == 1; }));
    EXPECT_TRUE(testing::ChildProcesses().empty());
    // Then the worker records the outcome.
    const bool cancelled = c.status == JobStatus::Cancelled;
    ASSERT_TRUE(testing::Eventually([&] {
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
    EXPECT_EQ(testing::ReadFile(job.OutputFile), "the finished output of an earlier run");
    EXPECT_TRUE(testing::StagedFiles(fs::path(job.OutputFile).parent_path()).empty());
    EXPECT_EQ(recorder.Runs().size(), 1u);
  }
}

TEST_F(QueuedRunTest, AResumedJobRunsAgainFromTheStart) {
  queue::Queue jobs(recorder_.executor());
  const std::string id = jobs.Add(jobFor(3, "4K", "resumed"));
  jobs.Start();
  ASSERT_TRUE(testing::Eventually([&] { return recorder_.Reports() > 0; }));
  ASSERT_TRUE(jobs.Pause(id).ok());
  ASSERT_TRUE(testing::Eventually([&] { return recorder_.Returned() == 1; }));
  EXPECT_TRUE(testing::ChildProcesses().empty());
  ASSERT_TRUE(testing::Eventually([&] {
    const Job job = listed(jobs, id);
    return job.Status == JobStatus::Paused && !job.StartedAt;
  }));
  const double pausedAt = listed(jobs, id).Progress;
  EXPECT_LT(pausedAt, 100);

  ASSERT_TRUE(jobs.Resume(id).ok());
  ASSERT_TRUE(testing::Eventually([&] { return listed(jobs, id).Status == JobStatus::Completed; }));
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

// A batch of x.mkv and x-converted.mp4 must not let the first job replace the second one's
// source before it is read. A job fails instead of writing over a file that another job still
// pending, paused or running reads, as its source or as its cover picture.
TEST(QueuedRunGuardTest, AJobNeverWritesOverAFileAnotherQueuedJobReads) {
  const struct {
    const char* name;
    bool asCover;  // the other job reads the file as its cover picture, and waits paused
  } cases[] = {
      {"the source of a pending job", false},
      {"the cover picture of a paused job", true},
  };
  testing::MediaFixture media;
  media.width = 320;
  media.height = 180;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path first = testing::MakeMediaFixture(dir.path(), "x.mkv", media);
    const fs::path shared = testing::MakeMediaFixture(dir.path(), "x-converted.mp4", media);
    const std::string original = testing::ReadFile(shared);
    const convertConfig settings = startConvertConfig();
    auto jobFor = [&](const fs::path& input, const fs::path& output) {
      const Expected<videoSource> source = probeVideo(input.string());
      EXPECT_TRUE(source.ok());
      return convertJob(input.string(), output.string(),
                        batchJobConfig(settings, *source, output.string(), "out"));
    };
    Job writer = jobFor(first, shared);
    Job reader = jobFor(shared, dir / "x-converted-converted.mp4");
    if (c.asCover) {
      const fs::path other = testing::MakeMediaFixture(dir.path(), "y.mp4", media);
      reader = jobFor(other, dir / "y-converted.mp4");
      queue::ConfigEntries entries = reader.Config.Entries();
      entries["coverArtPath"] = shared.string();
      reader.Config = queue::ConfigMap(entries);
      reader.Status = JobStatus::Paused;
    }

    const queue::Queue* self = nullptr;
    queue::Queue jobs(queueJobExecutor([&self] { return self->List(); }));
    self = &jobs;
    const std::vector<std::string> ids = jobs.AddBatch({writer, reader});
    jobs.Start();
    ASSERT_TRUE(testing::Eventually([&] { return listed(jobs, ids[0]).CompletedAt.has_value(); }));
    EXPECT_EQ(listed(jobs, ids[0]).Status, JobStatus::Failed);
    EXPECT_EQ(listed(jobs, ids[0]).Error,
              "output would overwrite the input of a queued job: " + shared.string());
    EXPECT_TRUE(testing::ReadFile(shared) == original)
        << "the file now holds " << fs::file_size(shared) << " bytes, not " << original.size();
    if (!c.asCover) {
      // The second job reads its source whole.
      ASSERT_TRUE(
          testing::Eventually([&] { return listed(jobs, ids[1]).Status == JobStatus::Completed; }));
      const Expected<videoSource> output = probeVideo(listed(jobs, ids[1]).OutputFile);
      ASSERT_TRUE(output.ok()) << output.error().message;
      EXPECT_NEAR(output->Duration, 1, 0.2);
    }
    jobs.Shutdown();
    EXPECT_EQ(listed(jobs, ids[1]).Status, c.asCover ? JobStatus::Paused : JobStatus::Completed);
  }
}

// ffmpeg 5.1 exits 0 after "Error writing trailer ... No space left on device", leaving a file
// without its index ("moov atom not found"). The job is checked by probing its output and fails.
TEST_F(QueuedRunTest, AFullDiskFailsTheJobInsteadOfCompletingIt) {
  SmallTmpfs disk;
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
  }
  testing::MediaFixture media;
  media.width = 640;
  media.height = 360;
  media.duration = 2;  // about 200 KiB converted; a longer run fails while muxing instead
  const fs::path input = testing::MakeMediaFixture(dir_.path(), "big.mp4", media);
  const Expected<videoSource> source = probeVideo(input.string());
  ASSERT_TRUE(source.ok()) << source.error().message;
  const std::string output = (disk.path() / "big-converted.mp4").string();
  const convertConfig settings = startConvertConfig();
  disk.LeaveFree(std::uintmax_t{100} * 1024);

  queue::Queue jobs(recorder_.executor());
  const std::string id = jobs.Add(convertJob(
      input.string(), output, batchJobConfig(settings, *source, output, "big-converted")));
  jobs.Start();
  ASSERT_TRUE(testing::Eventually([&] { return listed(jobs, id).CompletedAt.has_value(); }));
  const Job job = listed(jobs, id);
  EXPECT_EQ(job.Status, JobStatus::Failed);
  EXPECT_EQ(
      job.Error,
      "conversion output is invalid: exit status 1: Invalid data found when processing input");
  // What ffmpeg wrote never reaches the output path, and is removed.
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(testing::StagedFiles(disk.path()).empty());
  EXPECT_TRUE(testing::ChildProcesses().empty());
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
  ASSERT_TRUE(testing::Eventually([&] { return listed(jobs, id).Status == JobStatus::Failed; }));
  const Job job = listed(jobs, id);
  // ffmpeg's last word names the cause; all it said is kept for the card.
  EXPECT_EQ(job.Error, "ffmpeg failed: exit status 1: " + source.Path +
                           ": Invalid data found when processing input");
  EXPECT_NE(job.ErrorDetail.find("Invalid data found"), std::string::npos);
  EXPECT_TRUE(job.CompletedAt.has_value());
}

}  // namespace
}  // namespace reelcraft
