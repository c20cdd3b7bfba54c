/*
 * Runs capturePreviewFrames against the real ffmpeg and against fake ones placed first in PATH,
 * and checks the arguments, the frame list, the error texts and what stays on disk. The fixture
 * points TMPDIR at tmp_, where FrameDirectories then finds what a capture left. A failed or
 * stopped run must remove its directory, while a run that succeeds without frames leaves an empty
 * one. After each test no child process may remain and the number of open descriptors must be back
 * where it began.
 */
#include "core/media/preview_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace reelcraft {
namespace {

using testing::ChildProcesses;
using testing::InstallFakeTool;
using testing::ScopedEnv;
using testing::ScopedPathPrepend;
using testing::TempDir;

// The frame directories a capture left in `dir`.
std::vector<fs::path> FrameDirectories(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("reelcraft-frames-")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

class PreviewFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmpdir_.emplace("TMPDIR", tmp_.path().string());
    // Counted last, so that whatever the set-up itself holds open belongs to the baseline.
    descriptors_ = testing::OpenDescriptorCount();
  }
  void TearDown() override {
    tmpdir_.reset();
    EXPECT_TRUE(ChildProcesses().empty());
    EXPECT_EQ(testing::OpenDescriptorCount(), descriptors_);
  }

  TempDir fakes_;  // made before TMPDIR points elsewhere
  TempDir tmp_;
  // Optional, so that the override begins in SetUp and ends in TearDown, while tmp_ still exists.
  std::optional<ScopedEnv> tmpdir_;
  int descriptors_ = 0;
};

