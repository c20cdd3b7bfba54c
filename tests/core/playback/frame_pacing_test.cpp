#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/playback/frame_schedule.h"
#include "core/playback/frame_slot.h"
#include "core/playback/sound_gain.h"

namespace reelcraft::player {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(FrameDurationTest, IsOneSecondOverTheRateInWholeNanoseconds) {
  EXPECT_EQ(FrameDuration(30), 33'333'333ns);
  EXPECT_EQ(FrameDuration(25), 40ms);
  EXPECT_EQ(FrameDuration(29.97), 33'366'700ns);
  EXPECT_EQ(FrameDuration(0.05), 10s);  // the rate counts as at least 0.1
  EXPECT_EQ(FrameDuration(0), 1s);
  EXPECT_EQ(FrameDuration(-3), 1s);
}

// The schedule is absolute: each frame is due one duration after the one before, whenever it
// was shown; a reader that fell behind finds the late frames due at once, back to back.
TEST(FrameScheduleTest, LateFramesAreShownBackToBackUntilCaughtUp) {
  const PlayClock::time_point t0{};
  const auto d = FrameDuration(30);
  FrameSchedule schedule(d, t0);
  // When each frame has been read: the second read stalls until 3.5 frames in, the rest come
  // at once. Each frame is shown when it is read or when it is due, whichever is later, as
  // the picture task sleeps only until a due time still in the future.
  const std::vector<PlayClock::time_point> read = {
      t0, t0 + d * 7 / 2, t0 + d * 7 / 2, t0 + d * 7 / 2, t0 + d * 7 / 2, t0 + d * 7 / 2};
  std::vector<PlayClock::duration> shown;
  for (const PlayClock::time_point now : read) {
    shown.push_back(std::max(now, schedule.Due()) - t0);
    schedule.Advance();
  }
  EXPECT_THAT(shown, ElementsAre(0 * d, d * 7 / 2, d * 7 / 2, d * 7 / 2, 4 * d, 5 * d));

  // Thirty frames on, the schedule is one second on, to the rounding of the duration.
  FrameSchedule second(d, t0);
  for (int frame = 0; frame < 30; ++frame) {
    second.Advance();
  }
  EXPECT_EQ(second.Due() - t0, 999'999'990ns);
}

TEST(FrameScheduleTest, AHoldPutsTheNextFrameOneDurationAfterTheLastStep) {
  const PlayClock::time_point t0{};
  FrameSchedule schedule(40ms, t0);
  schedule.Advance();
  schedule.Hold(t0 + 5s);
  EXPECT_EQ(schedule.Due(), t0 + 5s + 40ms);
  schedule.Advance();
  EXPECT_EQ(schedule.Due(), t0 + 5s + 80ms);
}

// A consumer that does not keep up is handed the latest frame only, and notified once.
TEST(FrameSlotTest, ASlowConsumerGetsTheLatestFrameAndOneNotification) {
  int notified = 0;
  FrameSlot slot([&] { ++notified; });
  for (std::int64_t n = 1; n <= 3; ++n) {
    slot.Publish(Frame{.width = 1, .height = 1, .pixels = {0xFF000000U}, .number = n});
  }
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(slot.Replaced(), 2);
  const std::optional<Frame> taken = slot.Take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->number, 3);
  EXPECT_FALSE(slot.Take());
  slot.Publish(Frame{.number = 4});
  EXPECT_EQ(notified, 2);
}

// The buffers of frames done with come back for the next frames: a replaced frame's at once,
// a shown one's when it is handed back; no more are kept than a run needs.
TEST(FrameSlotTest, KeepsTheBuffersOfFramesDoneWithForReuse) {
  FrameSlot slot;
  EXPECT_TRUE(slot.Spare().empty());
  std::vector<std::uint32_t> first(6, 1);
  const std::uint32_t* firstBuffer = first.data();
  slot.Publish(Frame{.pixels = std::move(first), .number = 1});
  slot.Publish(Frame{.pixels = std::vector<std::uint32_t>(6, 2), .number = 2});
  std::vector<std::uint32_t> spare = slot.Spare();
  EXPECT_EQ(spare.data(), firstBuffer);  // the replaced frame's, as it was
  EXPECT_EQ(spare.size(), 6U);
  EXPECT_TRUE(slot.Spare().empty());

  std::optional<Frame> shown = slot.Take();
  ASSERT_TRUE(shown);
  const std::uint32_t* shownBuffer = shown->pixels.data();
  slot.Recycle(std::move(shown->pixels));
  slot.Recycle(std::move(spare));
  slot.Recycle(std::vector<std::uint32_t>(6, 3));  // one more than a run needs: freed
  slot.Recycle({});                                // nothing to keep
  std::vector<const std::uint32_t*> kept;
  for (std::vector<std::uint32_t> b = slot.Spare(); !b.empty(); b = slot.Spare()) {
    kept.push_back(b.data());
  }
  EXPECT_EQ(kept.size(), FrameSlot::kSpareBuffers);
  EXPECT_THAT(kept, ::testing::UnorderedElementsAre(shownBuffer, firstBuffer));
}

std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes;
  for (const std::int16_t s : samples) {
    const auto bits = static_cast<std::uint16_t>(s);
    bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  return bytes;
}

TEST(SoundGainTest, ScalesTruncatesAndClampsEachSample) {
  const std::vector<std::int16_t> in = {-3, 3, 1000, -32768, 32767, 20000, -20000};
  struct Case {
    double volume;
    bool muted;
    std::vector<std::int16_t> out;
  };
  const std::vector<Case> cases = {
      {100, false, in},
      {100.05, false, in},  // within 0.001 of a gain of 1: unchanged
      {50, false, {-1, 1, 500, -16384, 16383, 10000, -10000}},
      {200, false, {-6, 6, 2000, -32768, 32767, 32767, -32768}},
      {500, false, {-6, 6, 2000, -32768, 32767, 32767, -32768}},  // gain limited to 2
      {0, false, {0, 0, 0, 0, 0, 0, 0}},
      {-10, false, {0, 0, 0, 0, 0, 0, 0}},
      {80, true, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    const std::vector<std::uint8_t> input = Bytes(in);
    std::vector<std::uint8_t> output(input.size(), 0xAA);
    ApplyGain(input, output, c.volume, c.muted);
    EXPECT_THAT(output, ElementsAreArray(Bytes(c.out)));
  }
}

}  // namespace
}  // namespace reelcraft::player
