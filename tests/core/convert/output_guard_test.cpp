#include "core/convert/output_guard.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/paths.h"
#include "core/process.h"
#include "log_capture.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// The output is compared with the inputs as files, not as texts: whatever name reaches the
// input refuses it, and a name that reaches nothing yet refuses nothing.
TEST(OutputGuardTest, RefusesAnOutputThatIsOneOfTheInputs) {
  testing::TempDir dir;
  testing::WriteFile(dir / "in.mp4", "source");
  testing::WriteFile(dir / "cover.png", "picture");
  testing::WriteFile(dir / "other.mp4", "another file");
  // Has to exist, or the system could not resolve the "sub/.//../in.mp4" spelling back to the
  // source.
  fs::create_directory(dir / "sub");
  // A relative link target is resolved from the link's own folder, so this reaches in.mp4 beside
  // it.
  fs::create_symlink("in.mp4", dir / "link.mp4");
  // A hard link has no target to follow. Only the identity of the file on disk shows that hard.png
  // and cover.png are the same.
  fs::create_hard_link(dir / "cover.png", dir / "hard.png");
  fs::create_symlink("missing.mp4", dir / "dangling.mp4");
  const std::string in = (dir / "in.mp4").string();
  const std::string cover = (dir / "cover.png").string();

  const struct {
    const char* name;
    std::string output;
    bool refused;
  } cases[] = {
      {"a new file", (dir / "new.mp4").string(), false},
      {"another existing file", (dir / "other.mp4").string(), false},
      {"the source itself", in, true},
      {"the source spelled otherwise", (dir / "sub/.//../in.mp4").string(), true},
      {"a symbolic link to the source", (dir / "link.mp4").string(), true},
      {"a hard link of the cover picture", (dir / "hard.png").string(), true},
      {"a link to nothing yet", (dir / "dangling.mp4").string(), false},
  };
  for (const auto& c : cases) {
    const Status status = refuseOverwritingInputs(c.output, {in, "", cover});
    EXPECT_EQ(!status.ok(), c.refused) << c.name;
    if (!status.ok()) {
      // The message quotes the output as the caller spelled it, not the input it resolves to.
      EXPECT_EQ(status.error().message, "output would overwrite the input: " + c.output) << c.name;
    }
  }
  // The answer is the matching entry of the input list, not the path asked about, so the caller
  // learns which input was hit.
  EXPECT_EQ(sameFileAs((dir / "hard.png").string(), {in, cover}), cover);
  EXPECT_EQ(sameFileAs(in, {}), std::nullopt);
}

// A staged file is made empty, hidden and exclusively beside the output, ends in the output's
// extension, is never shared by two runs, and is gone whatever way its owner goes.
TEST(StagedOutputTest, IsAHiddenFileOfItsOwnBesideTheOutput) {
  testing::TempDir dir;
  const std::string output = (dir / "my clip.mp4").string();
  // The output exists beforehand, to show that staging works beside an existing file and leaves it
  // untouched until a commit.
  testing::WriteFile(output, "the finished output");
  // The block ends the life of both staged files and of the moved one, so their removal can be
  // checked after it.
  std::string firstPath;
  {
    Expected<stagedOutput> first = stagedOutput::Create(output);
    // Made while the first is still alive, so two runs aiming at the same output really do compete
    // for a name.
    Expected<stagedOutput> second = stagedOutput::Create(output);
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(second.ok()) << second.error().message;
    firstPath = first->Path();
    // Pointers, because a braced list of the objects themselves would have to copy them.
    for (const stagedOutput* staged : {&*first, &*second}) {
      const fs::path path = staged->Path();
      EXPECT_EQ(path.parent_path(), dir.path());
      EXPECT_TRUE(path.filename().string().starts_with(".my clip.part-")) << path;
      // The extension stays last because ffmpeg, unless told a format, chooses the container from
      // the file name.
      EXPECT_EQ(path.extension(), ".mp4");
      EXPECT_EQ(fs::file_size(path), 0U);
      EXPECT_EQ(staged->OutputPath(), output);
    }
    EXPECT_NE(first->Path(), second->Path());
    EXPECT_EQ(testing::StagedFiles(dir.path()).size(), 2U);
    // Moved, it is still one file, removed once.
    stagedOutput moved = std::move(*first);
    EXPECT_EQ(moved.Path(), firstPath);
  }
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
  EXPECT_EQ(testing::ReadFile(output), "the finished output");
}

