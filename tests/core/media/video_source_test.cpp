/*
 * Checks how a video's length, frame size and scan type become display text or a yes/no answer.
 * The tests run tables of inputs: formatClock is called directly, while the others set just the
 * fields they need on a new videoSource, so nothing carries over between rows. Unusable input has
 * rows of its own, because the text for it differs between the functions.
 */
#include "core/media/video_source.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/media/clock.h"

namespace reelcraft {
namespace {

// Fractions are cut, not rounded, so 59.999 stays at 00:59. Zero counts as unknown but 0.4 does
// not. The largest result is 2^63-1 nanoseconds, about 9223372036 seconds, which is 2562047 hours,
// 47 minutes and 16 seconds.
TEST(DurationStringTest, FormatsMinutesOrHours) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "--"},
      {-3, "--"},
      {std::nan(""), "--"},
      {0.4, "00:00"},
      {59.999, "00:59"},
      {75.9, "01:15"},
      {3599.99, "59:59"},
      {3600, "01:00:00"},
      {3725, "01:02:05"},
      {86400, "24:00:00"},
      {360000, "100:00:00"},
      // Past the nanosecond range the value is clamped rather than wrapped.
      {1e300, "2562047:47:16"},
      {std::numeric_limits<double>::infinity(), "2562047:47:16"},
  };
  for (const auto& c : cases) {
    videoSource source;
    source.Duration = c.seconds;
    EXPECT_EQ(source.DurationString(), c.text) << c.seconds;
  }
}

// Zero, negative and NaN input reads 00:00 here, where DurationString gives dashes.
TEST(FormatClockTest, LeavesHoursUnpadded) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {-1, "00:00"},           {0, "00:00"},        {5.9, "00:05"},
      {59.999, "00:59"},       {61, "01:01"},       {3599.999, "59:59"},
      {3600, "1:00:00"},       {3725.5, "1:02:05"}, {36000, "10:00:00"},
      {std::nan(""), "00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatClock(c.seconds), c.text) << c.seconds;
  }
}

// 1998 and 1080 share the divisor 54, which leaves 37:20, and 1998/1080 gives the 1.85.
TEST(AspectRatioStringTest, ReducesTheFrameSize) {
  const struct {
    std::int64_t width;
    std::int64_t height;
    const char* text;
  } cases[] = {
      {1920, 1080, "16:9 (1.78:1)"},
      {720, 480, "3:2 (1.50:1)"},
      {1, 1, "1:1 (1.00:1)"},
      {1440, 1080, "4:3 (1.33:1)"},
      {1080, 1920, "9:16 (0.56:1)"},
      {1998, 1080, "37:20 (1.85:1)"},
      {0, 1080, "--"},
      {1920, 0, "--"},
      {-16, 9, "--"},
  };
  for (const auto& c : cases) {
    videoSource source;
    source.Width = c.width;
    source.Height = c.height;
    EXPECT_EQ(source.AspectRatioString(), c.text) << c.width << "x" << c.height;
  }
}

// The pixel format counts only when the field order is "unknown", in either case. An empty field
// order is not the same as "unknown": it gives false even with yuv420p.
TEST(IsProgressiveTest, FollowsFieldOrderThenPixelFormat) {
  const struct {
    const char* fieldOrder;
    const char* pixelFormat;
    bool progressive;
  } cases[] = {
      {"progressive", "", true},
      {"Progressive", "yuv422", true},
      {"unknown", "yuv420p", true},
      {"UNKNOWN", "YUV420P", true},
      {"unknown", "yuv422", false},  // no "p" in it
      {"unknown", "", false},
      {"tt", "yuv420p", false},
      {"bb", "yuv420p", false},
      {"", "yuv420p", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    videoSource source;
    source.FieldOrder = c.fieldOrder;
    source.PixelFormat = c.pixelFormat;
    EXPECT_EQ(source.IsProgressive(), c.progressive)
        << "field order " << c.fieldOrder << ", pixel format " << c.pixelFormat;
  }
}

}  // namespace
}  // namespace reelcraft
