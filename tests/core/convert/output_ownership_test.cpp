// A run owns its output name while it lasts, and ends only onto a name that is still its own:
// a file that appeared at the output after the work was queued or started (the user's, or
// another run's finished output) is never replaced; the run takes the next free name and says
// so. Outputs that no rename could end on (a name too long for the folder's file system, a
// directory at the output path) are refused before ffmpeg starts. Real ffmpeg, real files.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/convert/convert_config.h"
#include "core/convert/direct_run.h"
#include "core/convert/job_creation.h"
#include "core/convert/output_claims.h"
#include "core/convert/output_guard.h"
#include "core/convert/own_output.h"
#include "core/convert/queue_executor.h"
#include "core/convert/snippet_run.h"
#include "core/media/probe.h"
#include "core/queue/queue.h"
#include "gui_loop.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const fs::path& dir, const std::string& name, double seconds) {
  testing::MediaFixture media;
  media.width = 160;
  media.height = 90;
  media.fps = 10;
  media.duration = seconds;
  return testing::MakeMediaFixture(dir, name, media);
}

ino_t inodeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

bool ended(const queue::JobRef& job) {
  return job->Status == queue::JobStatus::Completed || job->Status == queue::JobStatus::Failed ||
         job->Status == queue::JobStatus::Cancelled;
}

// A queue run by the application's executor (the one that sees the queue's own jobs and
// gives them their notes).
struct RealQueue {
  std::unique_ptr<queue::Queue> jobs;
  RealQueue() {
    jobs = std::make_unique<queue::Queue>(queueJobExecutor(
        [this] { return jobs->List(); },
        [this](const std::string& id, const std::string& note) { jobs->SetNote(id, note); }));
  }
  ~RealQueue() { jobs->Shutdown(); }
  bool RunAll() {
    jobs->Start();
    return testing::Eventually([&] {
      const std::vector<queue::JobRef> listed = jobs->List();
      return std::all_of(listed.begin(), listed.end(), ended);
    });
  }
};

// `reelcraft long.mp4 clip.mp4` queues a batch; a file appears at one job's output before the
// queue starts. That job saves beside it, and the file stays byte for byte, inode and all.
TEST(OutputOwnershipTest, ABatchJobSavesBesideAFileThatAppearedAfterItWasQueued) {
  testing::TempDir dir;
  const fs::path longer = fixture(dir.path(), "long.mp4", 2);
  const fs::path clip = fixture(dir.path(), "clip.mp4", 1);
  RealQueue q;
  const batchAddResult added =
      batchAddToQueue(*q.jobs, startConvertConfig(), {longer.string(), clip.string()});
  ASSERT_EQ(added.added, 2);
  const fs::path taken = dir / "clip-converted.mp4";
  ASSERT_EQ(q.jobs->List()[1]->OutputFile, taken.string());

  testing::WriteFile(taken, "precious\n");
  const ino_t inode = inodeOf(taken);
  testing::LogCapture log;
  ASSERT_TRUE(q.RunAll());

  const std::vector<queue::JobRef> jobs = q.jobs->List();
  ASSERT_EQ(jobs[0]->Status, queue::JobStatus::Completed) << jobs[0]->Error;
  ASSERT_EQ(jobs[1]->Status, queue::JobStatus::Completed) << jobs[1]->Error;
  EXPECT_TRUE(testing::ReadFile(taken) == "precious\n") << "the file was replaced";
  EXPECT_EQ(inodeOf(taken), inode);
  const fs::path saved = dir / "clip-converted-2.mp4";
  const Expected<videoSource> output = probeVideo(saved.string());
  ASSERT_TRUE(output.ok()) << output.error().message;
  EXPECT_NEAR(output->Duration, 1, 0.3);
  const std::string note = "output existed when the job ended; saved as " + saved.string();
  EXPECT_TRUE(log.Has("[FFMPEG] " + note)) << ::testing::PrintToString(log.Lines());
  EXPECT_EQ(jobs[1]->Note, note);
  EXPECT_EQ(jobs[0]->Note, "");
  EXPECT_TRUE(probeVideo((dir / "long-converted.mp4").string()).ok());
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
}

