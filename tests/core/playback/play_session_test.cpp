#include "core/playback/play_session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/playback/recording_audio.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "playback_test_support.h"
#include "test_support.h"

namespace reelcraft::player {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
namespace rt = reelcraft::testing;

constexpr int kW = 32;
constexpr int kH = 24;

class PlaySessionTest : public ::testing::Test {
 protected:
  std::filesystem::path Fixture(const std::string& name, const rt::MediaFixture& recipe) {
    return rt::MakeMediaFixture(dir_.path(), name, recipe);
  }
  // A 1 s, 30 fps source, with sound unless told otherwise.
  std::filesystem::path Clip(bool video = true, bool audio = true, double duration = 1.0) {
    rt::MediaFixture recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.duration = duration;
    recipe.fps = 30;
    recipe.video = video;
    recipe.audio = audio;
    return Fixture(std::string(video ? "v" : "") + (audio ? "a" : "") + ".mp4", recipe);
  }
  std::unique_ptr<playSession> Session(const std::filesystem::path& file,
                                       AudioContextSource audio = {}) {
    if (!audio) {
      audio = [this]() -> Expected<AudioContext*> { return &sound_; };
    }
    return newPlaySession(
        file.string(), 64, 48, 30, kW, kH,
        [this](double seconds) {
          const std::lock_guard lock(progressMutex_);
          progress_.push_back(seconds);
        },
        frames_.slot(), std::move(audio));
  }
  // Both runs have ended on their own (their children reaped) or were stopped.
  static bool NoChildLeft() { return rt::ChildProcesses().empty(); }

  rt::TempDir dir_;
  rt::LogCapture log_;
  RecordingAudio sound_;
  FrameCollector frames_;
  // What the progress callback was given, on the picture task's thread or Seek's caller.
  std::vector<double> Progress() {
    const std::lock_guard lock(progressMutex_);
    return progress_;
  }

  std::mutex progressMutex_;
  std::vector<double> progress_;  // guarded by progressMutex_
};

TEST(NewPlaySessionTest, FillsInMissingRateAndSizes) {
  struct Case {
    std::int64_t w, h;
    double fps;
    std::int64_t targetW, targetH;
    double wantFps;
    std::int64_t wantW, wantH;
  };
  const std::vector<Case> cases = {
      {1920, 1080, 25, 432, 220, 25, 432, 220},
      {1920, 1080, 0, 432, 0, 24, 432, 243},  // 432 x 0.5625 = 243
      {1280, 720, -1, 0, 0, 24, 640, 360},
      {0, 0, 30, 0, -5, 30, 640, 0},  // no source size: 640 x (0 / 1)
      {3, 2, 30, 10, 0, 30, 10, 6},   // 10 x 0.666.. = 6.66 truncated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantH);
    const auto s = newPlaySession("in.mp4", c.w, c.h, c.fps, c.targetW, c.targetH, {}, {});
    EXPECT_EQ(s->fps(), c.wantFps);
    EXPECT_EQ(s->targetW(), c.wantW);
    EXPECT_EQ(s->targetH(), c.wantH);
    EXPECT_EQ(s->width(), c.w);
    EXPECT_EQ(s->height(), c.h);
    EXPECT_EQ(s->volume(), 100);
    EXPECT_FALSE(s->muted());
    EXPECT_FALSE(s->paused());
    EXPECT_EQ(s->current(), 0);
  }
}

TEST_F(PlaySessionTest, PlaysEveryFrameInOrderAndTheSoundUnchanged) {
  const std::filesystem::path file = Clip();
  const std::string picture = ReferencePicture(file, kW, kH, 30);
  const std::string sound = ReferenceSound(file);
  const auto session = Session(file);
  session->Play();
  ASSERT_TRUE(rt::Eventually(NoChildLeft));

  const std::vector<Frame> frames = frames_.Frames();
  const std::size_t frameRgb = std::size_t{kW} * kH * 3;
  ASSERT_EQ(frames.size(), picture.size() / frameRgb);
  ASSERT_EQ(frames.size(), 30U);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].number, static_cast<std::int64_t>(i) + 1);  // none dropped
    ASSERT_EQ(frames[i].pixels.size(), std::size_t{kW} * kH);
    for (std::size_t p = 0; p < std::size_t{kW} * kH; ++p) {
      const auto* rgb =
          reinterpret_cast<const std::uint8_t*>(picture.data() + i * frameRgb + p * 3);
      const std::uint32_t want =
          0xFF000000U | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
      ASSERT_EQ(frames[i].pixels[p], want) << "pixel " << p;
    }
  }
  EXPECT_DOUBLE_EQ(session->current(), 1.0);  // the 30th frame at 30 fps
  EXPECT_EQ(session->frameN(), 30);
  ASSERT_EQ(Progress().size(), 30U);
  EXPECT_DOUBLE_EQ(Progress().front(), 1.0 / 30);
  EXPECT_EQ(frames_.slot()->Replaced(), 0);

  EXPECT_EQ(Samples(sound_.Bytes()), Samples(sound));
  session->Stop();  // joins the tasks, which close their players on the way out
  EXPECT_EQ(sound_.PlayersOpen(), 0);
  // The sound task's line may come anywhere among the picture task's.
  EXPECT_THAT(log_.Messages(logging::FFMPEG),
              UnorderedElementsAre(
                  fmt::sprintf("playSession start path=%s offset=0.000 fps=30.000 target=32x24",
                               file.string()),
                  "video frame 1 drawn (0.00s)", "video frame 2 drawn (0.03s)",
                  "video frame 3 drawn (0.07s)", "audio stream delivering bytes"));
}

