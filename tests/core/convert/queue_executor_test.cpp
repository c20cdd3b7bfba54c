#include "core/convert/queue_executor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/convert/job_config.h"
#include "core/convert/job_creation.h"
#include "core/media/probe.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "renamed_output_folder.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using queue::ConfigEntries;
using queue::ConfigMap;

// Runs the executor directly, collecting its progress reports.
struct Outcome {
  Status status;
  std::vector<double> reports;
};

Outcome execute(const queue::Job& job, std::stop_token stop = {}) {
  Outcome run;
  run.status = jobExecutor(std::move(stop), job, [&run](double p) { run.reports.push_back(p); });
  return run;
}

queue::Job jobWith(ConfigMap config, std::string type = "convert") {
  queue::Job job;
  job.ID = "job-1";
  job.Type = std::move(type);
  job.Title = "Convert clip.mp4";
  job.Config = std::move(config);
  return job;
}

// A convert job for `input` made as the queue's "Add to Queue" makes it.
queue::Job convertJobFor(const std::string& input, const std::string& outputBase,
                         double duration = 1) {
  convertConfig settings = startConvertConfig();
  settings.OutputBase = outputBase;
  videoSource source;
  source.Path = input;
  source.Width = 320;
  source.Height = 180;
  source.Duration = duration;
  Expected<queue::Job> job = singleConvertJob(settings, &source);
  job->ID = "job-1";
  return *job;
}

TEST(JobExecutorTest, DispatchesByExactType) {
  const struct {
    const char* type;
    const char* error;
  } cases[] = {
      {"trim", "trim jobs not yet implemented"},
      {"audio", "audio jobs not yet implemented"},
      {"merge", "merge jobs not yet implemented"},
      {"thumb", "thumb jobs not yet implemented"},
      {"filter", "filter jobs not yet implemented"},
      {"upscale", "upscale jobs not yet implemented"},
      {"filters", "unknown job type: filters"},
      {"Convert", "unknown job type: Convert"},
      {"", "unknown job type: "},
  };
  testing::LogCapture log;
  for (const auto& c : cases) {
    const Outcome run = execute(jobWith({}, c.type));
    ASSERT_FALSE(run.status.ok()) << c.type;
    EXPECT_EQ(run.status.error().message, c.error);
  }
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[SYS] executing job job-1: Convert clip.mp4"),
            static_cast<long>(std::size(cases)));
}

TEST(JobExecutorTest, AConvertJobWithoutTextPathsStartsNothing) {
  testing::TempDir dir;
  const fs::path record = dir / "ffmpeg-ran";
  testing::InstallFakeTool(dir.path(), "ffmpeg", "record " + record.string());
  testing::ScopedPathPrepend path(dir.path());

  const ConfigEntries valid = convertJobFor("/v/clip.mp4", "out").Config.Entries();
  const struct {
    const char* name;
    ConfigEntries config;
    const char* error;
  } cases[] = {
      {"no map at all", {}, "convert job is missing inputPath"},
      {"input as an integer",
       [&] {
         ConfigEntries e = valid;
         e["inputPath"] = 3;
         return e;
       }(),
       "convert job is missing inputPath"},
      {"no output",
       [&] {
         ConfigEntries e = valid;
         e.erase("outputPath");
         return e;
       }(),
       "convert job is missing outputPath"},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    const Outcome run = execute(jobWith(ConfigMap(c.config)));
    ASSERT_FALSE(run.status.ok()) << c.name;
    EXPECT_EQ(run.status.error().message, c.error) << c.name;
    EXPECT_TRUE(log.Has("[FFMPEG] queue convert refused: " + std::string(c.error)))
        << c.name << ::testing::PrintToString(log.Lines());
  }
  EXPECT_FALSE(fs::exists(record));
}

