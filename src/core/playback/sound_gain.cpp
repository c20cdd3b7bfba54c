/*
 * Scales 16-bit samples by a percentage, settling silence and near-unity gain before the
 * per-sample loop.
 */
#include "core/playback/sound_gain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace reelcraft::player {

void ApplyGain(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, double volume,
               bool muted) {
  const std::size_t n = std::min(in.size(), out.size());
  const double gain = std::clamp(volume / 100.0, 0.0, 2.0);
  // The negated comparison also sends a NaN volume to silence.
  if (muted || !(gain > 0)) {
    std::memset(out.data(), 0, n);
    return;
  }
  std::memcpy(out.data(), in.data(), n);
  if (std::abs(gain - 1.0) <= 0.001) {
    return;
  }
  // A trailing odd byte keeps the value memcpy gave it.
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    const auto sample = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(in[i] | static_cast<unsigned>(in[i + 1]) << 8));
    const double scaled = std::trunc(static_cast<double>(sample) * gain);
    // Clamping must precede the narrowing: 30000 at volume 150 gives 45000, stored as 32767.
    const auto value = static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    const auto bits = static_cast<std::uint16_t>(value);
    out[i] = static_cast<std::uint8_t>(bits & 0xFF);
    out[i + 1] = static_cast<std::uint8_t>(bits >> 8);
  }
}

}  // namespace reelcraft::player