// A consumer that hands each frame's buffer back once it is done with it: the picture task
// fills the same few buffers for the whole run instead of a new one per frame.
TEST_F(PlaySessionTest, FramesReuseTheBuffersHandedBack) {
  const std::filesystem::path file = Clip();
  std::mutex mutex;
  std::vector<const std::uint32_t*> buffers;  // guarded by mutex
  std::shared_ptr<FrameSlot> slot;
  slot = std::make_shared<FrameSlot>([&] {
    if (std::optional<Frame> frame = slot->Take()) {
      {
        const std::lock_guard lock(mutex);
        buffers.push_back(frame->pixels.data());
      }
      slot->Recycle(std::move(frame->pixels));
    }
  });
  const auto session = newPlaySession(file.string(), 64, 48, 30, kW, kH, {}, slot,
                                      [this]() -> Expected<AudioContext*> { return &sound_; });
  session->Play();
  ASSERT_TRUE(rt::Eventually(NoChildLeft));
  session->Stop();
  const std::lock_guard lock(mutex);
  ASSERT_EQ(buffers.size(), 30U);
  std::vector<const std::uint32_t*> distinct = buffers;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_LE(distinct.size(), FrameSlot::kSpareBuffers);
}
TEST_F(PlaySessionTest, APictureOnlySourcePlaysWithoutASoundMessage) {
  const auto session = Session(Clip(true, false));
  session->Play();
  ASSERT_TRUE(rt::Eventually(NoChildLeft));
  EXPECT_EQ(frames_.Count(), 30U);
  EXPECT_THAT(sound_.Bytes(), IsEmpty());
  for (const std::string& message : log_.Messages(logging::FFMPEG)) {
    EXPECT_THAT(message, Not(HasSubstr("audio")));
    EXPECT_THAT(message, Not(HasSubstr("failed")));
  }
}

TEST_F(PlaySessionTest, ASoundOnlySourcePlaysItsSoundAndLogsThatThereIsNoPicture) {
  const std::filesystem::path file = Clip(false, true);
  const auto session = Session(file);
  session->Play();
  ASSERT_TRUE(rt::Eventually(NoChildLeft));
  EXPECT_EQ(frames_.Count(), 0U);
  EXPECT_EQ(Samples(sound_.Bytes()), Samples(ReferenceSound(file)));
  EXPECT_THAT(log_.Messages(logging::FFMPEG),
              Contains("video read failed: exit status 1 (Output file #0 does not contain any "
                       "stream)"));
}

// The volume is clamped, and applied to every sample exactly: unchanged at 100, scaled with
// truncation toward zero below, silence when muted.
TEST_F(PlaySessionTest, TheVolumeReachesEverySample) {
  const std::filesystem::path file = Clip(false, true);
  const std::vector<std::int16_t> reference = Samples(ReferenceSound(file));
  ASSERT_THAT(reference, Contains(-3));  // the sine has samples whose half is not whole
  struct Case {
    double set;
    double volume;
    bool muted;
  };
  for (const Case c : {Case{150, 100, false}, Case{50, 50, false}, Case{33, 33, false},
                       Case{0, 0, true}, Case{-5, 0, true}}) {
    SCOPED_TRACE(c.set);
    RecordingAudio sound;
    const auto session = Session(file, [&]() -> Expected<AudioContext*> { return &sound; });
    session->SetVolume(c.set);
    EXPECT_EQ(session->volume(), c.volume);
    EXPECT_EQ(session->muted(), c.muted);
    session->Play();
    ASSERT_TRUE(rt::Eventually(NoChildLeft));
    const std::vector<std::int16_t> played = Samples(sound.Bytes());
    ASSERT_EQ(played.size(), reference.size());
    EXPECT_EQ(played, Scaled(reference, c.volume));
  }
  EXPECT_EQ(Scaled({-3, 3, -32768, 32767}, 50), (std::vector<std::int16_t>{-1, 1, -16384, 16383}));
}