// "CONVERT NOW" into a name that was free when it started: a file made there meanwhile stays,
// and the conversion is saved under the next free name.
TEST(OutputOwnershipTest, ADirectRunSavesBesideAFileThatAppearedWhileItRan) {
  testing::TempDir dir;
  const fs::path clip = fixture(dir.path(), "clip.mp4", 2);
  Expected<videoSource> source = probeVideo(clip.string());
  ASSERT_TRUE(source.ok());
  convertConfig settings = startConvertConfig();
  settings.OutputBase = "clip-converted";
  const fs::path taken = dir / "clip-converted.mp4";

  testing::LogCapture log;
  testing::DirectHarness h;
  ASSERT_TRUE(h.Start(settings, &*source));
  // The staged file is made before ffmpeg starts; the rename comes after ffmpeg and the probe.
  ASSERT_TRUE(testing::Eventually([&] { return !testing::StagedFiles(dir.path()).empty(); }));
  testing::WriteFile(taken, "precious\n");
  const ino_t inode = inodeOf(taken);
  ASSERT_TRUE(h.RunToEnd());

  const fs::path saved = dir / "clip-converted-2.mp4";
  ASSERT_EQ(h.dialogs.size(), 1U);
  EXPECT_EQ(h.dialogs[0].title, "Convert");
  EXPECT_TRUE(h.dialogs[0].text.starts_with("Saved " + saved.string())) << h.dialogs[0].text;
  EXPECT_EQ(h.dialogs[0].savedFile, saved.string());
  EXPECT_TRUE(testing::ReadFile(taken) == "precious\n") << "the file was replaced";
  EXPECT_EQ(inodeOf(taken), inode);
  EXPECT_TRUE(probeVideo(saved.string()).ok());
  EXPECT_TRUE(
      log.Has("[FFMPEG] output existed when the conversion ended; saved as " + saved.string()))
      << ::testing::PrintToString(log.Lines());
  ASSERT_TRUE(testing::Eventually([&] { return h.engine.liveTasks() == 0; }));
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
}

// A single job whose user answered "Replace" when it was queued may replace the file that was
// there then, and only that one.
struct AgreedReplaceCase {
  const char* id;
  // What happens at the output after the job was queued; returns the text then left there.
  std::string (*meanwhile)(const fs::path& output);
  bool replaced;   // the job ends on the output's own name
  bool keptAside;  // what `meanwhile` left is kept, and the job saves as "-2"
};

class AgreedReplaceTest : public ::testing::TestWithParam<AgreedReplaceCase> {};

TEST_P(AgreedReplaceTest, OnlyTheFileAskedAboutIsReplaced) {
  const AgreedReplaceCase& c = GetParam();
  testing::TempDir dir;
  const fs::path clip = fixture(dir.path(), "clip.mp4", 1);
  const fs::path output = dir / "out.mp4";
  testing::WriteFile(output, "the file the user was asked about\n");
  const std::optional<fileStamp> asked = stampOf(output.string());
  ASSERT_TRUE(asked);

  convertConfig settings = startConvertConfig();
  settings.OutputBase = "out";
  Expected<videoSource> source = probeVideo(clip.string());
  ASSERT_TRUE(source.ok());
  Expected<queue::Job> job = singleConvertJob(settings, &*source);
  ASSERT_TRUE(job.ok());
  job->Config = withReplaceableOutput(job->Config, *asked);
  RealQueue q;
  const std::string id = q.jobs->Add(*job);
  const std::string left = c.meanwhile(output);
  const std::optional<fileStamp> leftStamp = stampOf(output.string());
  ASSERT_TRUE(q.RunAll());

  const queue::JobRef ran = q.jobs->List()[0];
  ASSERT_EQ(ran->Status, queue::JobStatus::Completed) << ran->Error;
  const fs::path aside = dir / "out-2.mp4";
  if (c.replaced) {
    EXPECT_TRUE(probeVideo(output.string()).ok());
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(ran->Note, "");
  }
  if (c.keptAside) {
    EXPECT_TRUE(testing::ReadFile(output) == left) << "the file was replaced";
    EXPECT_EQ(stampOf(output.string()), leftStamp);
    EXPECT_TRUE(probeVideo(aside.string()).ok());
    EXPECT_EQ(ran->Note, "output existed when the job ended; saved as " + aside.string());
  }
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
}

