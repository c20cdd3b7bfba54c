/*
 * Runs play sessions against ALSA and checks what reaches the device, what happens when it cannot
 * be opened, and how its name is chosen. The first test hands the session its own context, while
 * the second lets it use the shared one from getAudioContext. That shared context remembers its
 * outcome, so the bad device name must be in the environment before anything in the process asks
 * for it.
 */
#include "core/playback/alsa_sink.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/playback/audio_sink.h"
#include "core/playback/play_session.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "playback_test_support.h"
#include "test_support.h"

namespace reelcraft::player {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace rt = reelcraft::testing;

// Half a second at 10 frames per second makes 5 frames, the count the test without a device waits
// for. The tiny picture keeps the clip quick to make.
std::filesystem::path SoundClip(const rt::TempDir& dir) {
  rt::MediaFixture recipe;
  recipe.width = 32;
  recipe.height = 24;
  recipe.duration = 0.5;
  recipe.fps = 10;
  return rt::MakeMediaFixture(dir.path(), "clip.mp4", recipe);
}

// Through ALSA's file device (the samples written as they reach the device), every sample
// arrives as the volume should leave it.
TEST(AlsaSinkTest, TheFileDeviceReceivesEverySampleWithTheVolume) {
  const rt::TempDir dir;
  const std::filesystem::path file = SoundClip(dir);
  const std::vector<std::int16_t> reference = Samples(ReferenceSound(file));
  const std::filesystem::path out = dir / "out.raw";
  // The quotes keep the path together as one argument of the ALSA device string, in which commas
  // separate arguments.
  const std::string device = "file:'" + out.string() + "',raw";
  Expected<std::unique_ptr<AudioContext>> context = OpenAlsaContext(device, {}, kAudioBufferBytes);
  if (!context) {
    // A system without the file device is no failure of the sink, so the test is skipped.
    GTEST_SKIP() << "no ALSA file device: " << context.error().message;
  }
  for (const double volume : {100.0, 50.0, 0.0}) {
    SCOPED_TRACE(volume);
    FrameCollector frames;
    {
      // The callback supplies the context opened above in place of the shared one, so the three
      // sessions play through the same file device.
      const auto session =
          newPlaySession(file.string(), 32, 24, 10, 32, 24, {}, frames.slot(),
                         [&]() -> Expected<AudioContext*> { return context->get(); });
      session->SetVolume(volume);
      session->Play();
      // Waits until the session's child processes have ended; the session itself is then destroyed
      // at the closing brace, before the file is read.
      ASSERT_TRUE(rt::Eventually([] { return rt::ChildProcesses().empty(); }));
    }
    // The whole file is compared, so it must hold this session's sound only, with nothing left
    // from the previous volume. At volume 0 the samples are still expected, scaled to silence.
    EXPECT_EQ(Samples(rt::ReadFile(out)), Scaled(reference, volume));
  }
}

// No device: the session logs why and plays the picture; ALSA's own complaint goes to the
// log, not the terminal. The context keeps its error for the rest of the process.
TEST(AlsaSinkTest, WithoutADeviceThePicturePlaysAndTheErrorIsLogged) {
  const rt::TempDir dir;
  const std::filesystem::path file = SoundClip(dir);
  const rt::ScopedEnv device("REELCRAFT_AUDIO_DEVICE", "reelcraft_no_such_device");
  const rt::LogCapture log;
  FrameCollector frames;
  ::testing::internal::CaptureStderr();
  {
    const auto session = newPlaySession(file.string(), 32, 24, 10, 32, 24, {}, frames.slot());
    session->Play();
    // Reaching 5 frames shows that the entire picture played although no sound could.
    ASSERT_TRUE(rt::Eventually([&] { return frames.Count() == 5; }));
  }
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
  const std::string expected =
      "audio context error: reelcraft_no_such_device: No such file or directory";
  EXPECT_THAT(log.Messages(logging::FFMPEG), Contains(expected));
  EXPECT_THAT(log.Messages(logging::SYS), Contains(StartsWith("alsa: ")));

  // The different audio parameters still bring back the first error, which shows that the stored
  // result is returned.
  const Expected<AudioContext*> again = getAudioContext(44100, 1, 1);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "reelcraft_no_such_device: No such file or directory");
  EXPECT_TRUE(rt::ChildProcesses().empty());
}

// An unset variable and an empty one both mean "default"; other text is passed on as it stands.
// The inner scopes restore the environment before the next setting.
TEST(AlsaSinkTest, TheDeviceComesFromTheEnvironment) {
  {
    const rt::ScopedEnv device("REELCRAFT_AUDIO_DEVICE", std::nullopt);
    EXPECT_EQ(AudioDeviceName(), "default");
  }
  {
    const rt::ScopedEnv device("REELCRAFT_AUDIO_DEVICE", "");
    EXPECT_EQ(AudioDeviceName(), "default");
  }
  const rt::ScopedEnv device("REELCRAFT_AUDIO_DEVICE", "null");
  EXPECT_EQ(AudioDeviceName(), "null");
}

}  // namespace
}  // namespace reelcraft::player