// A read that ends inside a sample (or between the two channels of a frame) leaves its bytes
// for the next block, so every sample keeps its two bytes.
TEST_F(PlaySessionTest, AReadEndingInsideASampleCarriesItsBytesToTheNextBlock) {
  // One ffmpeg stands in for both children; the pause between the writes makes two reads.
  rt::InstallFakeTool(dir_.path(), "ffmpeg",
                      "print \\x10\\x00\\xfd\nsleep 0.2\nprint \\xff\\x30\\x00\\x40\\x00\n");
  const rt::ScopedPathPrepend fake(dir_.path());
  const auto session = Session(dir_ / "in.mp4");
  session->SetVolume(50);
  session->Play();
  ASSERT_TRUE(rt::Eventually(NoChildLeft));
  EXPECT_EQ(Samples(sound_.Bytes()), (std::vector<std::int16_t>{0x08, -1, 0x18, 0x20}));
  for (const std::size_t block : sound_.BlockSizes()) {
    EXPECT_EQ(block % 4, 0U);
  }
}

TEST_F(PlaySessionTest, ANegativeSeekPositionsAtTheStart) {
  const auto session = Session(Clip(true, false, 3));
  session->Seek(-4);
  EXPECT_EQ(session->current(), 0);
  session->Stop();
  EXPECT_THAT(Progress(), ElementsAre(0.0));
  EXPECT_THAT(log_.Messages(logging::FFMPEG),
              Contains(HasSubstr("playSession start path=" + (dir_ / "v.mp4").string() +
                                 " offset=0.000 ")));
  EXPECT_TRUE(NoChildLeft());
}

// A seek while paused restarts the children at the new position, moves the progress there,
// and shows nothing until Play; then the frames follow from the new position.
TEST_F(PlaySessionTest, ASeekWhilePausedStaysPausedAtTheNewPosition) {
  const auto session = Session(Clip(true, true, 3));
  session->Play();
  ASSERT_TRUE(rt::Eventually([&] { return frames_.Count() >= 2; }));
  session->Pause();
  session->Seek(2);
  const std::size_t shown = frames_.Count();
  EXPECT_TRUE(session->paused());
  EXPECT_EQ(session->current(), 2);
  EXPECT_EQ(Progress().back(), 2);
  EXPECT_EQ(session->frameN(), 0);
  // Held children: nothing is read, nothing shown (however long one looks).
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(session->paused());
  EXPECT_EQ(frames_.Count(), shown);
  EXPECT_EQ(session->frameN(), 0);

  session->Play();
  ASSERT_TRUE(rt::Eventually([&] { return session->frameN() >= 30; }));
  const std::vector<Frame> frames = frames_.Frames();
  EXPECT_EQ(frames[shown].number, 1);
  EXPECT_DOUBLE_EQ(frames[shown].position, 2 + 1.0 / 30);
  EXPECT_DOUBLE_EQ(frames[shown + 29].position, 3.0);  // 30 frames after the seek: 1 s on
  session->Stop();
  EXPECT_TRUE(NoChildLeft());
}

// Once the picture has reached its end, Play plays the source again from the start.
TEST_F(PlaySessionTest, PlayAfterTheEndPlaysAgainFromTheStart) {
  const auto session = Session(Clip(true, true, 0.5));
  session->Play();
  ASSERT_TRUE(rt::Eventually(NoChildLeft));
  ASSERT_EQ(frames_.Count(), 15U);
  EXPECT_DOUBLE_EQ(session->current(), 0.5);

  session->Play();
  ASSERT_TRUE(rt::Eventually(NoChildLeft));
  const std::vector<Frame> frames = frames_.Frames();
  ASSERT_EQ(frames.size(), 30U);
  EXPECT_EQ(frames[15].number, 1);
  EXPECT_DOUBLE_EQ(frames[15].position, 1.0 / 30);
  EXPECT_THAT(log_.Messages(logging::FFMPEG), Contains(HasSubstr(" offset=0.000 ")).Times(2));
}