const AgreedReplaceCase kAgreedReplaces[] = {
    {"still_the_same_file", [](const fs::path&) { return std::string(); }, true, false},
    // Written in place: still the file the user agreed to replace.
    {"same_file_rewritten",
     [](const fs::path& output) {
       testing::WriteFile(output, "rewritten\n");
       return std::string();
     },
     true, false},
    // Another file put in its place by a rename: a file of its own, kept.
    {"another_file_put_in_its_place",
     [](const fs::path& output) {
       const fs::path other = output.parent_path() / "other";
       testing::WriteFile(other, "another file\n");
       fs::rename(other, output);
       return std::string("another file\n");
     },
     false, true},
    // Removed and made again under the same name: a new file, kept, even when it got the
    // freed inode number back.
    {"removed_and_made_again",
     [](const fs::path& output) {
       fs::remove(output);
       testing::WriteFile(output, "made again\n");
       return std::string("made again\n");
     },
     false, true},
    // Removed: the name is free again and the job takes it.
    {"removed",
     [](const fs::path& output) {
       fs::remove(output);
       return std::string();
     },
     true, false},
};
INSTANTIATE_TEST_SUITE_P(Changes, AgreedReplaceTest, ::testing::ValuesIn(kAgreedReplaces),
                         [](const auto& info) { return std::string(info.param.id); });

// "CONVERT NOW" answered "Replace" about one file replaces that file only: another one put in
// its place while the run goes on is kept.
TEST(OutputOwnershipTest, ADirectRunReplacesOnlyTheFileItWasAskedAbout) {
  testing::TempDir dir;
  const fs::path clip = fixture(dir.path(), "clip.mp4", 2);
  Expected<videoSource> source = probeVideo(clip.string());
  ASSERT_TRUE(source.ok());
  convertConfig settings = startConvertConfig();
  settings.OutputBase = "out";
  const fs::path output = dir / "out.mp4";
  testing::WriteFile(output, "asked about\n");
  const std::optional<fileStamp> asked = stampOf(output.string());

  testing::DirectHarness h;
  ASSERT_TRUE(h.engine.startConvert(settings, &*source, asked));
  ASSERT_TRUE(testing::Eventually([&] { return !testing::StagedFiles(dir.path()).empty(); }));
  testing::WriteFile(dir / "other", "put in its place\n");
  fs::rename(dir / "other", output);
  const std::optional<fileStamp> other = stampOf(output.string());
  ASSERT_TRUE(h.RunToEnd());

  ASSERT_EQ(h.dialogs.size(), 1U);
  EXPECT_EQ(h.dialogs[0].savedFile, (dir / "out-2.mp4").string());
  EXPECT_TRUE(testing::ReadFile(output) == "put in its place\n") << "the file was replaced";
  EXPECT_EQ(stampOf(output.string()), other);
  EXPECT_TRUE(probeVideo((dir / "out-2.mp4").string()).ok());
  ASSERT_TRUE(testing::Eventually([&] { return h.engine.liveTasks() == 0; }));
}

// The file the user agreed to replace is still that file when its folder was renamed while
// the run went on: the run replaces it there rather than saving beside it.
TEST(OutputOwnershipTest, TheFileAskedAboutIsReplacedInAFolderRenamedDuringTheRun) {
  testing::TempDir dir;
  const fs::path folder = dir / "t7";
  fs::create_directory(folder);
  testing::WriteFile(folder / "out.mp4", "asked about\n");
  const std::optional<fileStamp> asked = stampOf((folder / "out.mp4").string());
  Expected<stagedOutput> staged = stagedOutput::Create((folder / "out.mp4").string());
  ASSERT_TRUE(staged.ok());
  testing::WriteFile(staged->ToolPath(), "the new file\n");
  const fs::path moved = dir / "t7moved";
  fs::rename(folder, moved);

  const Expected<committedOutput> saved = commitOwnOutput(*staged, "test", asked);

  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_FALSE(saved->renamed) << saved->path;
  EXPECT_EQ(fs::path(saved->path), fs::canonical(moved) / "out.mp4");
  EXPECT_TRUE(testing::ReadFile(moved / "out.mp4") == "the new file\n");
  EXPECT_FALSE(fs::exists(moved / "out-2.mp4"));
}

