/*
 * Checks the log by reading back what was written: the timestamp formatter alone, then the logger
 * called in this process, then the real executable run as a child. The two fixtures give each test
 * its own temporary file through REELCRAFT_LOG_FILE, which must be set before the log is opened.
 * Calls then go Init, SetDebug or Debug, Close, and the file is split into lines and matched
 * against one shared pattern whose last group is the category and message. Verbose mode adds a
 * copy on standard error, so several tests compare the two outputs.
 */
#include "core/logging.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace reelcraft::logging {
namespace {

namespace fs = std::filesystem;
using reelcraft::testing::ReadFile;
using reelcraft::testing::RunReelcraft;
using reelcraft::testing::RunResult;
using reelcraft::testing::ScopedEnv;
using reelcraft::testing::SplitLines;
using reelcraft::testing::TempDir;
using reelcraft::testing::WriteFile;

// A file line: timestamp with an optional fraction that never ends in 0, zone, body.
const std::regex kFileLine(
    R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{0,8}[1-9]))?(Z|[+-]\d\d:\d\d) (.*))");

// The fraction loses its trailing zeros, so 589793200 ns gives .5897932, and it disappears at 0.
// Leading zeros stay: 1 ns needs all nine digits. The offset shifts the date too: 23:59:59Z on 29
// February 2000 at +05:45 is 05:44:59 on 1 March, while at -03:30 it is still the 29th.
TEST(FormatTimestamp, RendersFractionAndZoneLikeTheFileLines) {
  struct Case {
    std::int64_t seconds;
    std::int64_t nanos;
    int offset;
    const char* want;
  };
  constexpr std::int64_t k2025 = 1741940813;    // 2025-03-14T08:26:53Z
  constexpr std::int64_t kLeapDay = 951868799;  // 2000-02-29T23:59:59Z
  const std::vector<Case> cases = {
      {k2025, 589793200, 3600, "2025-03-14T09:26:53.5897932+01:00"},
      {k2025, 0, 3600, "2025-03-14T09:26:53+01:00"},
      {k2025, 0, 0, "2025-03-14T08:26:53Z"},
      {k2025, 500000000, 0, "2025-03-14T08:26:53.5Z"},
      {k2025, 1, 0, "2025-03-14T08:26:53.000000001Z"},
      {k2025, 999999999, 0, "2025-03-14T08:26:53.999999999Z"},
      {k2025, 120000000, -5 * 3600, "2025-03-14T03:26:53.12-05:00"},
      {kLeapDay, 0, -(3 * 3600 + 30 * 60), "2000-02-29T20:29:59-03:30"},
      {kLeapDay, 10, 5 * 3600 + 45 * 60, "2000-03-01T05:44:59.00000001+05:45"},
      {0, 0, -3600, "1969-12-31T23:00:00-01:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTimestamp(c.seconds, c.nanos, c.offset), c.want);
  }
}

// Points the log at a file of a temporary directory for one test, in this process.
class LogFileTest : public ::testing::Test {
 protected:
  // The logger's state outlives a test, so verbose mode is switched off and the log closed here,
  // even when an assertion ended the test early.
  void TearDown() override {
    SetDebug(false);
    Close();
  }

  // The order of these three matters: members are built from top to bottom, path needs dir, and
  // logEnv needs path. The variable is therefore set before any test body calls Init.
  TempDir dir;
  fs::path path = dir / "in-process.log";
  ScopedEnv logEnv{"REELCRAFT_LOG_FILE", path.string()};
};

TEST_F(LogFileTest, LinesAreTimestampCategoryAndTheMessageUnchanged) {
  // The mask is pinned around Init so that the 0644 expected at the end does not depend on the
  // umask the tests were started with.
  const mode_t oldMask = ::umask(022);
  Init();
  ::umask(oldMask);
  Debug(SYS, "hello %d %s %.3f", 5, "world", 0.5);
  // With a format parser, "% li" in this text would count as a conversion. A call without
  // arguments must leave it alone.
  Debug(UI, "100% literal without arguments");
  Debug(FFMPEG, "%s", std::string("first\nsecond"));
  // An argument that does not fit its conversion must neither throw nor lose the entry. Its text
  // is not pinned down: below, only the count of four lines and the category are checked.
  EXPECT_NO_THROW(Debug(CLI, "%d", "not a number"));
  Close();

  const std::vector<std::string> lines = SplitLines(ReadFile(path));
  ASSERT_EQ(lines.size(), 4U);
  // An embedded line feed is written as its escape: one entry is one line of the file.
  const std::vector<std::string> bodies = {"[SYS] hello 5 world 0.500",
                                           "[UI] 100% literal without arguments",
                                           "[FFMPEG] first\\nsecond"};
  for (size_t i = 0; i < bodies.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kFileLine)) << lines[i];
    // Groups 1 to 6 are date and time, 7 the fraction, 8 the zone and 9 the rest of the line.
    EXPECT_EQ(m[9].str(), bodies[i]);
  }
  EXPECT_TRUE(std::regex_search(lines[3], std::regex(R"( \[CLI\] )"))) << lines[3];

  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0644));
}