TEST_F(PlaySessionTest, WithoutAnAudioDeviceThePicturePlays) {
  const auto session =
      Session(Clip(), []() -> Expected<AudioContext*> { return Error{"default: No such device"}; });
  session->Play();
  ASSERT_TRUE(rt::Eventually([&] { return frames_.Count() == 30; }));
  EXPECT_THAT(log_.Messages(logging::FFMPEG),
              Contains("audio context error: default: No such device"));
  // The sound child that nobody reads stays until the stop.
  session->Stop();
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(PlaySessionTest, WithoutAPlayerThePicturePlays) {
  RecordingAudio refusing(RecordingAudio::Mode::FailOpen);
  const auto session = Session(Clip(), [&]() -> Expected<AudioContext*> { return &refusing; });
  session->Play();
  ASSERT_TRUE(rt::Eventually([&] { return frames_.Count() == 30; }));
  EXPECT_THAT(log_.Messages(logging::FFMPEG), Contains("audio player creation failed"));
  session->Stop();
  EXPECT_TRUE(NoChildLeft());
}

// The file goes away while playing: the stop logs the end of both loops, and the runs the
// next seek starts end with the reason.
TEST_F(PlaySessionTest, AFileThatVanishesWhilePlayingEndsTheRunsWithTheirLogLines) {
  const std::filesystem::path file = Clip(true, true, 3);
  RecordingAudio device(RecordingAudio::Mode::Pace);
  const auto session = Session(file, [&]() -> Expected<AudioContext*> { return &device; });
  session->Play();
  ASSERT_TRUE(rt::Eventually([&] { return frames_.Count() >= 2 && !device.Bytes().empty(); }));
  std::filesystem::remove(file);
  session->Seek(1);
  ASSERT_TRUE(rt::Eventually(NoChildLeft));
  const std::string gone = file.string() + ": No such file or directory";
  EXPECT_THAT(
      log_.Messages(logging::FFMPEG),
      ::testing::IsSupersetOf({std::string("video loop stop"), std::string("audio loop stop"),
                               "video read failed: exit status 1 (" + gone + ")",
                               "audio read failed: exit status 1 (" + gone + ")"}));
  session->Stop();
}

TEST_F(PlaySessionTest, AMissingFfmpegIsLoggedForBothRuns) {
  const rt::ScopedEnv path("PATH", dir_.path().string());
  const auto session = Session(dir_ / "in.mp4");
  session->Play();
  EXPECT_THAT(
      log_.Messages(logging::FFMPEG),
      ::testing::IsSupersetOf({"video start failed: ffmpeg: No such file or directory ()",
                               "audio start failed: ffmpeg: No such file or directory ()"}));
  session->Stop();
}

TEST_F(PlaySessionTest, StopEndsBothChildrenWhilePlayingAndWhilePaused) {
  const auto session = Session(Clip(true, true, 3));
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause);
    session->Play();
    ASSERT_TRUE(rt::Eventually([&] { return session->frameN() >= 2; }));
    if (pause) {
      session->Pause();
    }
    session->Stop();
    EXPECT_TRUE(NoChildLeft());
    EXPECT_EQ(sound_.PlayersOpen(), 0);
  }
}

// The schedule starts with the first frame: a decoder slow to start does not make the first
// frames race through back to back to catch up with the moment the run began. (Each frame
// is handed over no earlier than its due time, so the bound below holds on any machine.)
TEST_F(PlaySessionTest, ASlowStartDoesNotHurryTheFirstFrames) {
  // Five 1x1 frames at 10 fps, all of them ready half a second after the start.
  rt::InstallFakeTool(dir_.path(), "ffmpeg", "sleep 0.5\nprint abcdefghijklmno\n");
  const rt::ScopedPathPrepend fake(dir_.path());
  const auto session =
      newPlaySession((dir_ / "in.mp4").string(), 1, 1, 10, 1, 1, {}, frames_.slot(),
                     [this]() -> Expected<AudioContext*> { return &sound_; });
  session->Play();
  ASSERT_TRUE(rt::Eventually([&] { return session->frameN() == 5; }));
  session->Stop();
  const std::vector<PlayClock::time_point> times = frames_.Times();
  ASSERT_EQ(times.size(), 5U);
  // Frame k is due k frame durations after the first; half a duration allows for the first
  // hand-over coming late after the schedule's start.
  for (std::size_t k = 1; k < times.size(); ++k) {
    EXPECT_GE(times[k] - times[0], k * 100ms - 50ms) << k;
  }
}

}  // namespace
}  // namespace reelcraft::player
