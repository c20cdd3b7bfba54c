/*
 * Checks how hex text becomes a colour and how packed RGB rows are copied into four-byte pixels.
 * Text is tried in three ways: at compile time, with an error handed back, and with an error that
 * ends the process. The copy tests fill the destination with a marker first, so they see both
 * which pixels were written and whether anything behind them was touched.
 */
#include "core/color.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft::utils {
namespace {

// Colour literals are parsed by the compiler; a malformed one fails the build (see the
// color_literal_rejected test).
static_assert(HexColor("#0B0F1A") == Color{0x0B, 0x0F, 0x1A, 255});
static_assert(HexColor("e1eeff") == Color{0xE1, 0xEE, 0xFF, 255});

TEST(ParseHexColor, AcceptsBothCasesWithOrWithoutHash) {
  const Color want{0x0b, 0x0f, 0x1a, 255};
  for (const char* text : {"#0b0f1a", "0B0F1A", "#0B0f1A"}) {
    const Expected<Color> got = ParseHexColor(text);
    ASSERT_TRUE(got.ok()) << text << ": " << got.error().message;
    EXPECT_EQ(*got, want) << text;
  }
  EXPECT_EQ(*ParseHexColor("#ffFFff"), (Color{255, 255, 255, 255}));
}

// One "#" is removed first, then the length is checked before the digits: "##0B0F1A" is reported
// for its seven remaining characters, not for the second "#". A sign is no digit, so "+1ffff"
// fails although it has six characters.
TEST(ParseHexColor, RejectsWrongLengthAndBadDigits) {
  struct Case {
    const char* text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"#0B0F1", R"(want 6 digits, got "0B0F1")"},
      {"##0B0F1A", R"(want 6 digits, got "#0B0F1A")"},  // only one "#" is removed
      {"", R"(want 6 digits, got "")"},
      {"#", R"(want 6 digits, got "")"},
      {"0B0F1A0", R"(want 6 digits, got "0B0F1A0")"},
      {"#0g0f1a", R"(invalid hex digits in "0g0f1a")"},
      {"0b0f1 ", R"(invalid hex digits in "0b0f1 ")"},
      {"+1ffff", R"(invalid hex digits in "+1ffff")"},
  };
  for (const Case& c : cases) {
    const Expected<Color> got = ParseHexColor(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().message, c.error) << c.text;
  }
}

TEST(MustHexDeathTest, ExitsWithStatusOneAndTheMessage) {
  EXPECT_EQ(MustHex("#102030"), (Color{0x10, 0x20, 0x30, 255}));
  // The statement runs in a child process, so its exit does not end the test program; the pattern
  // is looked for in the child's standard error.
  EXPECT_EXIT(MustHex("#12345"), ::testing::ExitedWithCode(1),
              R"(invalid color "#12345": want 6 digits, got "12345")");
}

TEST(CopyRGBToRGBA, CopiesWholePixelsAndLeavesTheRest) {
  struct Case {
    std::size_t srcBytes;
    std::size_t dstBytes;
    std::size_t pixels;
  };
  // 7 source bytes hold two whole pixels; 10 destination bytes hold two; empty holds none.
  const std::vector<Case> cases = {{7, 16, 2}, {12, 10, 2}, {9, 12, 3}, {2, 8, 0}, {6, 0, 0}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> src(c.srcBytes);
    for (std::size_t i = 0; i < src.size(); ++i) {
      // Values from 10 to at most 21: all different, and none equal to the marker 0xAB or the
      // alpha 255.
      src[i] = static_cast<std::uint8_t>(10 + i);
    }
    std::vector<std::uint8_t> dst(c.dstBytes, 0xAB);
    CopyRGBToRGBA(dst, src);
    for (std::size_t p = 0; p < c.pixels; ++p) {
      EXPECT_EQ(dst[4 * p], src[3 * p]) << c.srcBytes << "->" << c.dstBytes;
      EXPECT_EQ(dst[4 * p + 1], src[3 * p + 1]);
      EXPECT_EQ(dst[4 * p + 2], src[3 * p + 2]);
      EXPECT_EQ(dst[4 * p + 3], 255);
    }
    // A partial pixel at the end counts as untouched: of 10 bytes, the last two must keep the
    // marker.
    for (std::size_t i = 4 * c.pixels; i < dst.size(); ++i) {
      EXPECT_EQ(dst[i], 0xAB) << "byte " << i << " of " << c.srcBytes << "->" << c.dstBytes;
    }
  }
}

TEST(CopyRGBToXRGB, PacksWholePixelsAsOpaqueWordsAndLeavesTheRest) {
  struct Case {
    std::size_t srcBytes;
    std::size_t dstPixels;
    std::size_t pixels;
  };
  // Rows long enough to go four pixels at a time, ending exactly at the source's end (the
  // sanitizer builds catch a read past it) or with pixels to spare on either side.
  const std::vector<Case> cases = {
      {7, 4, 2},           {12, 2, 2},           {9, 3, 3},        {2, 2, 0},    {6, 0, 0},
      {3 * 432, 432, 432}, {3 * 37 + 2, 40, 37}, {3 * 16, 15, 15}, {3 * 6, 6, 6}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> src(c.srcBytes);
    for (std::size_t i = 0; i < src.size(); ++i) {
      // Steps of 3 wrap past 255 but repeat only after 256 bytes, so a copy shifted by a few bytes
      // shows.
      src[i] = static_cast<std::uint8_t>(0x80 + 3 * i);
    }
    std::vector<std::uint32_t> dst(c.dstPixels, 0xABABABABU);
    CopyRGBToXRGB(dst, src);
    for (std::size_t p = 0; p < c.pixels; ++p) {
      // The first pixel, 0x80 0x83 0x86, becomes 0xFF808386: alpha on top, then red, green and
      // blue.
      const std::uint32_t want = 0xFF000000U | std::uint32_t{src[3 * p]} << 16 |
                                 std::uint32_t{src[3 * p + 1]} << 8 | src[3 * p + 2];
      EXPECT_EQ(dst[p], want) << c.srcBytes << "->" << c.dstPixels << " pixel " << p;
    }
    for (std::size_t p = c.pixels; p < dst.size(); ++p) {
      EXPECT_EQ(dst[p], 0xABABABABU) << "pixel " << p << " of " << c.srcBytes;
    }
  }
}

}  // namespace
}  // namespace reelcraft::utils