TEST(StagedOutputTest, CommitRenamesOntoTheOutputAndLogs) {
  testing::TempDir dir;
  const std::string output = (dir / "out.mkv").string();
  testing::WriteFile(output, "the old file");
  Expected<stagedOutput> staged = stagedOutput::Create(output);
  ASSERT_TRUE(staged.ok()) << staged.error().message;
  // Copied before the commit, which empties Path().
  const std::string path = staged->Path();
  testing::WriteFile(path, "the new file");

  // Opened before Commit so that its log line lands in the captured file.
  testing::LogCapture log;
  const Status committed = staged->Commit("convert");
  ASSERT_TRUE(committed.ok()) << committed.error().message;
  EXPECT_EQ(testing::ReadFile(output), "the new file");
  // An empty path marks that the object no longer owns a file. The destructor must not go on to
  // remove what is now the finished output.
  EXPECT_TRUE(staged->Path().empty());
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
  EXPECT_TRUE(log.Has("[FFMPEG] convert: renamed " + path + " to " + output));
}

TEST(StagedOutputTest, CommitToAFreeNameNeverReplacesAFile) {
  testing::TempDir dir;
  // Gives the candidate for a number, such as "s-3.mp4" for 3; CommitToFreeName asks it for names.
  auto name = [&](int n) { return (dir / ("s-" + std::to_string(n) + ".mp4")).string(); };
  testing::WriteFile(name(1), "one");
  // A dangling link counts as taken, although a plain existence check follows it and finds
  // nothing. With 1 a file and 2 this link, 3 is the first free name.
  fs::create_symlink("nowhere.mp4", name(2));
  Expected<stagedOutput> staged = stagedOutput::Create(name(1));
  ASSERT_TRUE(staged.ok()) << staged.error().message;
  testing::WriteFile(staged->Path(), "three");

  const Expected<std::string> saved = staged->CommitToFreeName("snippet", name);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(*saved, name(3));
  EXPECT_EQ(testing::ReadFile(name(1)), "one");
  // Looks at the link itself without following it, so it proves that the link was not replaced.
  EXPECT_TRUE(fs::is_symlink(name(2)));
  EXPECT_EQ(testing::ReadFile(name(3)), "three");
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
}

// The longest name a folder takes still gets a staged file (its name cut short), which the
// folder walk and the tests recognise as staged.
TEST(StagedOutputTest, AnOutputOfTheLongestNameStillGetsOne) {
  testing::TempDir dir;
  // 251 letters and the 4 of ".mp4" make 255, the usual limit for one file name on Linux. The
  // leading dot and the ".part-" piece would go beyond it, so the staged name has to give up part
  // of the stem.
  const std::string output = (dir / (std::string(251, 'n') + ".mp4")).string();
  Expected<stagedOutput> staged = stagedOutput::Create(output);
  ASSERT_TRUE(staged.ok()) << staged.error().message;
  const std::string name = fs::path(staged->Path()).filename().string();
  EXPECT_LE(name.size(), 255U);
  EXPECT_TRUE(name.ends_with(".mp4"));
  EXPECT_TRUE(paths::IsStagedName(name)) << name;
  testing::WriteFile(staged->Path(), "made");
  // The commit goes to the full-length name; the shortening affects the staged file alone.
  ASSERT_TRUE(staged->Commit("convert").ok());
  EXPECT_EQ(testing::ReadFile(output), "made");
}

// Create does not make missing folders. Its error names the folder rather than the hidden file,
// whose name would mean nothing to the user.
TEST(StagedOutputTest, AFolderThatCannotTakeItFailsClearly) {
  testing::TempDir dir;
  const Expected<stagedOutput> staged = stagedOutput::Create((dir / "gone/out.mp4").string());
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error().message,
            "cannot write in " + (dir / "gone").string() + ": No such file or directory");
}

