#pragma once

// The volume applied to a block of signed 16-bit little-endian samples. Pure.

#include <cstdint>
#include <span>

namespace reelcraft::player {

// Copies `in` to `out` (of at least the same size) with the volume (percent) applied: the gain
// is volume / 100 limited to 0..2; muted or a gain of 0 gives silence; a gain within 0.001 of
// 1 copies the bytes unchanged; any other gain multiplies each sample, truncates toward zero
// and clamps to -32768..32767. A trailing odd byte is copied as it is.
void ApplyGain(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, double volume,
               bool muted);

}  // namespace reelcraft::player