// Names, paths and what tools write reach the log as they are given: a control character in
// one must not start a line of its own (which could pass for an entry of the application's)
// or move the cursor of a terminal showing the log. They are written as escapes, as "%q" writes
// them; everything printable, other scripts and emoji included, stays as it is.
TEST_F(LogFileTest, ControlCharactersAreWrittenAsEscapes) {
  struct Case {
    std::string message;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"folder /v/nl\nname", R"(folder /v/nl\nname)"},
      {"x\n2025-03-14T09:26:53Z [SYS] forged", R"(x\n2025-03-14T09:26:53Z [SYS] forged)"},
      {"cr\rtab\tbell\a esc\x1b[31m del\x7f", R"(cr\rtab\tbell\a esc\x1b[31m del\x7f)"},
      {std::string("nul\0end", 7), R"(nul\x00end)"},
      {"next line \xc2\x85 separator \xe2\x80\xa8 bidi \xe2\x80\xae",
       R"(next line \u0085 separator \u2028 bidi \u202e)"},
      {"bad \xff\xfe bytes", R"(bad \xff\xfe bytes)"},
      // A backslash of the text itself is doubled, so that no name reads as an escape.
      {R"(C:\new\x41)", R"(C:\\new\\x41)"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac \"quoted\" 100%",
       "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac \"quoted\" 100%"},
  };
  Init();
  for (const Case& c : cases) {
    // The message goes in as an argument, so the % in the last case is not read as part of a
    // format.
    Debug(UI, "%s", c.message);
  }
  Close();
  const std::vector<std::string> lines = SplitLines(ReadFile(path));
  // Equal counts show that no message was split: the second case would otherwise add a line that
  // matches the pattern by itself.
  ASSERT_EQ(lines.size(), cases.size()) << ReadFile(path);
  for (size_t i = 0; i < cases.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kFileLine)) << lines[i];
    EXPECT_EQ(m[9].str(), "[UI] " + cases[i].body);
  }
}

TEST_F(LogFileTest, SetDebugLogsTheSwitchAndCopiesToStandardErrorOnlyWhenOn) {
  // In this process the argument of SetDebug decides. The variable is only quoted in the switch
  // line, and its non-empty value does not keep verbose mode on after SetDebug(false).
  ScopedEnv debugEnv("REELCRAFT_DEBUG", "on-by-env");
  Init();
  ::testing::internal::CaptureStderr();
  SetDebug(true);
  Debug(MODULE, "while on");
  SetDebug(false);
  Debug(MODULE, "while off");
  const std::string err = ::testing::internal::GetCapturedStderr();
  Close();

  std::vector<std::string> bodies;
  for (const std::string& line : SplitLines(ReadFile(path))) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kFileLine)) << line;
    bodies.push_back(m[9].str());
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{
                        "[SYS] debug logging toggled -> true (REELCRAFT_DEBUG=on-by-env)",
                        "[MODULE] while on",
                        "[SYS] debug logging toggled -> false (REELCRAFT_DEBUG=on-by-env)",
                        "[MODULE] while off",
                    }));
  const std::vector<std::string> errLines = SplitLines(err);
  // The file gets four lines but standard error two: the line announcing the switch to off is
  // itself no longer copied.
  ASSERT_EQ(errLines.size(), 2U) << err;
  EXPECT_TRUE(
      errLines[0].ends_with(" [SYS] debug logging toggled -> true (REELCRAFT_DEBUG=on-by-env)"));
  EXPECT_TRUE(errLines[1].ends_with(" [MODULE] while on"));
}