// The folder is held for the run: moved after the staged file was made, it is still where the
// file is written (by another process, through ToolPath), renamed and removed, and the output
// is reported where it went.
TEST(StagedOutputTest, FollowsItsFolderWhenTheFolderIsMoved) {
  enum class End { Commit, CommitToFreeName, Discard };
  for (const End end : {End::Commit, End::CommitToFreeName, End::Discard}) {
    SCOPED_TRACE(static_cast<int>(end));
    testing::TempDir dir;
    const fs::path folder = dir / "t7";
    const fs::path moved = dir / "t7moved";
    fs::create_directory(folder);
    Expected<stagedOutput> staged = stagedOutput::Create((folder / "out.mp4").string());
    ASSERT_TRUE(staged.ok()) << staged.error().message;
    const std::string name = fs::path(staged->Path()).filename().string();
    EXPECT_EQ(staged->ToolPath().rfind("/proc/" + std::to_string(::getpid()) + "/fd/", 0), 0U)
        << staged->ToolPath();
    fs::rename(folder, moved);
    const process::Result written =
        process::Run({.argv = {"sh", "-c", "printf made > \"$1\"", "sh", staged->ToolPath()}}, {},
                     process::DeadlineIn(std::chrono::seconds(30)));
    ASSERT_TRUE(written.ok()) << written.error;
    EXPECT_EQ(testing::ReadFile(moved / name), "made");

    testing::LogCapture log;
    const std::string output = (moved / "out.mp4").string();
    if (end == End::Commit) {
      ASSERT_TRUE(staged->Commit("convert").ok());
      EXPECT_EQ(staged->OutputPath(), output);
    } else if (end == End::CommitToFreeName) {
      testing::WriteFile(moved / "out.mp4", "there before");
      const Expected<std::string> saved = staged->CommitToFreeName("snippet", [&](int n) {
        return (folder / ("out" + std::string(n == 1 ? "" : "-2") + ".mp4")).string();
      });
      ASSERT_TRUE(saved.ok()) << saved.error().message;
      EXPECT_EQ(*saved, (moved / "out-2.mp4").string());
      EXPECT_EQ(testing::ReadFile(moved / "out.mp4"), "there before");
    } else {
      staged->Discard();
      EXPECT_TRUE(fs::is_empty(moved));
      continue;
    }
    const std::string saved = staged->OutputPath();
    EXPECT_EQ(testing::ReadFile(saved), "made");
    EXPECT_TRUE(log.Has("[FFMPEG] " + std::string(end == End::Commit ? "convert" : "snippet") +
                        ": renamed " + (moved / name).string() + " to " + saved))
        << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(testing::StagedFiles(moved).empty());
    EXPECT_FALSE(fs::exists(folder));
  }
}

