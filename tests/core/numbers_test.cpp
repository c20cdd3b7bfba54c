/*
 * Pins down the number helpers: strict parsers that return a value or an error message, lenient
 * ratio parsers that answer 0 instead of failing, and integer and label functions. ParseFloat and
 * ParseInt have one table for accepted text and one for rejected text, where the exact message is
 * part of the contract. The ratio parsers have no error channel, so a caller sees the same 0 for
 * bad text and for a true zero. The remaining tests concentrate on zero, negative and extreme
 * arguments, where plain arithmetic would divide by zero or overflow.
 */
#include "core/numbers.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft::utils {
namespace {

// Surrounding whitespace is trimmed, and a leading plus or a missing digit on one side of the
// point is accepted. A value too small for a double is a success with 0, while one too large is an
// error in the next test.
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
    // ASSERT leaves the test on a failed parse, so the dereference below is reached only when
    // there is a value.
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().message;
    EXPECT_DOUBLE_EQ(*got, c.want) << c.text;
  }
}

// Hex, infinity and NaN spellings are refused although strtod would take them, so a caller never
// gets a non-finite result from such words. The message quotes the trimmed text: " 1e400 " is
// reported as "1e400", and blank input as an empty pair of quotes.
TEST(ParseFloat, RejectsEverythingElse) {
  struct Case {
    const char* text;
    const char* error;
  };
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

// Leading zeros do not switch to octal, so "007" is 7. Both ends of the 64-bit range parse,
// including the minimum, whose magnitude does not fit in a positive int64.
TEST(ParseInt, ParsesSignedDecimalIntegers) {
  struct Case {
    const char* text;
    std::int64_t want;
  };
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

// Blank text gives the bare message "empty" here, unlike ParseFloat's syntax error. The last two
// rows lie one past each end of the range and must be refused rather than wrapped or clamped.
TEST(ParseInt, RejectsBlankMalformedAndOutOfRange) {
  struct Case {
    const char* text;
    const char* error;
  };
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

// Shared by the two ratio tables below; a want of 0 also stands for text that cannot be used.
struct RatioCase {
  const char* text;
  double want;
};

// Text without a slash is a plain number, so "25" gives 25. A zero or unreadable denominator gives
// 0, and so does 1e300/1e-300, whose quotient of 1e600 is beyond a double.
TEST(ParseFraction, DividesOrGivesZero) {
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

// Stricter than ParseFraction: exactly two parts are needed, so "16" and "4:3:1" both give 0.
// Whitespace around the whole text is still dropped, which is why " 16:9 " works and "16 : 9" does
// not.
TEST(ParseAspectValue, DividesTwoUntrimmedParts) {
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

// With both sides zero the divisor is 0, so SimplifyRatio must hand the pair back without dividing
// by it. With 720 and 0 the divisor is 720, giving 1:0.
TEST(Ratios, GcdAndSimplify) {
  EXPECT_EQ(GCD(1920, 1080), 120);
  EXPECT_EQ(GCD(7, 0), 7);
  EXPECT_EQ(GCD(0, 0), 0);
  EXPECT_EQ(SimplifyRatio(1920, 1080), std::make_pair(std::int64_t{16}, std::int64_t{9}));
  EXPECT_EQ(SimplifyRatio(1440, 1080), std::make_pair(std::int64_t{4}, std::int64_t{3}));
  EXPECT_EQ(SimplifyRatio(0, 0), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  EXPECT_EQ(SimplifyRatio(720, 0), std::make_pair(std::int64_t{1}, std::int64_t{0}));

  // Extreme values must not trip over signed overflow.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The divisor keeps its negative sign. Taking the minimum modulo -1 is undefined in C++ and can
  // trap, so this pair needs care of its own.
  EXPECT_EQ(GCD(kMin, -1), -1);
  // Dividing the minimum by -1 has no int64 result, so the first side is expected to stay at the
  // minimum, while -1 divided by -1 gives 1.
  EXPECT_EQ(SimplifyRatio(kMin, -1), std::make_pair(kMin, std::int64_t{1}));
  EXPECT_EQ(SimplifyRatio(kMin, kMin), std::make_pair(std::int64_t{1}, std::int64_t{1}));
}

// Only 1, 2, 6 and 8 have names in this table; other positive counts are spelled out, as 3 becomes
// "3 ch". Zero and negative counts give an empty label.
TEST(Labels, ChannelLabelAndMaxInt) {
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

}  // namespace
}  // namespace reelcraft::utils