// Two direct runs onto one name (the first one no longer shown, the second one told to go
// ahead): the run that ends first takes the name, the other one the next free name, and the
// first saved file is never replaced.
TEST(OutputOwnershipTest, ARunKeepsItsNameAcrossAClearAndNoSecondRunStartsOntoIt) {
  testing::TempDir dir;
  const fs::path clip = fixture(dir.path(), "clip.mp4", 2);
  Expected<videoSource> source = probeVideo(clip.string());
  ASSERT_TRUE(source.ok());
  convertConfig settings = startConvertConfig();
  const std::string output = settings.OutputPath(clip.string());

  testing::DirectHarness h;
  ASSERT_TRUE(h.Start(settings, &*source));
  // "Clear Video": the screen forgets its video, the run goes on and keeps its name.
  h.engine.resetStatus();
  EXPECT_EQ(claimOnOutput(output, {}), outputClaim::RunningWork);
  EXPECT_FALSE(h.Start(settings, &*source));
  ASSERT_TRUE(h.loop.RunUntil([&] { return h.dialogs.size() == 1; }));
  // The task ends after posting its last step: nothing more comes to the loop to wait for.
  ASSERT_TRUE(testing::Eventually([&] { return h.engine.liveTasks() == 0; }));
  EXPECT_EQ(h.dialogs[0].title, "Convert");
  EXPECT_EQ(h.dialogs[0].savedFile, output);
  EXPECT_TRUE(probeVideo(output).ok());
  EXPECT_FALSE(fs::exists(numberedOutputName(output, 2)));
  // The run has ended: nothing claims the name any more, the file is what is there.
  EXPECT_EQ(claimOnOutput(output, {}), outputClaim::Exists);
}

// A snippet claims its name while it runs, so that a question asked meanwhile sees it.
TEST(OutputOwnershipTest, ASnippetClaimsItsNameWhileItRuns) {
  testing::TempDir dir;
  testing::TempDir tools;
  testing::InstallFakeTool(tools.path(), "ffmpeg", "sleep 30");
  testing::ScopedPathPrepend prepend(tools.path());
  const snippetCommand command{
      .OutputPath = (dir / "clip-snippet-1.mp4").string(),
      .Args = {"-i", (dir / "clip.mp4").string(), (dir / "clip-snippet-1.mp4").string()}};
  EXPECT_EQ(claimOnOutput(command.OutputPath, {}), outputClaim::None);
  std::stop_source stop;
  std::jthread run([&] { (void)runSnippet(command, stop.get_token()); });
  ASSERT_TRUE(testing::Eventually([] { return !testing::ChildProcesses().empty(); }));
  EXPECT_EQ(claimOnOutput(command.OutputPath, {}), outputClaim::RunningWork);
  stop.request_stop();
  run.join();
  EXPECT_EQ(claimOnOutput(command.OutputPath, {}), outputClaim::None);
}

// A batch never names a job after the output of a conversion under way.
TEST(OutputOwnershipTest, ABatchSkipsTheNameOfARunningConversion) {
  testing::TempDir dir;
  const fs::path clip = fixture(dir.path(), "clip.mp4", 1);
  queue::Queue jobs([](const std::stop_token&, const queue::Job&, const queue::ProgressFunc&) {
    return Status();
  });
  // Claimed through another spelling of the same folder.
  outputClaims::claim running =
      outputClaims::Shared().Claim((dir / "." / "clip-converted.mp4").string());
  ASSERT_EQ(batchAddToQueue(jobs, startConvertConfig(), {clip.string()}).added, 1);
  EXPECT_EQ(jobs.List()[0]->OutputFile, (dir / "clip-converted-2.mp4").string());
  running.Release();
  EXPECT_EQ(claimOnOutput((dir / "clip-converted.mp4").string(), {}), outputClaim::None);
}

