/*
 * Turns seconds into clock text by way of whole nanoseconds, so fractions are cut off, never
 * rounded up.
 */
#include "core/media/clock.h"

#include <cmath>
#include <limits>

#include <fmt/printf.h>

namespace reelcraft {

ClockParts SplitClock(double seconds) {
  constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  std::int64_t nanos = 0;
  const double scaled = seconds * 1e9;
  // Negated because every comparison with NaN is false.
  if (!(scaled > 0)) {
    nanos = 0;  // negative, zero or NaN
  } else if (scaled >= 9.2e18) {
    nanos = std::numeric_limits<std::int64_t>::max();
  } else {
    nanos = static_cast<std::int64_t>(scaled);
  }
  const std::int64_t whole = nanos / kNanosPerSecond;
  return ClockParts{whole / 3600, whole / 60 % 60, whole % 60};
}

std::string formatClock(double seconds) {
  const ClockParts c = SplitClock(seconds);
  if (c.hours <= 0) {
    return fmt::sprintf("%02d:%02d", c.minutes, c.seconds);
  }
  return fmt::sprintf("%d:%02d:%02d", c.hours, c.minutes, c.seconds);
}

}  // namespace reelcraft