// Staged files a process left that no longer runs, or that runs another program, are removed
// when a run makes its own staged file in that folder, and the log names each. Those of a
// process of this program that still runs (this one, or another copy) may be in use and stay,
// as does everything else.
TEST(StagedOutputTest, RemovesWhatEndedRunsLeftInItsFolder) {
  testing::TempDir dir;
  // Another copy of this program, still running: a child that has not called exec.
  const pid_t copy = ::fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    ::pause();
    ::_exit(0);
  }
  struct Ender {
    pid_t pid;
    ~Ender() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } endCopy{copy};
  // A process that has ended.
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) {
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  // Another program, running.
  process::Process other =
      process::Process::Start({.argv = {"sleep", "60"}, .output = process::Output::Discard});
  ASSERT_TRUE(other.started());
  // Another build of this program, running: another executable under this program's name.
  testing::TempDir bin;
  std::string ownName;
  std::getline(std::ifstream("/proc/self/comm"), ownName);
  fs::copy_file(testing::RealTool("sleep"), bin / ownName);
  process::Process build = process::Process::Start(
      {.argv = {(bin / ownName).string(), "60"}, .output = process::Output::Discard});
  ASSERT_TRUE(build.started());

  const auto staged = [](const char* output, long pid) {
    return paths::StagedName(output, pid, 1);
  };
  const struct {
    std::string name;
    bool removed;
  } files[] = {
      {staged("a.mp4", ended), true},
      {staged("b.mkv", other.pid()), true},
      {staged("c.mp4", copy), false},
      {staged("h.mp4", build.pid()), false},
      {staged("d.mp4", ::getpid()), false},
      {".notes.part-x.mp4", false},  // not the staged form
      {"e.mp4", false},
  };
  for (const auto& file : files) {
    testing::WriteFile(dir / file.name, "left");
  }
  // Only files are removed: a folder or a link of a staged name stays.
  fs::create_directory(dir / staged("f.mp4", ended));
  fs::create_symlink("e.mp4", dir / staged("g.mp4", ended));

  testing::LogCapture log;
  Expected<stagedOutput> run = stagedOutput::Create((dir / "out.mp4").string());
  ASSERT_TRUE(run.ok()) << run.error().message;
  for (const auto& file : files) {
    EXPECT_EQ(fs::exists(dir / file.name), !file.removed) << file.name;
    EXPECT_EQ(
        log.Has("[FFMPEG] removed the staged file of an ended run: " + (dir / file.name).string()),
        file.removed)
        << file.name;
  }
  EXPECT_TRUE(fs::is_directory(dir / staged("f.mp4", ended)));
  EXPECT_TRUE(fs::is_symlink(dir / staged("g.mp4", ended)));
  EXPECT_TRUE(fs::exists(run->Path()));
  other.Kill();
  build.Kill();
}

TEST(ClaimOnOutputTest, AnExistingFileOrTheOutputOfAJobStillToRun) {
  testing::TempDir dir;
  testing::WriteFile(dir / "there.mp4", "a file");
  fs::create_symlink("nowhere.mp4", dir / "dangling.mp4");
  // Uses the name both as the job's ID and as its file name in the folder.
  auto jobWriting = [&](const char* name, queue::JobStatus status) {
    queue::Job job;
    job.ID = name;
    job.OutputFile = (dir / name).string();
    job.Status = status;
    return queue::JobRef(job);
  };
  // None of these outputs exists on disk, so a claim found for one can come only from the job's
  // status. Pending, paused and running jobs still hold their names; completed, failed and
  // cancelled ones have let go of them.
  const std::vector<queue::JobRef> jobs = {
      jobWriting("pending.mp4", queue::JobStatus::Pending),
      jobWriting("paused.mp4", queue::JobStatus::Paused),
      jobWriting("running.mp4", queue::JobStatus::Running),
      jobWriting("done.mp4", queue::JobStatus::Completed),
      jobWriting("failed.mp4", queue::JobStatus::Failed),
      jobWriting("cancelled.mp4", queue::JobStatus::Cancelled),
  };
  const struct {
    std::string output;
    outputClaim claim;
  } cases[] = {
      {(dir / "new.mp4").string(), outputClaim::None},
      {(dir / "there.mp4").string(), outputClaim::Exists},
      {(dir / "dangling.mp4").string(), outputClaim::Exists},
      {(dir / "pending.mp4").string(), outputClaim::QueuedJob},
      {(dir / "sub/../paused.mp4").string(), outputClaim::QueuedJob},
      {(dir / "running.mp4").string(), outputClaim::QueuedJob},
      {(dir / "done.mp4").string(), outputClaim::None},
      {(dir / "failed.mp4").string(), outputClaim::None},
      {(dir / "cancelled.mp4").string(), outputClaim::None},
  };
  for (const auto& c : cases) {
    // The paused job is matched through "sub/../paused.mp4" although no "sub" folder exists, so
    // the paths have to be normalised as text here, not resolved on disk.
    EXPECT_EQ(claimOnOutput(c.output, jobs), c.claim) << c.output;
  }
}

}  // namespace
}  // namespace reelcraft
