/*
 * Runs probeVideo from end to end, with real ffprobe and ffmpeg on small generated files, and with
 * scripted fakes put first on PATH where a test needs a certain output, failure or hang. A probe
 * runs ffprobe, decodes its output and, if that lists cover pictures, runs ffmpeg to write one
 * into TMPDIR. The fixture makes the media once for the suite but gives each test a TMPDIR of its
 * own, so that leftovers can be seen. After each test it also checks that no child process and no
 * extra open descriptor remains.
 */
#include "core/media/probe.h"

#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/logging.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace reelcraft {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcesses;
using testing::InstallFakeTool;
using testing::MakeMediaFixture;
using testing::MediaFixture;
using testing::ScopedEnv;
using testing::ScopedPathPrepend;
using testing::TempDir;

// A leading dash, spaces, both kinds of quote and characters outside ASCII: a name that breaks if
// it ever goes through a shell unquoted or is taken for an option.
const std::string kOddName = "-it's a \"clip\" ünïcødé 🎬.mp4";

using testing::LogCapture;

// Changes the working directory of the whole process and puts it back on leaving the scope, also
// when a failed ASSERT returns from the test early.
class ScopedCwd {
 public:
  // The initializer saves the old directory before the body changes it.
  explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// What the probe left in a temporary directory: everything but the test support's own
// directories (made there too while TMPDIR points at it).
std::vector<fs::path> LeftBehind(const fs::path& dir) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Covers written by the probe begin with "reelcraft-embedded-cover-", so this filter does not
    // hide them.
    if (!entry.path().filename().string().starts_with("reelcraft-test-")) {
      entries.push_back(entry.path());
    }
  }
  // Directory order is unspecified. The callers expect at most one entry, so they can compare
  // without sorting.
  return entries;
}

// Holds the media directory shared by the suite and the state of one test: its temporary
// directory, the TMPDIR setting that points there, and the descriptor count at its start. Tests
// must treat the shared media as read-only and copy a file before changing it.
class ProbeTest : public ::testing::Test {
 protected:
  // One set of small files for the whole suite.
  static void SetUpTestSuite() {
    // Owned through a plain static pointer, from here until TearDownTestSuite deletes it; Media()
    // is valid only in between.
    media_ = new TempDir;
    MediaFixture clip;
    clip.width = 1920;
    clip.height = 1080;
    clip.duration = 0.08;  // two frames

    MediaFixture interlaced;
    interlaced.videoCodec = "mpeg2video";
    interlaced.audioCodec = "mp2";
    interlaced.interlaced = true;
    interlaced.duration = 0.2;

    MediaFixture anamorphic;
    anamorphic.width = 1440;
    anamorphic.height = 1080;
    anamorphic.duration = 0.08;

    MediaFixture small;
    // Everything but the duration is left at MediaFixture's defaults. RealFiles relies on these
    // being 320x240 at 25 frames per second, h264, and stereo aac at 48000 Hz, so a change to the
    // defaults shows up there.
    small.duration = 0.2;

    // Copied from small after its duration is set; this and the later copies change only what they
    // name.
    MediaFixture silent = small;
    silent.audio = false;

    MediaFixture tone;
    tone.video = false;
    tone.channels = 1;
    tone.sampleRate = 44100;
    tone.duration = 0.5;

    MediaFixture wmv = small;
    wmv.videoCodec = "wmv2";
    wmv.audioCodec = "wmav2";

    MediaFixture cover = small;
    cover.coverPictures = 1;
    MediaFixture covers = small;
    covers.coverPictures = 2;

    const std::pair<std::string, MediaFixture> files[] = {
        {"clip.mp4", clip},
        {"interlaced.mpg", interlaced},
        {"anamorphic.mkv", anamorphic},
        {"silent.mp4", silent},
        {"tone.m4a", tone},
        {"clip.wmv", wmv},
        {kOddName, small},
        {"cover.mp4", cover},
        {"covers.mp4", covers},
    };
    std::vector<std::future<fs::path>> made;
    for (const auto& [name, recipe] : files) {
      // Each file is made on its own thread. The captured references point into the files array,
      // which stays alive because the loop below waits for every task before the function returns.
      made.push_back(std::async(std::launch::async, [&name, &recipe] {
        return MakeMediaFixture(media_->path(), name, recipe);
      }));
    }
    for (auto& file : made) {
      // Waits for the file, and rethrows here whatever its task threw instead of losing it.
      file.get();
    }
  }

  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  static fs::path Media(const std::string& name) { return media_->path() / name; }

