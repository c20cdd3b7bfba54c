/*
 * Checks the steps that turn ffmpeg's progress output into something to show. A line reader cuts
 * the incoming chunks into lines, and two other readers interpret such lines: one makes a status
 * text for a direct run, the other a percentage for a queued job. The status text is built from
 * processed, total and elapsed seconds, with the short duration format for its times. Each step is
 * fed by hand with fixed numbers, so no process or real clock is involved.
 */
#include "core/convert/progress_reader.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace reelcraft {
namespace {

// Below a minute the seconds are rounded, and the unit is chosen before that: 59.6 gives "60s",
// not "1m00s". From a minute up the rest is cut off, so 3599.9 stays "59m59s" and 3725 loses its 5
// seconds. The largest text is what a signed 64-bit count of nanoseconds can hold, about
// 9223372036 seconds.
TEST(FormatShortDurationTest, Texts) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {-3, "0s"},
      {0.4, "0s"},
      {0.5, "0s"},
      {1.5, "2s"},
      {2.5, "2s"},  // halves to even
      {59.4, "59s"},
      {59.6, "60s"},
      {60, "1m00s"},
      {61, "1m01s"},
      {3599, "59m59s"},
      {3599.9, "59m59s"},
      {3600, "1h00m"},
      {3725, "1h02m"},
      {90061, "25h01m"},       // 1 day 1 h 1 min 1 s
      {1e300, "2562047h47m"},  // saturates instead of overflowing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatShortDuration(c.seconds), c.text) << c.seconds;
  }
}

// Text made of nothing but white space counts as blank.
TEST(EtaOrDashTest, BlankGivesDash) {
  EXPECT_EQ(etaOrDash(""), "--");
  EXPECT_EQ(etaOrDash(" \t\n"), "--");
  EXPECT_EQ(etaOrDash("30s"), "30s");
  EXPECT_EQ(etaOrDash(" 1m05s "), " 1m05s ");  // kept as it is when not blank
}

