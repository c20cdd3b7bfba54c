/*
 * Derives display text and a progressive-scan answer from a probed record's fields, computed
 * afresh on each call and changing nothing.
 */
#include "core/media/video_source.h"

#include <fmt/printf.h>

#include "core/media/clock.h"
#include "core/numbers.h"
#include "core/text.h"

namespace reelcraft {

std::string videoSource::DurationString() const {
  // Written as a negation so that NaN, which is not greater than 0, also gives "--".
  if (!(Duration > 0)) {
    return "--";
  }
  const ClockParts c = SplitClock(Duration);
  if (c.hours <= 0) {
    return fmt::sprintf("%02d:%02d", c.minutes, c.seconds);
  }
  return fmt::sprintf("%02d:%02d:%02d", c.hours, c.minutes, c.seconds);
}

std::string videoSource::AspectRatioString() const {
  if (Width <= 0 || Height <= 0) {
    return "--";
  }
  // For 720x576 the divisor is 144, which gives "5:4 (1.25:1)".
  const auto [w, h] = utils::SimplifyRatio(Width, Height);
  return fmt::sprintf("%d:%d (%.2f:1)", w, h,
                      static_cast<double>(Width) / static_cast<double>(Height));
}

bool videoSource::IsProgressive() const {
  const std::string field = utils::ToLower(FieldOrder);
  if (field.find("progressive") != std::string::npos) {
    return true;
  }
  // An empty field order matches neither word, so the answer is false even for yuv420p.
  return field.find("unknown") != std::string::npos &&
         utils::ToLower(PixelFormat).find('p') != std::string::npos;
}

}  // namespace reelcraft