TEST_F(LogFileTest, LinesAfterCloseAreLostAndThePathStays) {
  Init();
  Debug(SYS, "kept");
  Close();
  Debug(SYS, "lost");
  Close();  // a second Close is harmless
  EXPECT_EQ(FilePath(), path.string());
  const std::vector<std::string> lines = SplitLines(ReadFile(path));
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(lines[0].ends_with(" [SYS] kept"));
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedIsReportedAndItsPathKept) {
  const fs::path missing = dir / "missing" / "x.log";
  // Overrides the fixture's variable until the end of this test, and must come before Init.
  ScopedEnv env("REELCRAFT_LOG_FILE", missing.string());
  ::testing::internal::CaptureStderr();
  Init();
  Debug(SYS, "goes nowhere");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Comparing the whole text also shows that the later Debug call adds no second complaint.
  EXPECT_EQ(
      err, "reelcraft: cannot open log file " + missing.string() + ": No such file or directory\n");
  EXPECT_EQ(FilePath(), missing.string());
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

// The same checks through the executable, whose start-up is the real one.
class LogRunTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) const {
    // REELCRAFT_DEBUG is emptied by default so that a value in the developer's own environment
    // cannot turn verbose mode on. Entries given by the caller replace these defaults.
    std::map<std::string, std::string> merged{{"REELCRAFT_LOG_FILE", path.string()},
                                              {"REELCRAFT_DEBUG", ""}};
    for (const auto& [key, value] : env) {
      merged[key] = value;
    }
    return RunReelcraft(args, merged, dir.path());
  }

  TempDir dir;
  fs::path path = dir / "run.log";
};

TEST_F(LogRunTest, RunsAppendAndEarlierLinesStay) {
  WriteFile(path, "from an earlier day\n");
  ASSERT_EQ(run({"trim", "first"}).exitCode, 0);
  ASSERT_EQ(run({"trim", "second"}).exitCode, 0);
  const std::vector<std::string> lines = SplitLines(ReadFile(path));
  // One line was there before and each run adds four, 1 + 4 + 4 = 9. The handler's line is the
  // last of its run, hence indexes 4 and 8.
  ASSERT_EQ(lines.size(), 9U);
  EXPECT_EQ(lines[0], "from an earlier day");
  EXPECT_TRUE(lines[4].ends_with(" [MODULE] trim handler invoked with [first]")) << lines[4];
  EXPECT_TRUE(lines[8].ends_with(" [MODULE] trim handler invoked with [second]")) << lines[8];
}

TEST_F(LogRunTest, VerboseModeCopiesEveryLineWithASecondMatchingStamp) {
  // Groups 1 to 6 line up with those of the file pattern, which lets the loop below compare them
  // by number. Group 7 is the microseconds and 8 the copied file line.
  const std::regex errLine(
      R"(\[reelcraft\] (\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{6}) (.*))");
  struct Case {
    const char* tz;
    const char* zone;
  };
  // POSIX TZ values count hours west of Greenwich as positive, so EST5 is -05:00 and IST-5:30 is
  // +05:30.
  for (const Case c : {Case{"UTC0", "Z"}, Case{"EST5", "-05:00"}, Case{"IST-5:30", "+05:30"}}) {
    SCOPED_TRACE(c.tz);
    // Runs append, so without this the second zone would find ten lines instead of five.
    fs::remove(path);
    const RunResult r = run({"-debug", "convert", "in", "out"}, {{"TZ", c.tz}});
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<std::string> fileLines = SplitLines(ReadFile(path));
    const std::vector<std::string> errLines = SplitLines(r.err);
    ASSERT_EQ(fileLines.size(), 5U);
    ASSERT_EQ(errLines.size(), fileLines.size()) << r.err;
    for (size_t i = 0; i < fileLines.size(); ++i) {
      std::smatch e;
      std::smatch f;
      ASSERT_TRUE(std::regex_match(errLines[i], e, errLine)) << errLines[i];
      const std::string copied = e[8].str();
      EXPECT_EQ(copied, fileLines[i]);
      ASSERT_TRUE(std::regex_match(copied, f, kFileLine)) << copied;
      for (int part = 1; part <= 6; ++part) {
        EXPECT_EQ(e[part].str(), f[part].str()) << errLines[i];
      }
      // Padding restores the trimmed zeros before the cut to microseconds: 5897932 becomes 589793,
      // and a missing fraction 000000. The digits are cut, not rounded, and their equality
      // requires both stamps to show the same instant.
      const std::string fraction = (f[7].str() + "000000000").substr(0, 6);
      EXPECT_EQ(e[7].str(), fraction) << errLines[i];
      EXPECT_EQ(f[8].str(), c.zone);
    }
    EXPECT_TRUE(fileLines[1].ends_with(c.zone)) << fileLines[1];  // the start line's own stamp
  }
}

