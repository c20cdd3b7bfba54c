// Snippet runs with real ffmpeg on small fixtures (outputs probed), a cancel in the middle of
// a long re-encode, a failing ffmpeg, and the refusal to write over an input.

#include "core/convert/snippet_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_config.h"
#include "core/media/probe.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// Throws because a function that returns a value cannot use ASSERT; GoogleTest reports the
// exception as a failure of the running test.
videoSource load(const fs::path& file) {
  const Expected<videoSource> source = probeVideo(file.string());
  if (!source) {
    throw std::runtime_error(source.error().message);
  }
  return *source;
}

// A small clip (160x90, 10 fps) of `seconds` made in `dir` and loaded.
videoSource smallClip(const fs::path& dir, const std::string& name, double seconds) {
  testing::MediaFixture media;
  media.width = 160;
  media.height = 90;
  media.fps = 10;
  media.duration = seconds;
  return load(testing::MakeMediaFixture(dir, name, media));
}

struct LengthCase {
  const char* id;
  double sourceSeconds;
  const char* resolution;  // "Source": stream copy; "720p": re-encode
  bool reEncode;
  double wantSeconds;  // 20 s from the middle, or what is left of a shorter source
};

class SnippetLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SnippetLengthTest, WritesTheExcerptBesideTheSource) {
  const LengthCase& c = GetParam();
  testing::TempDir dir;
  const videoSource source = smallClip(dir.path(), "my clip.mp4", c.sourceSeconds);
  convertConfig settings = startConvertConfig();
  settings.TargetResolution = c.resolution;

  const snippetCommand cmd = buildSnippetCommand(source, settings, 1700000000);
  ASSERT_EQ(cmd.ReEncode, c.reEncode);
  const snippetOutcome outcome = runSnippet(cmd);
  ASSERT_EQ(outcome.kind, snippetOutcome::Kind::Saved) << outcome.Error;
  EXPECT_EQ(outcome.OutputPath, (dir / "my clip-snippet-1700000000.mp4").string());
  EXPECT_EQ(snippetDialog(outcome),
            (dialogRequest{dialogRequest::Kind::Info, "Snippet Created",
                           "Saved " + outcome.OutputPath, outcome.OutputPath}));

  const videoSource written = load(outcome.OutputPath);
  EXPECT_NEAR(written.Duration, c.wantSeconds, 0.5);
  EXPECT_EQ(written.Height, c.reEncode ? 720 : 90);
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

// The ids become part of the test names, so they may hold only letters, digits and underscores. A
// 50 s source is cut from 15 to 35 s, a 30 s one from 5 to 25 s, and the 6 s one is taken whole.
const LengthCase kLengths[] = {
    {"stream_copy_from_the_middle", 50, "Source", false, 20},
    {"re_encode_from_the_middle", 30, "720p", true, 20},
    {"short_source_whole", 6, "Source", false, 6},
};
INSTANTIATE_TEST_SUITE_P(Snippets, SnippetLengthTest, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.id); });

TEST(SnippetRunTest, CancelKillsFfmpegAndRemovesThePartialFile) {
  testing::TempDir dir;
  testing::MediaFixture media;
  media.width = 320;
  media.height = 180;
  media.duration = 40;
  const videoSource source = load(testing::MakeMediaFixture(dir.path(), "long.mp4", media));
  convertConfig settings = startConvertConfig();
  settings.TargetResolution = "4K";  // a slow re-encode: long enough to stop in the middle
  const snippetCommand cmd = buildSnippetCommand(source, settings, 42);

  // Declared before the thread that refers to it, so it outlives that thread.
  std::stop_source stop;
  std::jthread canceller([&stop, &dir](const std::stop_token& ended) {
    // Once ffmpeg has begun writing, so there is a partial file to remove.
    testing::Eventually([&] {
      // Ends the wait when the run is already over; otherwise the thread would keep polling for a
      // partial file that can no longer appear.
      if (ended.stop_requested()) {
        return true;
      }
      const std::vector<fs::path> staged = testing::StagedFiles(dir.path());
      std::error_code ec;
      // The file can vanish between the listing and this call. file_size then returns a huge
      // value, not 0, so the error code must be checked too.
      return !staged.empty() && fs::file_size(staged[0], ec) > 0 && !ec;
    });
    stop.request_stop();
  });
  const snippetOutcome outcome = runSnippet(cmd, stop.get_token());
  // Releases the canceller if the run ended before it saw a partial file, and the join makes sure
  // it has finished before the folder is inspected.
  canceller.request_stop();
  canceller.join();

  EXPECT_EQ(outcome.kind, snippetOutcome::Kind::Cancelled) << outcome.Error;
  // The user asked for the cancel, so no dialog follows it.
  EXPECT_EQ(snippetDialog(outcome), std::nullopt);
  EXPECT_FALSE(fs::exists(cmd.OutputPath));
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
  EXPECT_TRUE(testing::ChildProcesses().empty());
  EXPECT_TRUE(fs::exists(source.Path));
}