// An output that no final rename could take is refused before ffmpeg starts, with the reason
// the rename would give, by the direct run and the queued job alike.
struct UnfitOutputCase {
  const char* id;
  std::string base;  // the output name without ".mp4"
  bool directory;    // a directory is made at the output path
  const char* reason;
};

class UnfitOutputTest : public ::testing::TestWithParam<UnfitOutputCase> {
 protected:
  void SetUp() override {
    source = fixture(dir.path(), "clip.mp4", 1);
    output = dir / (GetParam().base + ".mp4");
    if (GetParam().directory) {
      fs::create_directory(output);
      testing::WriteFile(output / "inside", "kept");
    }
    // ffmpeg is a stand-in that notes that it ran.
    testing::InstallFakeTool(tools.path(), "ffmpeg", "record " + (dir / "ran").string());
  }
  // The failure names the staged file and the output, and gives the rename's reason.
  void expectRefusal(const std::string& message) const {
    const std::string suffix = " to " + output.string() + ": " + GetParam().reason;
    EXPECT_TRUE(message.find("cannot rename " + (dir / ".").string()) != std::string::npos &&
                message.ends_with(suffix))
        << message;
    EXPECT_FALSE(fs::exists(dir / "ran")) << "ffmpeg was started";
    EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
    if (GetParam().directory) {
      EXPECT_EQ(testing::ReadFile(output / "inside"), "kept");
    }
  }

  testing::TempDir dir;
  testing::TempDir tools;
  fs::path source;
  fs::path output;
};

TEST_P(UnfitOutputTest, TheDirectRunIsRefusedBeforeFfmpegStarts) {
  testing::ScopedPathPrepend prepend(tools.path());
  convertConfig settings = startConvertConfig();
  settings.OutputBase = GetParam().base;
  videoSource src;
  src.Path = source.string();
  src.Duration = 1;
  testing::DirectHarness h;
  ASSERT_TRUE(h.Start(settings, &src));
  ASSERT_TRUE(h.RunToEnd());
  ASSERT_EQ(h.dialogs.size(), 1U);
  EXPECT_EQ(h.dialogs[0].title, "Conversion Failed");
  EXPECT_TRUE(h.dialogs[0].text.starts_with("convert failed: ")) << h.dialogs[0].text;
  expectRefusal(h.dialogs[0].text);
  ASSERT_TRUE(testing::Eventually([&] { return h.engine.liveTasks() == 0; }));
}

TEST_P(UnfitOutputTest, TheQueuedJobIsRefusedBeforeFfmpegStarts) {
  testing::ScopedPathPrepend prepend(tools.path());
  convertConfig settings = startConvertConfig();
  settings.OutputBase = GetParam().base;
  videoSource src;
  src.Path = source.string();
  src.Duration = 1;
  Expected<queue::Job> job = singleConvertJob(settings, &src);
  ASSERT_TRUE(job.ok());
  const Status run = jobExecutor({}, *job, [](double) {});
  ASSERT_FALSE(run.ok());
  expectRefusal(run.error().message);
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

const UnfitOutputCase kUnfitOutputs[] = {
    // 252 characters and ".mp4": 256 bytes, one more than the file system takes.
    {"name_too_long", std::string(252, 'n'), false, "File name too long"},
    // 126 characters of two bytes each and ".mp4": 256 bytes, counted as the file system does.
    {"name_of_many_bytes", repeated("\u00e9", 126), false, "File name too long"},
    {"directory_at_the_output", "folder", true, "Is a directory"},
};
INSTANTIATE_TEST_SUITE_P(Outputs, UnfitOutputTest, ::testing::ValuesIn(kUnfitOutputs),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace reelcraft
