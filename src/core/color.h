#pragma once

// Colours written as "#RRGGBB" and the pixel copy of decoded frames. Pure functions, safe
// from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/error.h"

namespace reelcraft::utils {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  bool operator==(const Color&) const = default;
};

namespace hex_detail {

constexpr int DigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The text without one leading "#".
constexpr std::string_view Digits(std::string_view text) {
  return text.starts_with('#') ? text.substr(1) : text;
}

// Six hexadecimal digits as an opaque colour; nullopt when one is not a digit.
constexpr std::optional<Color> FromSixDigits(std::string_view digits) {
  std::array<std::uint8_t, 3> channels{};
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const int high = DigitValue(digits[2 * i]);
    const int low = DigitValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Color{channels[0], channels[1], channels[2], 255};
}

}  // namespace hex_detail

// A colour literal of the source code, "#0B0F1A" or "0B0F1A", with alpha 255. Evaluated by
// the compiler: a malformed literal is not a constant expression and fails the build.
consteval Color HexColor(std::string_view text) {
  const std::string_view digits = hex_detail::Digits(text);
  if (digits.size() != 6) {
    throw "colour literal: want 6 hexadecimal digits";
  }
  const std::optional<Color> color = hex_detail::FromSixDigits(digits);
  if (!color) {
    throw "colour literal: invalid hexadecimal digit";
  }
  return *color;
}

// "#0b0f1a" or "0B0F1A" -> colour with alpha 255; "want 6 digits, got %q" for a wrong length.
Expected<Color> ParseHexColor(std::string_view text);
// ParseHexColor, or "invalid color %q: %v" on standard error and exit status 1.
Color MustHex(std::string_view text);

// Packs RGB pixels into RGBA with alpha 255, stopping at the shorter buffer.
void CopyRGBToRGBA(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src);
// Packs RGB pixels into 32-bit words 0xFFRRGGBB (the layout windows paint without converting),
// stopping at the shorter buffer.
void CopyRGBToXRGB(std::span<std::uint32_t> dst, std::span<const std::uint8_t> src);

}  // namespace reelcraft::utils