// Speed is processed over elapsed, and the ETA is the remainder over that speed: 30 of 120 after
// 10 gives 3.00x and 90 / 3 = 30s. The percentage is rounded, halves to even (12.5 gives 12), and
// held within 0 to 100, while the speed may be negative. The ETA uses the unrounded speed: 7140 /
// (60 / 5400) is 642600 seconds, or 178h30m, where the displayed 0.01 would give 198h20m.
TEST(ProgressStatusLineTest, Lines) {
  const struct {
    double processed, duration, elapsed;
    const char* line;
  } cases[] = {
      {30, 120, 10, "Converting… 25% | elapsed 10s | ETA 30s | 3.00x"},
      {5, 0, 2, "Converting… 0% | elapsed 2s | ETA -- | 2.50x"},          // unknown duration
      {130, 120, 40, "Converting… 100% | elapsed 40s | ETA -- | 3.25x"},  // past the end
      {-1, 120, 4, "Converting… 0% | elapsed 4s | ETA -- | -0.25x"},      // negative time
      {12, 120, 0, "Converting… 10% | elapsed 0s | ETA -- | 0.00x"},      // no wall time yet
      {15, 120, 125, "Converting… 12% | elapsed 2m05s | ETA 14m35s | 0.12x"},
      {60, 7200, 5400, "Converting… 1% | elapsed 1h30m | ETA 178h30m | 0.01x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progressStatusLine(c.processed, c.duration, c.elapsed), c.line)
        << c.processed << " of " << c.duration << " after " << c.elapsed;
  }
}

TEST(DirectProgressReaderTest, OnlyOutTimeLinesReportAndEndStops) {
  // The second argument supplies the elapsed seconds; a constant 10 keeps the expected texts
  // exact.
  directProgressReader reader(120, [] { return 10.0; });
  // Despite its name, out_time_ms counts microseconds, so 30000000 is 30 seconds, a quarter of
  // 120. The same reader handles every row, and the line after "progress=end" does not stop again:
  // the flag belongs to the line, not to the reader.
  const struct {
    const char* line;
    std::optional<std::string> status;
    bool stop;
  } cases[] = {
      {"out_time_ms=30000000", "Converting… 25% | elapsed 10s | ETA 30s | 3.00x", false},
      {"out_time_ms=30000000.0", "Converting… 25% | elapsed 10s | ETA 30s | 3.00x", false},
      {"out_time_ms=N/A", std::nullopt, false},
      {"out_time_ms=", std::nullopt, false},
      {"out_time_ms=nan", std::nullopt, false},
      {"out_time_ms", std::nullopt, false},  // no "=": ignored
      {"out_time_us=30000000", std::nullopt, false},
      {"out_time=00:00:30.000000", std::nullopt, false},
      {"frame=750", std::nullopt, false},
      {"speed=3.00x", std::nullopt, false},
      {"progress=continue", std::nullopt, false},
      {"progress=end", std::nullopt, true},
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const directProgressStep step = reader.Line(c.line);
    EXPECT_EQ(step.status, c.status) << c.line;
    EXPECT_EQ(step.stop, c.stop) << c.line;
  }
}

// Stricter than the direct reader, which accepts a decimal point. A position of zero or less gives
// no percentage, and one past the end is capped: 240 of 120 seconds would be 200 and becomes 100.
TEST(QueuedProgressReaderTest, Percentages) {
  const struct {
    double duration;
    const char* line;
    std::optional<double> percent;
  } cases[] = {
      {120, "out_time_ms=60000000", 50},
      {120, "out_time_ms=+60000000", 50},
      {120, "out_time_ms=1", 1.0 / 1e6 / 120 * 100},
      {120, "out_time_ms=0", std::nullopt},
      {120, "out_time_ms=-5", std::nullopt},
      {120, "out_time_ms=N/A", std::nullopt},
      {120, "out_time_ms=60000000.5", std::nullopt},  // whole numbers only
      {120, "out_time_ms= 60000000", std::nullopt},
      {120, "out_time_ms=99999999999999999999", std::nullopt},  // beyond 64 bits
      {120, "out_time_ms=240000000", 100},                      // past the end: at most 100
      {0, "out_time_ms=60000000", std::nullopt},                // unknown duration
      {-4, "out_time_ms=60000000", std::nullopt},
      {120, "progress=end", std::nullopt},
      {120, "out_time_us=60000000", std::nullopt},
  };
  for (const auto& c : cases) {
    // A new reader for each row, since the duration is part of its state.
    queuedProgressReader reader(c.duration);
    EXPECT_EQ(reader.Line(c.line), c.percent) << c.duration << " " << c.line;
  }
}

// duration_ms is in microseconds too, so 60000000 sets 60 seconds and a position of 30 is then 50
// percent. Zero, negative and unreadable values leave the earlier duration standing, and a
// duration line itself never reports a percentage.
TEST(QueuedProgressReaderTest, DurationLinesSetTheDurationForLaterLines) {
  queuedProgressReader reader(0);
  EXPECT_EQ(reader.Line("out_time_ms=30000000"), std::nullopt);
  EXPECT_EQ(reader.Line("duration_ms=0"), std::nullopt);
  EXPECT_EQ(reader.Line("duration_ms=junk"), std::nullopt);
  EXPECT_EQ(reader.duration(), 0);
  EXPECT_EQ(reader.Line("duration_ms=60000000"), std::nullopt);
  EXPECT_EQ(reader.duration(), 60);
  EXPECT_EQ(reader.Line("out_time_ms=30000000"), 50);
  EXPECT_EQ(reader.Line("duration_ms=-1"), std::nullopt);
  EXPECT_EQ(reader.duration(), 60);
}

// Returns the lines the handler received. The handler refuses to go on once it has stopAfter
// lines; the default of -1 matches no count, so everything is read.
std::vector<std::string> readLines(const std::vector<std::string>& chunks, int stopAfter = -1) {
  std::vector<std::string> lines;
  progressLineReader reader([&](std::string_view line) {
    // Copied, because the view is not relied on after the handler returns.
    lines.emplace_back(line);
    return static_cast<int>(lines.size()) != stopAfter;
  });
  for (const std::string& chunk : chunks) {
    // Feeding goes on even after the reading has ended, which checks that later chunks are
    // ignored.
    reader.Feed(chunk);
  }
  // Hands over a last line that had no line feed, so it has to come after all the chunks.
  reader.Finish();
  EXPECT_TRUE(reader.ended());
  return lines;
}

// A line may be spread over several chunks: "fps=2" and "5" join into "fps=25". The carriage
// return before a line feed is dropped, and an empty line is still delivered.
TEST(ProgressLineReaderTest, SplitsChunksIntoLines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(readLines({"frame=1\nfps=2", "5\r\nprogress=continue\n"}),
            (Lines{"frame=1", "fps=25", "progress=continue"}));
  EXPECT_EQ(readLines({"a\n\nb"}), (Lines{"a", "", "b"}));  // a last line without line feed
  EXPECT_EQ(readLines({"o", "u", "t\n", "x\n"}), (Lines{"out", "x"}));
  EXPECT_EQ(readLines({"a\nb\nc\n"}, 2), (Lines{"a", "b"}));  // the handler ends the reading
}

TEST(ProgressLineReaderTest, AnOverlongLineEndsTheReading) {
  using Lines = std::vector<std::string>;
  // Exactly MaxLine characters are still accepted. One more ends the reading, and neither the long
  // line, nor a shortened form of it, nor the "b" after it is delivered.
  const std::string longest(progressLineReader::MaxLine, 'x');
  EXPECT_EQ(readLines({"a\n", longest + "\n", "b\n"}), (Lines{"a", longest, "b"}));
  EXPECT_EQ(readLines({"a\n", longest + "y\n", "b\n"}), (Lines{"a"}));
  // Arriving in pieces, without a line feed yet, it ends as soon as it is too long.
  EXPECT_EQ(readLines({"a\n", longest, "y", "\nb\n"}), (Lines{"a"}));
}

}  // namespace
}  // namespace reelcraft