TEST_F(PreviewFramesTest, StartsNearTheMiddleWithTheFixedArguments) {
  const fs::path args = fakes_ / "ffmpeg.args";
  // The fake writes its arguments to a file and produces no frames, so the command line can be
  // checked without any video.
  InstallFakeTool(fakes_.path(), "ffmpeg", "record " + args.string() + "\n");
  ScopedPathPrepend path(fakes_.path());
  // The start is half the duration less one second, and never below zero: 100 gives 49.00, 2.5
  // gives 0.25, and 7.777 gives 2.8885, written 2.89. For 1.5 the result would be negative, so it
  // becomes 0.00, as it does for a duration that is negative, infinite or not a number.
  const struct {
    double duration;
    const char* start;
  } cases[] = {
      {100, "49.00"}, {1.5, "0.00"},          {0, "0.00"},        {2.5, "0.25"}, {7.777, "2.89"},
      {-10, "0.00"},  {std::nan(""), "0.00"}, {INFINITY, "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration);
    // Clears the last case's record, so that a run that never reached the fake cannot pass on old
    // arguments.
    fs::remove(args);
    const Expected<std::vector<std::string>> frames = capturePreviewFrames("-clip.mkv", c.duration);
    // The fake writes nothing: an empty successful run.
    ASSERT_FALSE(frames.ok());
    EXPECT_EQ(frames.error().message, "no preview frames generated");
    const std::vector<fs::path> dirs = FrameDirectories(tmp_.path());
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_TRUE(fs::is_empty(dirs[0]));
    EXPECT_EQ(fs::status(dirs[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    // A path that begins with a dash gets ./ in front, or ffmpeg would read it as an option. The
    // height of -1 lets ffmpeg keep the picture's proportions at a width of 640.
    EXPECT_EQ(testing::SplitLines(testing::ReadFile(args)),
              (std::vector<std::string>{"-y", "-ss", c.start, "-i", "./-clip.mkv", "-t", "3", "-vf",
                                        "scale=640:-1:flags=lanczos,fps=8",
                                        (dirs[0] / "frame-%03d.png").string(), "--"}));
    // The empty directory survives a successful run, so it is removed here; otherwise the next
    // case would find two.
    fs::remove_all(dirs[0]);
  }
}

TEST_F(PreviewFramesTest, CapturesSortedFramesOfAShortSource) {
  testing::MediaFixture recipe;
  recipe.duration = 1.5;  // 12 frames at 8 per second, fewer than a full capture
  // The space, the quotes and the non-ASCII letter must reach ffmpeg unchanged.
  const fs::path source = testing::MakeMediaFixture(fakes_.path(), "-short 'clip' ü.mp4", recipe);
  const Expected<std::vector<std::string>> frames = capturePreviewFrames(source.string(), 1.5);
  ASSERT_TRUE(frames.ok()) << frames.error().message;
  // A full capture is 3 seconds at 8 frames, which is 24. Half of that is expected here, with some
  // room for how ffmpeg rounds at the ends.
  ASSERT_GE(frames->size(), 10u);
  EXPECT_LT(frames->size(), 24u);
  EXPECT_TRUE(std::is_sorted(frames->begin(), frames->end()));

  const std::vector<fs::path> dirs = FrameDirectories(tmp_.path());
  ASSERT_EQ(dirs.size(), 1u);
  for (std::size_t i = 0; i < frames->size(); ++i) {
    char name[32];
    // Numbers start at 1 and are padded to three digits, so sorting by name is also sorting by
    // time.
    std::snprintf(name, sizeof name, "frame-%03zu.png", i + 1);
    EXPECT_EQ((*frames)[i], (dirs[0] / name).string());
  }
  const Expected<videoSource> first = probeVideo(frames->front());
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first->VideoCodec, "png");
  EXPECT_EQ(first->Width, 640);
  EXPECT_EQ(first->Height, 480);
}

TEST_F(PreviewFramesTest, FailedRunRemovesItsDirectory) {
  const fs::path text = fakes_ / "notes.mp4";
  testing::WriteFile(text, "not a video\n");
  const fs::path fake = fakes_ / "fake";
  fs::create_directory(fake);
  // Writes to both output streams and then fails, to show how the two are joined in the error.
  InstallFakeTool(fake, "ffmpeg", "print frame=1\\n\neprint   cannot open input  \\n\nexit 1\n");
  const TempDir nothing;
  // Copied into a string at once, because the pointer from getenv may not survive the changes to
  // PATH below.
  const std::string inherited = std::getenv("PATH");

  const struct {
    std::string path;
    // The first pattern uses [\s\S]* because a dot does not match a line feed. In the second, the
    // spaces before "cannot" stay, being inside the joined text, while those at its end are
    // trimmed. With no ffmpeg to run there is no output, so the brackets are empty.
    const char* error;  // the whole error text, as a regular expression
  } cases[] = {
      // Real ffmpeg's own words end the text.
      {inherited,
       R"(preview capture failed: exit status 1 \([\s\S]*Invalid data found when processing input\))"},
      // Standard output and standard error together, trimmed.
      {fake.string() + ":" + inherited,
       R"(preview capture failed: exit status 1 \(frame=1\n  cannot open input\))"},
      {nothing.path().string(),
       R"(preview capture failed: ffmpeg: No such file or directory \(\))"},
  };
  for (const auto& c : cases) {
    ScopedEnv path("PATH", c.path);
    const Expected<std::vector<std::string>> frames = capturePreviewFrames(text.string(), 10);
    ASSERT_FALSE(frames.ok());
    EXPECT_TRUE(std::regex_match(frames.error().message, std::regex(c.error)))
        << frames.error().message;
    EXPECT_TRUE(FrameDirectories(tmp_.path()).empty());
  }
}

TEST_F(PreviewFramesTest, AStopRequestKillsFfmpegAndRemovesTheDirectory) {
  // Sleeps far longer than the test should take, so a prompt return means the child was ended
  // early.
  InstallFakeTool(fakes_.path(), "ffmpeg", "sleep 600\n");
  ScopedPathPrepend path(fakes_.path());
  std::stop_source stop;
  // The stop waits until a child runs, so it reaches a capture already under way and not the check
  // made before the start.
  const std::jthread stopper = testing::StopOnceAChildRuns(stop);
  const Expected<std::vector<std::string>> frames =
      capturePreviewFrames("clip.mp4", 10, stop.get_token());
  ASSERT_FALSE(frames.ok());
  EXPECT_EQ(frames.error().message, "cancelled");
  EXPECT_TRUE(FrameDirectories(tmp_.path()).empty());

  // Stopped before the call: no directory, no ffmpeg.
  const Expected<std::vector<std::string>> none =
      capturePreviewFrames("clip.mp4", 10, stop.get_token());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "cancelled");
  EXPECT_TRUE(FrameDirectories(tmp_.path()).empty());
}

TEST_F(PreviewFramesTest, MissingTemporaryDirectoryStopsBeforeFfmpeg) {
  const fs::path args = fakes_ / "ffmpeg.args";
  InstallFakeTool(fakes_.path(), "ffmpeg", "record " + args.string() + "\n");
  ScopedPathPrepend path(fakes_.path());
  ScopedEnv tmpdir("TMPDIR", (tmp_ / "gone").string());
  const Expected<std::vector<std::string>> frames = capturePreviewFrames("clip.mp4", 10);
  ASSERT_FALSE(frames.ok());
  EXPECT_NE(frames.error().message.find("No such file or directory"), std::string::npos)
      << frames.error().message;
  // The fake would have written this file, so its absence shows that ffmpeg was not started.
  EXPECT_FALSE(fs::exists(args));
}

}  // namespace
}  // namespace reelcraft
