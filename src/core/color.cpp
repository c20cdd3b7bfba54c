#include "core/color.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "core/text.h"

namespace reelcraft::utils {

Expected<Color> ParseHexColor(std::string_view text) {
  const std::string_view digits = hex_detail::Digits(text);
  if (digits.size() != 6) {
    return Error{"want 6 digits, got " + Quote(digits)};
  }
  const std::optional<Color> color = hex_detail::FromSixDigits(digits);
  if (!color) {
    return Error{"invalid hex digits in " + Quote(digits)};
  }
  return *color;
}

Color MustHex(std::string_view text) {
  Expected<Color> color = ParseHexColor(text);
  if (!color) {
    const std::string message =
        fmt::format("invalid color {}: {}\n", Quote(text), color.error().message);
    std::fputs(message.c_str(), stderr);
    std::exit(1);
  }
  return *color;
}

void CopyRGBToRGBA(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src) {
  const std::size_t pixels = std::min(src.size() / 3, dst.size() / 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    dst[4 * i] = src[3 * i];
    dst[4 * i + 1] = src[3 * i + 1];
    dst[4 * i + 2] = src[3 * i + 2];
    dst[4 * i + 3] = 255;
  }
}

void CopyRGBToXRGB(std::span<std::uint32_t> dst, std::span<const std::uint8_t> src) {
  const std::size_t pixels = std::min(src.size() / 3, dst.size());
  const std::uint8_t* in = src.data();
  std::uint32_t* out = dst.data();
  for (std::size_t i = 0; i < pixels; ++i, in += 3) {
    out[i] = 0xFF000000U | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
  }
}

}  // namespace reelcraft::utils