  void SetUp() override {
    // TMPDIR has to point at the test's own directory before the probe runs, or its files would
    // land in the system's and LeftBehind would see nothing.
    tmpdir_.emplace("TMPDIR", tmp_.path().string());
    // The baseline for the check in TearDown: a pipe end that the probe forgot to close would
    // raise the later count.
    descriptors_ = testing::OpenDescriptorCount();
  }
  void TearDown() override {
    // Ends the redirection while tmp_ still exists, so TMPDIR never names a deleted directory.
    tmpdir_.reset();
    // Holds for failed, timed out and cancelled probes as well as for good ones: the probe must
    // have reaped its children before it returned.
    EXPECT_TRUE(ChildProcesses().empty());
    EXPECT_EQ(testing::OpenDescriptorCount(), descriptors_);
  }

  static TempDir* media_;
  TempDir tmp_;  // the probe's temporary directory
  // Optional so that SetUp can create it and TearDown can end it before the fixture is destroyed.
  std::optional<ScopedEnv> tmpdir_;
  int descriptors_ = 0;
};

TempDir* ProbeTest::media_ = nullptr;

TEST_F(ProbeTest, RealFiles) {
  const struct {
    std::string file;
    std::string format;
    std::int64_t width, height;
    double duration;
    std::string videoCodec, audioCodec;
    double frameRate;
    std::string pixelFormat;
    std::int64_t audioRate, channels;
    std::string fieldOrder;
    // True only where fieldOrder is "progressive": both "tt" and an empty order give false.
    bool progressive;
  } cases[] = {
      {"clip.mp4", "QuickTime / MOV", 1920, 1080, 0.08, "h264", "aac", 25, "yuv420p", 48000, 2,
       "progressive", true},
      {"interlaced.mpg", "MPEG-PS (MPEG-2 Program Stream)", 320, 240, 0.2, "mpeg2video", "mp2", 25,
       "yuv420p", 48000, 2, "tt", false},
      {"anamorphic.mkv", "Matroska / WebM", 1440, 1080, 0.08, "h264", "aac", 25, "yuv420p", 48000,
       2, "progressive", true},
      {"silent.mp4", "QuickTime / MOV", 320, 240, 0.2, "h264", "", 25, "yuv420p", 0, 0,
       "progressive", true},
      // No video: the duration is the container's.
      {"tone.m4a", "QuickTime / MOV", 0, 0, 0.5, "", "aac", 0, "", 44100, 1, "", false},
      // ffprobe reports no field order for WMV, so it does not count as progressive.
      {"clip.wmv", "ASF (Advanced / Active Streaming Format)", 320, 240, 0.2, "wmv2", "wmav2", 25,
       "yuv420p", 48000, 2, "", false},
      {kOddName, "QuickTime / MOV", 320, 240, 0.2, "h264", "aac", 25, "yuv420p", 48000, 2,
       "progressive", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = Media(c.file).string();
    const Expected<videoSource> source = probeVideo(path);
    ASSERT_TRUE(source.ok()) << source.error().message;
    EXPECT_EQ(source->Path, path);
    EXPECT_EQ(source->DisplayName, c.file);
    EXPECT_EQ(source->Format, c.format);
    EXPECT_EQ(source->Width, c.width);
    EXPECT_EQ(source->Height, c.height);
    // Packets and container time units seldom end exactly on the requested length, hence the
    // slack: a 0.08 second clip may report 0.03 to 0.13.
    EXPECT_NEAR(source->Duration, c.duration, 0.05);
    EXPECT_EQ(source->VideoCodec, c.videoCodec);
    EXPECT_EQ(source->AudioCodec, c.audioCodec);
    // The exact rate depends on the encoder, so the test asks only that one was found.
    EXPECT_GT(source->Bitrate, 0);
    EXPECT_DOUBLE_EQ(source->FrameRate, c.frameRate);
    EXPECT_EQ(source->PixelFormat, c.pixelFormat);
    EXPECT_EQ(source->AudioRate, c.audioRate);
    EXPECT_EQ(source->Channels, c.channels);
    EXPECT_EQ(source->FieldOrder, c.fieldOrder);
    EXPECT_EQ(source->IsProgressive(), c.progressive);
    EXPECT_TRUE(source->PreviewFrames.empty());
    EXPECT_TRUE(source->EmbeddedCoverArt.empty());
  }
  // None of these files has a cover picture, so the probes had no reason to write anything.
  EXPECT_TRUE(LeftBehind(tmp_.path()).empty());
}

// The file is opened relative to the working directory, so the test has to move there first. Path
// must come back as the caller gave it, without the "./" that ArgumentListsOfBothRuns shows on the
// command line.
TEST_F(ProbeTest, RelativeNameWithLeadingDashStaysAFileName) {
  ScopedCwd cwd(media_->path());
  const Expected<videoSource> source = probeVideo(kOddName);
  ASSERT_TRUE(source.ok()) << source.error().message;
  EXPECT_EQ(source->Path, kOddName);
  EXPECT_EQ(source->DisplayName, kOddName);
  EXPECT_EQ(source->VideoCodec, "h264");
}

// With two pictures, both are logged as found but only the last is written. The sizes tell them
// apart: covers.mp4 must yield the 64x48 picture of stream 1, not the 32x24 size seen for stream 0
// of cover.mp4.
TEST_F(ProbeTest, ExtractsTheLastCoverPicture) {
  const struct {
    const char* file;
    std::vector<std::string> found;
    std::int64_t coverWidth, coverHeight;
  } cases[] = {
      {"cover.mp4", {"found embedded cover art at stream 0"}, 32, 24},
      {"covers.mp4",
       {"found embedded cover art at stream 0", "found embedded cover art at stream 1"},
       64,
       48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A successful probe leaves its cover for the caller, so each row needs a fresh directory;
    // otherwise the second row would also find the first one's picture.
    TempDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    LogCapture log;
    const Expected<videoSource> source = probeVideo(Media(c.file).string());
    ASSERT_TRUE(source.ok()) << source.error().message;
    // The picture streams come first; every video field is the real video's.
    EXPECT_EQ(source->VideoCodec, "h264");
    EXPECT_EQ(source->Width, 320);
    EXPECT_EQ(source->Height, 240);
    EXPECT_DOUBLE_EQ(source->FrameRate, 25);

    const fs::path cover = source->EmbeddedCoverArt;
    EXPECT_EQ(cover.parent_path(), tmp.path());
    // regex_match has to match the whole name, so a longer number or a second extension fails.
    EXPECT_TRUE(std::regex_match(cover.filename().string(),
                                 std::regex("reelcraft-embedded-cover-[0-9]{19}\\.png")))
        << cover;
    EXPECT_EQ(LeftBehind(tmp.path()), std::vector<fs::path>{cover});
    // One line for each picture in stream order, then a single line for the extraction.
    std::vector<std::string> want = c.found;
    want.push_back("extracted embedded cover art to " + cover.string());
    EXPECT_EQ(log.Messages(logging::FFMPEG), want);

    // Probing the extracted file proves that it is a readable PNG, and its size shows which stream
    // it came from.
    const Expected<videoSource> picture = probeVideo(cover.string());
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    EXPECT_EQ(picture->VideoCodec, "png");
    EXPECT_EQ(picture->Width, c.coverWidth);
    EXPECT_EQ(picture->Height, c.coverHeight);
  }
}

// A cover is an extra: when ffmpeg fails, the reason goes to the log, EmbeddedCoverArt stays empty
// and the probe itself succeeds.
TEST_F(ProbeTest, FailedCoverExtractionStillProbes) {
  // Only ffmpeg is faked; the real ffprobe is found further down PATH.
  TempDir fakes;
  InstallFakeTool(fakes.path(), "ffmpeg", "eprint no\nexit 1\n");
  ScopedPathPrepend path(fakes.path());
  LogCapture log;
  const Expected<videoSource> source = probeVideo(Media("cover.mp4").string());
  ASSERT_TRUE(source.ok()) << source.error().message;
  EXPECT_EQ(source->VideoCodec, "h264");
  EXPECT_EQ(source->EmbeddedCoverArt, "");
  EXPECT_EQ(log.Messages(logging::FFMPEG),
            (std::vector<std::string>{"found embedded cover art at stream 0",
                                      "failed to extract embedded cover art: exit status 1"}));
  EXPECT_TRUE(LeftBehind(tmp_.path()).empty());
}

TEST_F(ProbeTest, BadFilesAreErrors) {
  // Lies inside the probe's own temporary directory, so the last check expects exactly this one
  // entry there.
  const fs::path dir = tmp_.path() / "inputs";
  fs::create_directory(dir);
  testing::WriteFile(dir / "notes.mp4", "this is not a video\n");
  testing::WriteFile(dir / "empty.mp4", "");
  fs::create_directory(dir / "folder.mp4");
  // The muxer writes the index at the end: half a file has none.
  const std::string whole = testing::ReadFile(Media("silent.mp4"));
  testing::WriteFile(dir / "truncated.mp4", whole.substr(0, whole.size() / 2));

  // The exit status alone says nothing: the error goes on with the last line ffprobe writes
  // about the file, without the path it starts with.
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"notes.mp4", "Invalid data found when processing input"},
      {"empty.mp4", "Invalid data found when processing input"},
      {"folder.mp4", "Is a directory"},
      {"missing.mp4", "No such file or directory"},
      {"truncated.mp4", "Invalid data found when processing input"},
  };
  for (const auto& c : cases) {
    const Expected<videoSource> source = probeVideo((dir / c.name).string());
    ASSERT_FALSE(source.ok()) << c.name;
    // Compared in full, so a path left in front of the reason would fail the test.
    EXPECT_EQ(source.error().message, std::string("exit status 1: ") + c.why) << c.name;
    EXPECT_TRUE(ChildProcesses().empty());
  }
  EXPECT_EQ(LeftBehind(tmp_.path()), std::vector<fs::path>{dir});
}