// Snippets started within the same second share their name; each one still gets a file of
// its own, the first free name when it is done, and nothing is left beside them.
// The output folder renamed while ffmpeg writes the snippet (ffmpeg stopped meanwhile): the
// snippet is saved in the renamed folder, and the dialog names it there.
TEST(SnippetRunTest, AnOutputFolderRenamedDuringTheRunIsFollowed) {
  testing::TempDir dir;
  const videoSource source = smallClip(dir.path(), "clip.mp4", 30);
  const fs::path folder = dir / "t7";
  const fs::path moved = dir / "t7moved";
  fs::create_directory(folder);
  convertConfig settings = startConvertConfig();
  settings.OutputFolder = folder.string();
  settings.TargetResolution = "1080p";  // a re-encode slow enough to be caught while it writes
  const snippetCommand cmd = buildSnippetCommand(source, settings, 1700000000);

  testing::FolderMover mover(folder, moved);
  const snippetOutcome outcome = runSnippet(cmd);
  ASSERT_TRUE(mover.Caught()) << "ffmpeg was not caught while it wrote";

  const std::string output = (moved / "clip-snippet-1700000000.mp4").string();
  ASSERT_EQ(outcome.kind, snippetOutcome::Kind::Saved) << outcome.Error;
  EXPECT_EQ(outcome.OutputPath, output);
  EXPECT_EQ(snippetDialog(outcome), (dialogRequest{dialogRequest::Kind::Info, "Snippet Created",
                                                   "Saved " + output, output}));
  EXPECT_EQ(load(output).Height, 1080);
  EXPECT_TRUE(testing::StagedFiles(moved).empty());
  EXPECT_FALSE(fs::exists(folder));
}

TEST(SnippetRunTest, FiveSnippetsOfOneSecondEachGetTheirOwnName) {
  testing::TempDir dir;
  const videoSource source = smallClip(dir.path(), "clip.mp4", 3);
  const snippetCommand cmd = buildSnippetCommand(source, startConvertConfig(), 1700000000);

  std::vector<snippetOutcome> outcomes(5);
  {
    std::vector<std::jthread> runs;
    for (snippetOutcome& outcome : outcomes) {
      runs.emplace_back([&cmd, &outcome] { outcome = runSnippet(cmd); });
    }
  }
  std::vector<std::string> saved;
  for (const snippetOutcome& outcome : outcomes) {
    ASSERT_EQ(outcome.kind, snippetOutcome::Kind::Saved) << outcome.Error;
    saved.push_back(fs::path(outcome.OutputPath).filename().string());
    EXPECT_NEAR(load(outcome.OutputPath).Duration, 3, 0.5);
  }
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (std::vector<std::string>{
                       "clip-snippet-1700000000-2.mp4", "clip-snippet-1700000000-3.mp4",
                       "clip-snippet-1700000000-4.mp4", "clip-snippet-1700000000-5.mp4",
                       "clip-snippet-1700000000.mp4"}));
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());
}

// The "snippet command:" line is what ffmpeg was given, "-y" and the staged file included, once
// per run: two snippets of the same second are told apart by their staged files, and the
// rename line names the file each became.
TEST(SnippetRunTest, TheLoggedCommandIsTheOneFfmpegRuns) {
  testing::TempDir dir;
  const videoSource source = smallClip(dir.path(), "clip.mp4", 2);
  const snippetCommand cmd = buildSnippetCommand(source, startConvertConfig(), 1700000000);
  const testing::RecordingFfmpeg ffmpeg;

  testing::LogCapture log;
  const snippetOutcome first = runSnippet(cmd);
  const snippetOutcome second = runSnippet(cmd);
  ASSERT_EQ(first.kind, snippetOutcome::Kind::Saved) << first.Error;
  ASSERT_EQ(second.kind, snippetOutcome::Kind::Saved) << second.Error;
  EXPECT_EQ(second.OutputPath, (dir / "clip-snippet-1700000000-2.mp4").string());

  const std::vector<std::vector<std::string>> runs = ffmpeg.Runs();
  ASSERT_EQ(runs.size(), 2U);
  std::vector<std::string> commands;
  std::vector<std::string> renames;
  for (const std::string& message : log.Messages(logging::FFMPEG)) {
    if (message.starts_with("snippet command: ")) {
      commands.push_back(message);
    } else if (message.starts_with("snippet: renamed ")) {
      renames.push_back(message);
    }
  }
  ASSERT_EQ(commands.size(), 2U) << ::testing::PrintToString(log.Lines());
  ASSERT_EQ(renames.size(), 2U) << ::testing::PrintToString(log.Lines());
  const snippetOutcome* outcomes[] = {&first, &second};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(commands[i], "snippet command: " + testing::CommandLine("ffmpeg", runs[i]));
    ASSERT_GE(runs[i].size(), 2U);
    EXPECT_EQ(runs[i].front(), "-y");
    EXPECT_EQ(renames[i], "snippet: renamed " +
                              (fs::path(outcomes[i]->OutputPath).parent_path() /
                               fs::path(runs[i].back()).filename())
                                  .string() +
                              " to " + outcomes[i]->OutputPath);
  }
  EXPECT_NE(runs[0].back(), runs[1].back());
}

