/*
 * Pins the results and the exact error texts of the parsing, ratio, label, pixel and text helpers,
 * largely through tables of input and wanted output. Two styles of failure are covered. The
 * colour, float and integer parsers return an Expected, whose ok() is asserted before the value or
 * the error is read, while ParseFraction and ParseAspectValue answer 0 for input they cannot use.
 * Limits get their own cases: int64 extremes, doubles that overflow or underflow, and buffers that
 * end in the middle of a pixel.
 */
#include "core/utils.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft::utils {
namespace {

TEST(ParseHexColor, AcceptsBothCasesWithOrWithoutHash) {
  const Color want{0x0b, 0x0f, 0x1a, 255};
  for (const char* text : {"#0b0f1a", "0B0F1A", "#0B0f1A"}) {
    const Expected<Color> got = ParseHexColor(text);
    // The assertion ends the test here on failure, so the value below is read only when there is
    // one.
    ASSERT_TRUE(got.ok()) << text << ": " << got.error().message;
    EXPECT_EQ(*got, want) << text;
  }
  EXPECT_EQ(*ParseHexColor("#ffFFff"), (Color{255, 255, 255, 255}));
}

TEST(ParseHexColor, RejectsWrongLengthAndBadDigits) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The length is checked before the digits, and after one "#" is removed: "##0B0F1A" leaves seven
  // characters and is reported as too long, although "#" is no digit either. "0b0f1 " and "+1ffff"
  // do have six characters, so they fail on the digits: neither a space nor a sign is tolerated.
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
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program, and
  // matches the text against the child's stderr. The message names the colour as given, with its
  // "#", followed by the parser's error, which quotes it without.
  EXPECT_EXIT(MustHex("#12345"), ::testing::ExitedWithCode(1),
              R"(invalid color "#12345": want 6 digits, got "12345")");
}

TEST(ParseFloat, AcceptsDecimalNotation) {
  struct Case {
    const char* text;
    double want;
  };
  const std::vector<Case> cases = {
      {"12.5", 12.5}, {"  -3 \t\n", -3},   {"+4.25", 4.25}, {".5", 0.5},   {"5.", 5},
      {"1e3", 1000},  {"-2.5E-2", -0.025}, {"0", 0},        {"1e-400", 0},  // underflow rounds to
                                                                            // zero
  };
  for (const Case& c : cases) {
    const Expected<double> got = ParseFloat(c.text);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().message;
    EXPECT_DOUBLE_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseFloat, RejectsEverythingElse) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The error quotes the trimmed text, so " 1e400 " is reported as "1e400". Hex, infinity and NaN
  // are refused although strtod would take them. A value too large for a double is an error,
  // whereas one too small, such as 1e-400, is accepted as 0.
  const std::vector<Case> cases = {
      {"", R"(parsing "": invalid syntax)"},
      {"  ", R"(parsing "": invalid syntax)"},
      {"x", R"(parsing "x": invalid syntax)"},
      {"1.5s", R"(parsing "1.5s": invalid syntax)"},
      {"1e", R"(parsing "1e": invalid syntax)"},
      {"1 2", R"(parsing "1 2": invalid syntax)"},
      {"+-1", R"(parsing "+-1": invalid syntax)"},
      {"++1", R"(parsing "++1": invalid syntax)"},
      {"+", R"(parsing "+": invalid syntax)"},
      {"0x10", R"(parsing "0x10": invalid syntax)"},
      {"N/A", R"(parsing "N/A": invalid syntax)"},
      {"inf", R"(parsing "inf": invalid syntax)"},
      {"-Infinity", R"(parsing "-Infinity": invalid syntax)"},
      {"nan", R"(parsing "nan": invalid syntax)"},
      {" 1e400 ", R"(parsing "1e400": value out of range)"},
      {"-1e400", R"(parsing "-1e400": value out of range)"},
  };
  for (const Case& c : cases) {
    const Expected<double> got = ParseFloat(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().message, c.error) << c.text;
  }
}

TEST(ParseInt, ParsesSignedDecimalIntegers) {
  struct Case {
    const char* text;
    std::int64_t want;
  };
  // Leading zeros do not switch to octal, and both ends of the int64 range are still accepted.
  const std::vector<Case> cases = {
      {"42", 42},
      {" -7\n", -7},
      {"+13", 13},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) {
    const Expected<std::int64_t> got = ParseInt(c.text);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseInt, RejectsBlankMalformedAndOutOfRange) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Blank text has its own error, "empty", unlike in ParseFloat. The last two cases lie one step
  // beyond the int64 range on either side.
  const std::vector<Case> cases = {
      {"", "empty"},
      {" \t ", "empty"},
      {"1.5", R"(parsing "1.5": invalid syntax)"},
      {"12abc", R"(parsing "12abc": invalid syntax)"},
      {"0x1f", R"(parsing "0x1f": invalid syntax)"},
      {"+-1", R"(parsing "+-1": invalid syntax)"},
      {"-", R"(parsing "-": invalid syntax)"},
      {"N/A", R"(parsing "N/A": invalid syntax)"},
      {"9223372036854775808", R"(parsing "9223372036854775808": value out of range)"},
      {"-9223372036854775809", R"(parsing "-9223372036854775809": value out of range)"},
  };
  for (const Case& c : cases) {
    const Expected<std::int64_t> got = ParseInt(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().message, c.error) << c.text;
  }
}

struct RatioCase {
  const char* text;
  double want;
};

TEST(ParseFraction, DividesOrGivesZero) {
  // Zero stands for every failure, so a caller cannot tell "0" from "N/A". A number without a
  // slash counts as the whole value, and 1e300/1e-300 would be 1e600, which no double can hold.
  const std::vector<RatioCase> cases = {
      {"30000/1001", 30000.0 / 1001.0},
      {"25", 25},
      {"25/1", 25},
      {" 0 ", 0},
      {"", 0},
      {"0/0", 0},
      {"25/0", 0},
      {"x/2", 0},
      {"25/x", 0},
      {"25/", 0},
      {"/2", 0},
      {"1/2/3", 0.5},  // parts after a second "/" are ignored
      {"1/2/x", 0.5},
      {"1e300/1e-300", 0},  // no finite quotient
      {"N/A", 0},
  };
  for (const RatioCase& c : cases) {
    EXPECT_DOUBLE_EQ(ParseFraction(c.text), c.want) << c.text;
  }
}

TEST(ParseAspectValue, DividesTwoUntrimmedParts) {
  // Only the text as a whole is trimmed: " 16:9 " works, but "16 : 9" does not. This is stricter
  // than ParseFraction, since a lone "16" and a third part as in "4:3:1" both give 0.
  const std::vector<RatioCase> cases = {
      {"1:1", 1},
      {"4:3", 4.0 / 3.0},
      {"16:9", 16.0 / 9.0},
      {"32:18", 16.0 / 9.0},
      {" 16:9 ", 16.0 / 9.0},
      {"21:9", 21.0 / 9.0},
      {"9:16", 0.5625},
      {"2.39:1", 2.39},
      {"16 : 9", 0},  // the parts themselves are not trimmed
      {"4:3:1", 0},
      {"16:0", 0},
      {"16", 0},
      {":9", 0},
      {"Source", 0},
      {"", 0},
  };
  for (const RatioCase& c : cases) {
    EXPECT_DOUBLE_EQ(ParseAspectValue(c.text), c.want) << c.text;
  }
}

TEST(Ratios, AspectRatioFloatNeedsPositiveSides) {
  EXPECT_DOUBLE_EQ(AspectRatioFloat(1920, 1080), 16.0 / 9.0);
  EXPECT_EQ(AspectRatioFloat(0, 1080), 0);
  EXPECT_EQ(AspectRatioFloat(1920, 0), 0);
  EXPECT_EQ(AspectRatioFloat(-4, 3), 0);
}

TEST(Ratios, ApproxEqualIsRelativeToTheSecondArgument) {
  struct Case {
    double a;
    double b;
    bool want;
  };
  // The allowed difference is the tolerance times the size of b. For 1.0101 against 1.0 the
  // difference 0.0101 exceeds 0.01; swapped, the limit is 0.010101 and the pair matches. A
  // reference of zero matches nothing, not even zero.
  const std::vector<Case> cases = {
      {1.7778, 1.7777, true},
      {1.78, 1.76, false},
      {1.7778, 0, false},
      {0, 1.7778, false},
      {0, 0, false},
      // The same pair on either side of the tolerance, depending on which one sets the scale.
      {1.0101, 1.0, false},
      {1.0, 1.0101, true},
      // A negative reference must not make every pair equal.
      {5, -1, false},
      {-1.005, -1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RatiosApproxEqual(c.a, c.b, 0.01), c.want) << c.a << " vs " << c.b;
  }
}

TEST(Ratios, GcdAndSimplify) {
  EXPECT_EQ(GCD(1920, 1080), 120);
  EXPECT_EQ(GCD(7, 0), 7);
  EXPECT_EQ(GCD(0, 0), 0);
  EXPECT_EQ(SimplifyRatio(1920, 1080), std::make_pair(std::int64_t{16}, std::int64_t{9}));
  EXPECT_EQ(SimplifyRatio(1440, 1080), std::make_pair(std::int64_t{4}, std::int64_t{3}));
  // The divisor of 0 and 0 is 0, so this pair has to come back without a division by it.
  EXPECT_EQ(SimplifyRatio(0, 0), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  EXPECT_EQ(SimplifyRatio(720, 0), std::make_pair(std::int64_t{1}, std::int64_t{0}));

  // Extreme values must not trip over signed overflow.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // In C++ the remainder of kMin and -1 is undefined, because the matching quotient does not fit,
  // and on some processors it stops the program. The divisor keeps its sign here.
  EXPECT_EQ(GCD(kMin, -1), -1);
  // Dividing both sides by -1 turns -1 into 1, but kMin would become 2^63, one more than int64 can
  // hold; the expected result is kMin again.
  EXPECT_EQ(SimplifyRatio(kMin, -1), std::make_pair(kMin, std::int64_t{1}));
  EXPECT_EQ(SimplifyRatio(kMin, kMin), std::make_pair(std::int64_t{1}, std::int64_t{1}));
}

TEST(Labels, FirstNonEmptyReturnsTheTextUntrimmed) {
  EXPECT_EQ(FirstNonEmpty({"", " \t", "  QuickTime / MOV ", "mov"}), "  QuickTime / MOV ");
  EXPECT_EQ(FirstNonEmpty({"h264"}), "h264");
  EXPECT_EQ(FirstNonEmpty({"", "  "}), "--");
  EXPECT_EQ(FirstNonEmpty({}), "--");
}

TEST(Labels, ChannelLabelAndMaxInt) {
  // Only 1, 2, 6 and 8 channels have names. Other positive counts are spelled out as a number, and
  // zero or less gives an empty label.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {1, "Mono"}, {2, "Stereo"}, {6, "5.1"},  {8, "7.1"},    {0, ""},
      {-2, ""},    {3, "3 ch"},   {7, "7 ch"}, {24, "24 ch"},
  };
  for (const auto& [count, label] : cases) {
    EXPECT_EQ(ChannelLabel(count), label) << count;
  }
  EXPECT_EQ(MaxInt(3, -4), 3);
  EXPECT_EQ(MaxInt(-4, 3), 3);
}

TEST(CopyRGBToRGBA, CopiesWholePixelsAndLeavesTheRest) {
  // The expected count is the smaller of srcBytes / 3 and dstBytes / 4, both rounded down: 12
  // source bytes hold four pixels, but 10 destination bytes have room for two.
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
      // The bytes run upwards from 10 to 21 at most, so they differ from each other, from the 0xAB
      // filler and from the alpha of 255, and a misplaced copy shows up.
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
    // Bytes behind the last whole pixel must keep the filler: with 10 destination bytes and two
    // pixels, those are bytes 8 and 9.
    for (std::size_t i = 4 * c.pixels; i < dst.size(); ++i) {
      EXPECT_EQ(dst[i], 0xAB) << "byte " << i << " of " << c.srcBytes << "->" << c.dstBytes;
    }
  }
}