TEST_F(ProbeTest, UnreadableFileIsAnError) {
  // Root may read a file whatever its mode, so the probe would succeed and the test would prove
  // nothing.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: file permissions do not stop reading";
  }
  const fs::path file = tmp_.path() / "locked.mp4";
  fs::copy_file(Media("silent.mp4"), file);
  // Comes after the copy, which needs to write the file. The directory can still be cleaned up,
  // because deleting a file takes rights on its directory and not on the file.
  fs::permissions(file, fs::perms::none);
  const Expected<videoSource> source = probeVideo(file.string());
  ASSERT_FALSE(source.ok());
  EXPECT_EQ(source.error().message, "exit status 1: Permission denied");
}

// Covers output that does not parse, output of the wrong type, a failing exit status, death by a
// signal and a hang. In the exit status row the JSON is valid, so the status must count even when
// the output could be decoded. Signal 15 is SIGTERM, reported as "terminated", while a run past
// its deadline ends with SIGKILL and is reported as "killed".
TEST_F(ProbeTest, FailingFfprobe) {
  const struct {
    const char* script;
    std::chrono::milliseconds timeout;
    const char* error;  // part of the error text
  } cases[] = {
      {"print {\"streams\": [\n", kProbeTimeout, "parse error"},
      {"print {\"streams\": [{\"codec_type\": \"video\", \"width\": \"wide\"}]}\n", kProbeTimeout,
       "streams[0].width: type must be number, but is string"},
      {"print {\"format\": {}}\nexit 1\n", kProbeTimeout, "exit status 1"},
      {"kill-self 15\n", kProbeTimeout, "signal: terminated"},
      {"sleep 600\n", 200ms, "timed out (signal: killed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TempDir fakes;
    InstallFakeTool(fakes.path(), "ffprobe", c.script);
    ScopedPathPrepend path(fakes.path());
    // The sleeping script would run for 600 seconds; its row passes 200 ms so that the deadline
    // ends it quickly.
    const Expected<videoSource> source = probeVideo(Media("clip.mp4").string(), c.timeout);
    ASSERT_FALSE(source.ok());
    EXPECT_NE(source.error().message.find(c.error), std::string::npos) << source.error().message;
    // Checked for each row, so that a surviving child is blamed on the script that left it.
    EXPECT_TRUE(ChildProcesses().empty());
  }
}

// A stop fails the whole probe, even during cover extraction, where a failure or a timeout of
// ffmpeg would only cost the cover.
TEST_F(ProbeTest, AStopRequestKillsTheRunningChild) {
  // This document lists a picture at stream 0, which is what makes the probe go on to run ffmpeg.
  const std::string doc = std::string(REELCRAFT_SOURCE_DIR) + "/tests/data/probe/cover_first.json";
  const struct {
    const char* stage;
    std::string ffprobe, ffmpeg;
  } cases[] = {
      {"ffprobe", "sleep 600\n", "exit 0\n"},
      {"cover extraction", "cat " + doc + "\n", "write-last-arg partial\nsleep 600\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    TempDir fakes;
    InstallFakeTool(fakes.path(), "ffprobe", c.ffprobe);
    InstallFakeTool(fakes.path(), "ffmpeg", c.ffmpeg);
    ScopedPathPrepend path(fakes.path());
    std::stop_source stop;
    // Waits in the background because probeVideo blocks this thread. Declared after stop, so it is
    // joined before the stop source it uses goes away.
    const std::jthread stopper = testing::StopOnceAChildRuns(stop);
    // The deadline stays the usual one: only the stop can end the run with "cancelled".
    const Expected<videoSource> source =
        probeVideo(Media("cover.mp4").string(), kProbeTimeout, stop.get_token());
    ASSERT_FALSE(source.ok());
    EXPECT_EQ(source.error().message, "cancelled");
    EXPECT_TRUE(ChildProcesses().empty());
    // In the second row ffmpeg has already written part of a picture; the cancelled probe must
    // remove it.
    EXPECT_TRUE(LeftBehind(tmp_.path()).empty());
  }

  // Stopped before the call: no tool starts.
  TempDir fakes;
  // The fake creates this file when it starts, so its absence at the end shows that ffprobe was
  // never run.
  const fs::path args = fakes / "ffprobe.args";
  InstallFakeTool(fakes.path(), "ffprobe", "record " + args.string() + "\n");
  ScopedPathPrepend path(fakes.path());
  std::stop_source stopped;
  stopped.request_stop();
  const Expected<videoSource> source =
      probeVideo(Media("clip.mp4").string(), kProbeTimeout, stopped.get_token());
  ASSERT_FALSE(source.ok());
  EXPECT_EQ(source.error().message, "cancelled");
  EXPECT_FALSE(fs::exists(args));
}

TEST_F(ProbeTest, MissingFfprobe) {
  TempDir empty;
  // PATH holds nothing but an empty directory, so the real ffprobe cannot be found either. The
  // error names the tool, not the media file.
  ScopedEnv path("PATH", empty.path().string());
  const Expected<videoSource> source = probeVideo(Media("clip.mp4").string());
  ASSERT_FALSE(source.ok());
  EXPECT_EQ(source.error().message, "ffprobe: No such file or directory");
}

// The fakes record their arguments and never open the input, so "-angles.mkv" need not exist. Both
// runs must pass it as "./-angles.mkv", since a leading dash would make it an option.
TEST_F(ProbeTest, ArgumentListsOfBothRuns) {
  TempDir fakes;
  const fs::path probeArgs = fakes / "ffprobe.args";
  const fs::path ffmpegArgs = fakes / "ffmpeg.args";
  const std::string doc =
      std::string(REELCRAFT_SOURCE_DIR) + "/tests/data/probe/later_stream_bitrate.json";
  // Records the arguments first, then prints a captured document whose only picture is stream 3.
  InstallFakeTool(fakes.path(), "ffprobe", "record " + probeArgs.string() + "\ncat " + doc + "\n");
  InstallFakeTool(fakes.path(), "ffmpeg",
                  "record " + ffmpegArgs.string() + "\nwrite-last-arg picture\n");
  ScopedPathPrepend path(fakes.path());

  const Expected<videoSource> source = probeVideo("-angles.mkv");
  ASSERT_TRUE(source.ok()) << source.error().message;
  EXPECT_EQ(source->Path, "-angles.mkv");
  // This rate stands in the captured document, which shows that the fake's output was the one
  // decoded.
  EXPECT_EQ(source->Bitrate, 800000);
  const std::string cover = source->EmbeddedCoverArt;
  EXPECT_EQ(fs::path(cover).parent_path(), tmp_.path());
  EXPECT_EQ(testing::ReadFile(cover), "picture");

  EXPECT_EQ(testing::SplitLines(testing::ReadFile(probeArgs)),
            (std::vector<std::string>{"-v", "quiet", "-print_format", "json", "-show_format",
                                      "-show_streams", "./-angles.mkv", "--"}));
  // "0:3" selects stream 3 of input 0, taken from the decoded cover list. The output path must be
  // the same one that EmbeddedCoverArt returns.
  EXPECT_EQ(testing::SplitLines(testing::ReadFile(ffmpegArgs)),
            (std::vector<std::string>{"-i", "./-angles.mkv", "-map", "0:3", "-frames:v", "1", "-y",
                                      cover, "--"}));
}

// One timeout spans both runs. The fake ffprobe answers at once, so the second is used up by
// ffmpeg, which is killed; the probe still succeeds without a cover and the partial picture is
// removed.
TEST_F(ProbeTest, DeadlineCoversCoverExtraction) {
  TempDir fakes;
  const std::string doc = std::string(REELCRAFT_SOURCE_DIR) + "/tests/data/probe/cover_first.json";
  InstallFakeTool(fakes.path(), "ffprobe", "cat " + doc + "\n");
  // Writes a partial picture, then hangs.
  InstallFakeTool(fakes.path(), "ffmpeg", "write-last-arg partial\nsleep 600\n");
  ScopedPathPrepend path(fakes.path());
  LogCapture log;

  const Expected<videoSource> source = probeVideo(Media("cover.mp4").string(), 1s);
  ASSERT_TRUE(source.ok()) << source.error().message;
  EXPECT_EQ(source->EmbeddedCoverArt, "");
  EXPECT_EQ(log.Messages(logging::FFMPEG),
            (std::vector<std::string>{
                "found embedded cover art at stream 0",
                "failed to extract embedded cover art: timed out (signal: killed)"}));
  EXPECT_TRUE(ChildProcesses().empty());
  EXPECT_TRUE(LeftBehind(tmp_.path()).empty());
}

}  // namespace
}  // namespace reelcraft