TEST_F(LogRunTest, TheSwitchLineNamesTheStateAndTheVariable) {
  struct Case {
    std::vector<std::string> args;
    std::string env;
    std::string line;
    bool onStderr;
  };
  // A non-empty variable turns verbose mode on whatever its text: "no" does so even against
  // -debug=false. With the variable empty, the flag decides.
  const std::vector<Case> cases = {
      {{"trim"}, "", "[SYS] debug logging toggled -> false (REELCRAFT_DEBUG=)", false},
      {{"-debug", "trim"}, "", "[SYS] debug logging toggled -> true (REELCRAFT_DEBUG=)", true},
      {{"trim"}, "1", "[SYS] debug logging toggled -> true (REELCRAFT_DEBUG=1)", true},
      {{"-debug=false", "trim"},
       "no",
       "[SYS] debug logging toggled -> true (REELCRAFT_DEBUG=no)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(path);
    const RunResult r = run(c.args, {{"REELCRAFT_DEBUG", c.env}});
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<std::string> lines = SplitLines(ReadFile(path));
    ASSERT_FALSE(lines.empty());
    // The switch line has to be the first of the run, ahead of anything else the start-up logs.
    EXPECT_TRUE(lines[0].ends_with(" " + c.line)) << lines[0];
    if (c.onStderr) {
      EXPECT_NE(r.err.find(" " + c.line + "\n"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");  // nothing at all reaches standard error with verbose mode off
    }
  }
}

// A user's folder name that holds a line feed followed by what looks like a log entry stays in
// the one entry of the real executable that names it, in the file and on standard error.
TEST_F(LogRunTest, AFileNameCannotForgeALogLine) {
  const fs::path folder = dir / "nl\n2025-03-14T09:26:53Z [SYS] forged";
  fs::create_directory(folder);
  // The input is never created. The run still has to exit with 0, and only the names in the log
  // matter here.
  const std::string input = (folder / "in.mp4").string();
  const RunResult r = run({"-debug", "convert", input, (dir / "out\r.mp4").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(ReadFile(path));
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> bodies;
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kFileLine)) << line;
    bodies.push_back(m[9].str());
    // A forged line would pass the pattern above, since it carries a proper stamp, so its body has
    // to be ruled out separately.
    EXPECT_FALSE(bodies.back().starts_with("[SYS] forged")) << line;
  }
  const std::string escaped =
      dir.path().string() + R"(/nl\n2025-03-14T09:26:53Z [SYS] forged/in.mp4)";
  EXPECT_NE(std::find(bodies.begin(), bodies.end(),
                      "[FFMPEG] convert input=" + escaped + " output=" + dir.path().string() +
                          R"(/out\r.mp4)"),
            bodies.end())
      << ReadFile(path);
  // A name broken up on standard error alone would make this count larger than the file's.
  EXPECT_EQ(SplitLines(r.err).size(), lines.size()) << r.err;
}

}  // namespace
}  // namespace reelcraft::logging