TEST(Text, QuoteEscapesLikeTheLogForm) {
  struct Case {
    std::string text;
    std::string want;
  };
  // The wanted texts are mostly raw strings, in which a backslash stands for itself, so they read
  // just as Quote prints them. The "café" case is an ordinary literal because its bytes are given
  // as hex escapes, which a raw string would not translate.
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain file.mp4", R"("plain file.mp4")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b[0m\x7f", R"("\x1b[0m\x7f")"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac",
       "\"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac\""},
      {"bad\xff\xfe", R"("bad\xff\xfe")"},
      {"\xc3", R"("\xc3")"},                  // truncated sequence
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong "/"
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // surrogate
      {"\xc2\x85", R"("\u0085")"},            // C1 control
      {"a\xc2\xa0"
       "b",
       R"("a\u00a0b")"},                // no-break space
      {"\xe2\x80\x8b", R"("\u200b")"},  // zero-width space
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},  // private use, outside the basic plane
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quote(c.text), c.want);
  }
}

TEST(Text, ListTrimLower) {
  EXPECT_EQ(ListText({"a", "b"}), "[a b]");
  EXPECT_EQ(ListText({}), "[]");
  // Items are joined by a space without quoting, so the result is for reading: the space inside
  // "in put.mp4" looks like a separator.
  EXPECT_EQ(ListText({"-i", "in put.mp4"}), "[-i in put.mp4]");
  EXPECT_EQ(TrimSpace(" \t\r\n\v\fx y\n "), "x y");
  EXPECT_EQ(TrimSpace("   "), "");
  // ToLower changes ASCII letters only; the two bytes of "É" pass through unchanged.
  EXPECT_EQ(ToLower("MkV.H264-\xc3\x89"), "mkv.h264-\xc3\x89");
}

}  // namespace
}  // namespace reelcraft::utils
