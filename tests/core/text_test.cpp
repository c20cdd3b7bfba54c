/*
 * Pins the exact bytes that the text helpers return, from fallback labels and quoting to a command
 * line that a real shell must take apart again. The table tests compare an input with the wanted
 * text, and some also pass the input through Quote in the failure message, so control characters
 * and broken UTF-8 stay readable there. The shell test checks the quoting by its effect: it runs
 * sh and compares the arguments that printf received.
 */
#include "core/text.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace reelcraft::utils {
namespace {

TEST(Labels, FirstNonEmptyReturnsTheTextUntrimmed) {
  EXPECT_EQ(FirstNonEmpty({"", " \t", "  QuickTime / MOV ", "mov"}), "  QuickTime / MOV ");
  EXPECT_EQ(FirstNonEmpty({"h264"}), "h264");
  EXPECT_EQ(FirstNonEmpty({"", "  "}), "--");
  EXPECT_EQ(FirstNonEmpty({}), "--");
}

TEST(Text, QuoteEscapesLikeTheLogForm) {
  struct Case {
    std::string text;
    std::string want;
  };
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
  EXPECT_EQ(ListText({"-i", "in put.mp4"}), "[-i in put.mp4]");
  EXPECT_EQ(TrimSpace(" \t\r\n\v\fx y\n "), "x y");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(ToLower("MkV.H264-\xc3\x89"), "mkv.h264-\xc3\x89");
}

TEST(Text, ToLowerUnicodeMapsEveryCodePointAndKeepsInvalidBytes) {
  // The titlecase letter ǅ has a lower form too, and 𐐀 takes four bytes in UTF-8. The stray 0xff
  // and the cut-off 0xc3 are copied while the letters beside them still change.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ÜBER", "über"},
      {"ÉCOLE Ⅻ ǅ", "école ⅻ ǆ"},
      {"ΑΒΓ ЖУК 𐐀", "αβγ жук 𐐨"},
      {"ßüx-42", "ßüx-42"},
      {"A\xff"
       "B\xc3",
       "a\xff"
       "b\xc3"},
      {"", ""},
  };
  for (const auto& [text, lower] : cases) {
    EXPECT_EQ(ToLowerUnicode(text), lower) << Quote(text);
  }
}

TEST(Text, JoinTextsPutsTheSeparatorBetweenNeighbours) {
  const std::vector<std::string> names = {"a.mp4", "b c.mkv", ""};
  EXPECT_EQ(JoinTexts(names, ", "), "a.mp4, b c.mkv, ");
  EXPECT_EQ(JoinTexts(std::vector<std::string>{"one"}, ", "), "one");
  EXPECT_EQ(JoinTexts({}, ", "), "");
}

TEST(Text, LastNonEmptyLineSkipsBlankEndings) {
  const struct {
    std::string_view text;
    std::string_view want;
  } cases[] = {
      {"", ""},
      {"only", "only"},
      {"first\nout.mp4: No space left on device\n", "out.mp4: No space left on device"},
      {"first\n  last  \n \t\n\n", "last"},
      {"windows\r\nline\r\n", "line"},
      {"frame=1\rframe=2\rout.mp4: Invalid argument\r", "out.mp4: Invalid argument"},
      {"\n\n", ""},
  };
  // A carriage return ends a line just as a newline does, so of progress output that rewrites its
  // line only the last text counts.
  for (const auto& c : cases) {
    EXPECT_EQ(LastNonEmptyLine(c.text), c.want) << Quote(c.text);
  }
}

// The shell gives back every argument exactly, whatever it holds.
TEST(Text, ShellCommandLineRoundTripsThroughSh) {
  EXPECT_EQ(ShellQuote("-c:v"), "-c:v");
  EXPECT_EQ(ShellQuote("scale=-2:720,fps=30"), "scale=-2:720,fps=30");
  EXPECT_EQ(ShellQuote(""), "''");
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  // printf repeats its format for each remaining argument and so ends each with a NUL, the one
  // byte an argument cannot hold.
  const std::vector<std::string> args = {
      "printf", "%s\\0", "plain",    "two words",    "it's",
      "$HOME",  "`id`",  "a\"b",     "back\\slash",  "new\nline",
      "*.mp4",  "",      "-leading", "ünïcødé 動画", "semi;colon&amp|pipe",
      "~tilde"};
  const testing::RunResult run = testing::RunProgram({"sh", "-c", ShellCommandLine(args)});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> back;
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = run.out.find('\0', start)) != std::string::npos;
       start = end + 1) {
    back.push_back(run.out.substr(start, end - start));
  }
  // The first two entries are the command and its format, which printf does not print.
  EXPECT_EQ(back, std::vector<std::string>(args.begin() + 2, args.end()));
}

}  // namespace
}  // namespace reelcraft::utils