// A snippet of clip.mp4 in a temporary folder, run by a scripted ffmpeg first on PATH.
class FakeFfmpegSnippetTest : public ::testing::Test {
 protected:
  // Call it before runSnippet. The script goes into a folder of its own that is put first on PATH,
  // so it is found ahead of a real ffmpeg, and the PATH change lives as long as the fixture.
  void UseFfmpeg(const std::string& script) {
    const fs::path bin = dir / "bin";
    fs::create_directory(bin);
    testing::InstallFakeTool(bin, "ffmpeg", script);
    path_.emplace(bin);
  }

  // Must stay above cmd, whose initialisers use it; members are initialised in the order of their
  // declaration. The clip is only named and never created, since the scripts do not read it.
  testing::TempDir dir;
  snippetCommand cmd{.OutputPath = (dir / "clip-snippet-1.mp4").string(),
                     .Args = {"-i", (dir / "clip.mp4").string()},
                     .Inputs = {(dir / "clip.mp4").string()}};

 private:
  std::optional<testing::ScopedPathPrepend> path_;
};

// The output is replaced only by a finished run, so a cancelled one leaves the file that already
// had this name as it was.
TEST_F(FakeFfmpegSnippetTest, CancelLeavesAnEarlierFileOfTheSameName) {
  UseFfmpeg("sleep 30\n");
  testing::WriteFile(cmd.OutputPath, "earlier snippet");

  std::stop_source stop;
  // Waits for a running child, so the cancel meets a live process and not a run that has yet to
  // start.
  const std::jthread stopper = testing::StopOnceAChildRuns(stop);
  EXPECT_EQ(runSnippet(cmd, stop.get_token()).kind, snippetOutcome::Kind::Cancelled);
  EXPECT_EQ(testing::ReadFile(cmd.OutputPath), "earlier snippet");
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

TEST_F(FakeFfmpegSnippetTest, AFailingFfmpegGivesItsStatusAndLogsItsOutput) {
  UseFfmpeg("print frame=1\\n\neprint clip.mp4: Invalid data found\\n\nexit 1\n");

  testing::LogCapture log;
  const snippetOutcome outcome = runSnippet(cmd);
  EXPECT_EQ(outcome.kind, snippetOutcome::Kind::Failed);
  EXPECT_EQ(outcome.Error, "snippet failed: exit status 1: clip.mp4: Invalid data found");
  EXPECT_EQ(snippetDialog(outcome),
            (dialogRequest{dialogRequest::Kind::Error, "Error",
                           "snippet failed: exit status 1: clip.mp4: Invalid data found"}));
  // Both streams, as ffmpeg wrote them, one after the other, in one entry.
  EXPECT_TRUE(log.Has(R"([FFMPEG] snippet stderr: frame=1\nclip.mp4: Invalid data found)"))
      << ::testing::PrintToString(log.Lines());
}

TEST_F(FakeFfmpegSnippetTest, TheDeadlineKillsFfmpegAndFailsTheRun) {
  UseFfmpeg("sleep 30\n");

  // The empty stop token can never ask for a stop, so only the 100 ms deadline can end the 30 s
  // sleep. It counts as a failure, not as a cancel, and so carries an error text.
  const snippetOutcome outcome =
      runSnippet(cmd, {}, process::DeadlineIn(std::chrono::milliseconds(100)));
  EXPECT_EQ(outcome.kind, snippetOutcome::Kind::Failed);
  EXPECT_EQ(outcome.Error, "snippet failed: timed out (signal: killed)");
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

TEST(SnippetRunTest, AMissingFfmpegFails) {
  testing::TempDir dir;
  // PATH holds only an empty folder, so no ffmpeg can be found, not even an installed one.
  const testing::ScopedEnv noPath("PATH", dir.path().string());
  const snippetOutcome outcome = runSnippet({.OutputPath = (dir / "x.mp4").string()});
  EXPECT_EQ(outcome.kind, snippetOutcome::Kind::Failed);
  EXPECT_TRUE(outcome.Error.starts_with("snippet failed: ffmpeg: ")) << outcome.Error;
}

TEST_F(FakeFfmpegSnippetTest, AnOutputThatIsAnInputIsRefusedBeforeFfmpegStarts) {
  const fs::path calls = dir / "calls";
  UseFfmpeg("record " + calls.string() + "\n");
  const fs::path cover = dir / "cover.png";
  testing::WriteFile(cover, "the user's picture");
  fs::create_symlink(cover, cmd.OutputPath);
  cmd.Inputs.push_back(cover.string());

  testing::LogCapture log;
  const snippetOutcome outcome = runSnippet(cmd);
  EXPECT_EQ(outcome.kind, snippetOutcome::Kind::Failed);
  EXPECT_EQ(outcome.Error, "snippet failed: output would overwrite the input: " + cmd.OutputPath);
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{
                "[FFMPEG] snippet refused: output would overwrite the input: " + cmd.OutputPath});
  EXPECT_FALSE(fs::exists(calls));
  EXPECT_EQ(testing::ReadFile(cover), "the user's picture");
}

}  // namespace
}  // namespace reelcraft