TEST(JobExecutorTest, ReadsProgressLinesAgainstTheStoredDuration) {
  const std::string block = "frame=1\\nout_time_us=1\\nspeed=1x\\nprogress=continue\\n";
  const struct {
    const char* name;
    double duration;
    std::string script;
    std::vector<double> reports;
  } cases[] = {
      {"values below 1 and N/A are ignored; end does not stop the reading",
       120,
       "print " + block +
           "out_time_ms=0\\nout_time_ms=-5\\nout_time_ms=N/A\\nout_time_ms=60000000\\n"
           "progress=end\\nout_time_ms=90000000\\n",
       {50, 75}},
      {"past the end reports 100", 10, "print out_time_ms=30000000\\r\\n", {100}},
      {"no duration, no reports until ffmpeg names one",
       0,
       "print out_time_ms=30000000\\nduration_ms=60000000\\nout_time_ms=30000000\\n",
       {50}},
      {"a last line without line feed still counts", 60, "print out_time_ms=30000000", {50}},
      // An overlong line ends the reading, but the output keeps being drained: ffmpeg,
      // writing far more than a pipe holds, must still run to its end.
      {"an overlong line ends the reading",
       60,
       "print out_time_ms=6000000\\n\nflood 1048576\nprint \\nout_time_ms=30000000\\n",
       {10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::InstallFakeTool(dir.path(), "ffmpeg", c.script);
    // This ffmpeg writes no file; the output check is passed by an ffprobe that accepts it.
    testing::InstallFakeTool(dir.path(), "ffprobe", "print {}");
    testing::ScopedPathPrepend path(dir.path());
    const Outcome run = execute(convertJobFor((dir / "clip.mp4").string(), "out", c.duration));
    EXPECT_TRUE(run.status.ok()) << run.status.error().message;
    EXPECT_EQ(run.reports, c.reports);
  }
}

TEST(JobExecutorTest, FailuresCarryTheProcessError) {
  testing::TempDir dir;
  const struct {
    const char* name;
    const char* script;  // nullptr: no ffmpeg on PATH at all
    const char* error;
  } cases[] = {
      // The error ends with the last line ffmpeg wrote, which names the cause.
      {"exit status", "eprint broken\\nout.mp4: No space left on device\\n\\n\nexit 1",
       "ffmpeg failed: exit status 1: out.mp4: No space left on device"},
      {"exit status, nothing said", "exit 1", "ffmpeg failed: exit status 1"},
      {"killed by a signal", "kill-self 9", "ffmpeg failed: signal: killed"},
      // ffmpeg 5.1 exits 0 even when it could not finish the file; the real ffprobe refuses it.
      {"an output that does not probe", "write-last-arg garbage, not a video\nexit 0",
       "conversion output is invalid: exit status 1: Invalid data found when processing input"},
      {"missing", nullptr, "failed to start ffmpeg: ffmpeg: No such file or directory"},
  };
  testing::WriteFile(dir / "out.mp4", "the finished output of an earlier run");
  for (const auto& c : cases) {
    testing::TempDir tools;
    std::optional<testing::ScopedEnv> path;
    std::optional<testing::ScopedPathPrepend> prepend;
    if (c.script != nullptr) {
      testing::InstallFakeTool(tools.path(), "ffmpeg", c.script);
      prepend.emplace(tools.path());  // ffprobe stays the real one
    } else {
      path.emplace("PATH", tools.path().string());
    }
    const Outcome run = execute(convertJobFor((dir / "in.mp4").string(), "out"));
    ASSERT_FALSE(run.status.ok()) << c.name;
    EXPECT_EQ(run.status.error().message, c.error) << c.name;
    // Whatever ffmpeg wrote never reaches the output path, and nothing of it is left.
    EXPECT_EQ(testing::ReadFile(dir / "out.mp4"), "the finished output of an earlier run")
        << c.name;
    EXPECT_TRUE(testing::StagedFiles(dir.path()).empty()) << c.name;
  }
}

// Cancelling while the finished output is being probed kills the probe: the executor returns
// at once and leaves no child behind.
TEST(JobExecutorTest, CancellingDuringTheOutputCheckKillsTheProbe) {
  testing::TempDir dir;
  const fs::path probing = dir / "probe-started";
  testing::InstallFakeTool(dir.path(), "ffmpeg", "exit 0");
  testing::InstallFakeTool(dir.path(), "ffprobe", "record " + probing.string() + "\nsleep 60");
  testing::ScopedPathPrepend path(dir.path());
  std::stop_source stop;
  std::jthread canceller([&](const std::stop_token& own) {
    while (!own.stop_requested() && !fs::exists(probing)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.request_stop();
  });
  const Outcome run = execute(convertJobFor((dir / "in.mp4").string(), "out"), stop.get_token());
  ASSERT_FALSE(run.status.ok());
  EXPECT_EQ(run.status.error().message, "conversion output is invalid: cancelled");
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

// With one descriptor left, the pipe for ffmpeg's output cannot be made, and the error names
// the pipe rather than the start. Runs in a child process, whose descriptor limit may drop.
TEST(JobExecutorDeathTest, NoDescriptorForTheOutputPipe) {
  if (testing::BuiltWithSanitizers()) {
    GTEST_SKIP() << "the sanitizer runtime needs free descriptors of its own";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir;
  const queue::Job job = convertJobFor((dir / "in.mp4").string(), "out");
  EXPECT_EXIT(
      {
        const int lowestFree = ::open("/dev/null", O_RDONLY);
        const int nextFree = ::open("/dev/null", O_RDONLY);
        ::close(lowestFree);
        ::close(nextFree);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // Two descriptors free: enough to make the staged output (its folder held, the file
        // made), leaving one, not the pipe's two ends.
        limit.rlim_cur = static_cast<rlim_t>(nextFree) + 1;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const Outcome run = execute(job);
        std::fprintf(stderr, "%s\n", run.status.ok() ? "ok" : run.status.error().message.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "failed to create stdout pipe: ffmpeg: Too many open files");
}

TEST(JobExecutorTest, RealFfmpegConvertsAndLogs) {
  testing::TempDir dir;
  testing::MediaFixture media;
  media.width = 320;
  media.height = 180;
  media.duration = 1;
  const std::string input =
      testing::MakeMediaFixture(dir.path(), "-clip 'one' ünï.mp4", media).string();
  const queue::Job job = convertJobFor(input, "-out ünï", 1);
  ASSERT_EQ(job.OutputFile, (dir / "-out ünï.mp4").string());
  const testing::RecordingFfmpeg ffmpeg;

  testing::LogCapture log;
  const Outcome run = execute(job);
  ASSERT_TRUE(run.status.ok()) << run.status.error().message;
  ASSERT_FALSE(run.reports.empty());
  EXPECT_TRUE(std::is_sorted(run.reports.begin(), run.reports.end()));
  EXPECT_GE(run.reports.back(), 90);
  EXPECT_LE(run.reports.back(), 100);

  const Expected<videoSource> output = probeVideo(job.OutputFile);
  ASSERT_TRUE(output.ok()) << output.error().message;
  EXPECT_NEAR(output->Duration, 1, 0.2);

  // ffmpeg wrote a hidden staged file beside the output, which was then renamed onto it.
  const std::vector<std::string> lines = log.Lines();
  const std::string renamedPrefix = "[FFMPEG] queue convert: renamed ";
  const std::string renamedSuffix = " to " + job.OutputFile;
  const auto renamed = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with(renamedPrefix) && line.ends_with(renamedSuffix);
  });
  ASSERT_NE(renamed, lines.end()) << ::testing::PrintToString(lines);
  const fs::path staged = renamed->substr(
      renamedPrefix.size(), renamed->size() - renamedPrefix.size() - renamedSuffix.size());
  EXPECT_EQ(staged.parent_path(), dir.path());
  EXPECT_TRUE(staged.filename().string().starts_with(".-out ünï.part-")) << staged;
  EXPECT_EQ(staged.extension(), ".mp4");
  EXPECT_FALSE(fs::exists(staged));
  // The command line logged is the one ffmpeg was given, once.
  const std::vector<std::vector<std::string>> runs = ffmpeg.Runs();
  ASSERT_EQ(runs.size(), 1U);
  // ffmpeg was given the staged file through this process's descriptor of the output's folder.
  const std::string held = "/proc/" + std::to_string(::getpid()) + "/fd/";
  EXPECT_TRUE(runs[0].back().starts_with(held)) << runs[0].back();
  EXPECT_TRUE(runs[0].back().ends_with("/" + staged.filename().string())) << runs[0].back();
  EXPECT_EQ(log.MessagesWith(logging::FFMPEG, "command"),
            std::vector<std::string>{"queue convert command: " +
                                     testing::CommandLine("ffmpeg", runs[0])});
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[FFMPEG] queue conversion completed: " + job.OutputFile),
            lines.end());
}

// The job's output folder renamed while ffmpeg writes into it (ffmpeg stopped meanwhile): the
// job completes into the renamed folder and the log says where, or, stopped, removes its file
// there.
TEST(JobExecutorTest, AnOutputFolderRenamedDuringTheJobIsFollowed) {
  testing::TempDir dir;
  const Expected<videoSource> source =
      probeVideo(testing::MakeClipToConvertAt1080p(dir.path()).string());
  ASSERT_TRUE(source.ok()) << source.error().message;

  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped after the rename" : "left to finish");
    const testing::RenamedOutputFolder f(dir.path());
    const Expected<queue::Job> job = singleConvertJob(f.settings, &*source);
    ASSERT_TRUE(job.ok()) << job.error().message;
    ASSERT_EQ(job->OutputFile, (f.folder / "out.mp4").string());

    testing::LogCapture log;
    std::stop_source stop;
    testing::FolderMover mover(f.folder, f.moved, [&] {
      if (stopped) {
        stop.request_stop();
      }
    });
    const Outcome run = execute(*job, stop.get_token());
    ASSERT_TRUE(mover.Caught()) << "ffmpeg was not caught while it wrote";
    ASSERT_FALSE(fs::exists(f.folder));

    const std::string output = (f.moved / "out.mp4").string();
    if (stopped) {
      EXPECT_FALSE(run.status.ok());
      EXPECT_TRUE(fs::is_empty(f.moved)) << ::testing::PrintToString(testing::StagedFiles(f.moved));
    } else {
      EXPECT_TRUE(run.status.ok()) << run.status.error().message;
      testing::ExpectConvertedIntoTheMovedFolder(f, output);
      EXPECT_TRUE(log.Has("[FFMPEG] queue conversion completed: " + output))
          << ::testing::PrintToString(log.Lines());
    }
    EXPECT_TRUE(testing::ChildProcesses().empty());
  }
}

// A file reached through a link is still the same file: ffmpeg's "-y" would truncate the
// source (or the cover picture) it is about to read. The job is refused before ffmpeg starts,
// whatever path the job was given when it was made.
TEST(JobExecutorTest, NeverWritesOverItsOwnInputThroughALink) {
  enum class Link { SourceSymlink, SourceHardLink, OutputSymlink, CoverHardLink };
  const struct {
    const char* name;
    Link link;
  } cases[] = {
      {"the source is a symbolic link to the output", Link::SourceSymlink},
      {"the source is a hard link of the output", Link::SourceHardLink},
      {"the output is a symbolic link to the source", Link::OutputSymlink},
      {"the cover picture is a hard link of the output", Link::CoverHardLink},
  };
  testing::MediaFixture media;
  media.width = 320;
  media.height = 180;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path clip = testing::MakeMediaFixture(dir.path(), "a-converted.mp4", media);
    const std::string original = testing::ReadFile(clip);
    convertConfig settings = startConvertConfig();
    videoSource source;
    source.Path = (dir / "a.mp4").string();
    source.Width = 320;
    source.Height = 180;
    source.Duration = 1;
    switch (c.link) {
      case Link::SourceSymlink:
        fs::create_symlink("a-converted.mp4", dir / "a.mp4");
        break;
      case Link::SourceHardLink:
        fs::create_hard_link(clip, dir / "a.mp4");
        break;
      case Link::OutputSymlink:
        fs::rename(clip, dir / "a.mp4");
        fs::create_symlink("a.mp4", clip);
        break;
      case Link::CoverHardLink:
        source.Path = (dir / "b.mp4").string();
        testing::MakeMediaFixture(dir.path(), "b.mp4", media);
        fs::create_hard_link(clip, dir / "cover.png");
        settings.CoverArtPath = (dir / "cover.png").string();
        break;
    }
    // The job as the queue holds it, however its output was named (a batch, a saved queue).
    const queue::Job job =
        convertJob(source.Path, clip.string(), convertJobConfig(settings, source, clip.string()));

    testing::LogCapture log;
    const Outcome run = execute(job);
    EXPECT_EQ(run.status.ok() ? "ok" : run.status.error().message,
              "output would overwrite the input: " + clip.string());
    EXPECT_TRUE(log.Has("[FFMPEG] queue convert refused: output would overwrite the input: " +
                        clip.string()))
        << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(testing::ReadFile(clip) == original)
        << "the clip now holds " << fs::file_size(clip) << " bytes, not " << original.size();
    EXPECT_TRUE(run.reports.empty());
  }
}

TEST(JobExecutorTest, RealFfmpegOnABadInputFails) {
  testing::TempDir dir;
  testing::WriteFile(dir / "bad.mp4", "not a video at all");
  const Outcome run = execute(convertJobFor((dir / "bad.mp4").string(), "out"));
  ASSERT_FALSE(run.status.ok());
  EXPECT_THAT(run.status.error().message,
              ::testing::StartsWith("ffmpeg failed: exit status 1: " + (dir / "bad.mp4").string()));
  EXPECT_TRUE(run.reports.empty());
}

}  // namespace
}  // namespace reelcraft
