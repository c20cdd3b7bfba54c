#include "core/color.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

namespace {

// The tail of a row and machines without SSSE3: one pixel at a time.
void copyRGBToXRGBPlain(std::uint32_t* out, const std::uint8_t* in, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, in += 3) {
    out[i] = 0xFF000000U | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define REELCRAFT_HAVE_SSSE3_COPY 1
// Four pixels per shuffle: bytes R G B of each become B G R and an opaque alpha. Each load
// reads 16 bytes for 12 used, so the last pixels whose load would pass the end go the plain
// way.
__attribute__((target("ssse3"))) void copyRGBToXRGBShuffled(std::uint32_t* out,
                                                            const std::uint8_t* in,
                                                            std::size_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000U));
  std::size_t i = 0;
  for (; i + 6 <= pixels; i += 4) {
    const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_shuffle_epi8(rgb, order), opaque));
  }
  copyRGBToXRGBPlain(out + i, in + 3 * i, pixels - i);
}
#endif

}  // namespace

void CopyRGBToXRGB(std::span<std::uint32_t> dst, std::span<const std::uint8_t> src) {
  const std::size_t pixels = std::min(src.size() / 3, dst.size());
#if defined(REELCRAFT_HAVE_SSSE3_COPY)
  static const bool shuffles = __builtin_cpu_supports("ssse3") != 0;
  if (shuffles) {
    copyRGBToXRGBShuffled(dst.data(), src.data(), pixels);
    return;
  }
#endif
  copyRGBToXRGBPlain(dst.data(), src.data(), pixels);
}

}  // namespace reelcraft::utils
