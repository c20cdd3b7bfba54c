// The command line, checked through the real executable: texts on both streams, exit statuses
// and what reaches the log file.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/process.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using reelcraft::testing::ReadFile;
using reelcraft::testing::ReelcraftBinary;
using reelcraft::testing::RunResult;
using reelcraft::testing::SplitLines;
using reelcraft::testing::TempDir;
using reelcraft::testing::WriteFile;

// The whole usage text, with `logPath` set into its last line. Tests compare it byte for byte with
// standard output, so a change to the program's usage, even in spacing, has to be repeated here.
// The path is shown as it was configured: absolute for the temporary log, the bare "reelcraft.log"
// when the variable is unset or empty.
std::string usageText(const std::string& logPath) {
  return "Usage:\n"
         "  reelcraft convert <input> <output>\n"
         "  reelcraft combine <in1> <in2> ... / <output>\n"
         "  reelcraft trim <args>\n"
         "  reelcraft filters <args>\n"
         "  reelcraft upscale <args>\n"
         "  reelcraft audio <args>\n"
         "  reelcraft thumb <args>\n"
         "  reelcraft inspect <args>\n"
         "  reelcraft logs                 # tail recent log lines\n"
         "  reelcraft            # launch GUI\n"
         "\n"
         "Set REELCRAFT_DEBUG=1 or pass -debug for verbose logs.\n"
         "Logs are written to " +
         logPath + " or set REELCRAFT_LOG_FILE to override.\n";
}

// The summary printed with flag errors and the help flags. It names the program by the path it was
// started with, so it is built from ReelcraftBinary() and not from a fixed name.
std::string flagSummary() {
  return "Usage of " + ReelcraftBinary().string() +
         ":\n"
         "  -debug\n"
         "    \tenable verbose logging (env: REELCRAFT_DEBUG=1)\n";
}

// The arguments as one text, for failure messages.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    text += (text.empty() ? "" : " ") + arg;
  }
  return "reelcraft " + text;
}

// The body of a file line, after its timestamp.
std::string lineBody(const std::string& line) {
  const size_t space = line.find(' ');
  return space == std::string::npos ? line : line.substr(space + 1);
}

// Gives each test its own temporary directory with the log in it, and three ways to start the
// program that share environment(). Runs within one test append to the same log, so a test that
// reads fixed line positions after several runs has to remove or rewrite the file in between.
class CliTest : public ::testing::Test {
 protected:
  // Runs in the temporary directory with the log there and every variable the entry point
  // reads cleared, unless `env` says otherwise (an empty value unsets).
  RunResult run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) const {
    return testing::RunReelcraft(args, environment(env), dir.path());
  }

  // As run(), but killed at a deadline, for starts that might block; the working directory
  // is inherited. An empty value sets the variable to the empty text, which the entry point
  // reads as unset.
  process::Result runBounded(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) const {
    process::Command command{.argv = {ReelcraftBinary().string()},
                             .output = process::Output::Capture,
                             .errorOutput = process::ErrorOutput::Capture};
    // The binary's path stays first in argv, and the arguments follow it.
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    for (const auto& [key, value] : environment(env)) {
      command.extraEnv.emplace_back(key, value);
    }
    // A run that misses the deadline is reported through `timedOut`, so a blocked start becomes a
    // failed expectation instead of a hanging test.
    return process::Run(command, {}, process::DeadlineIn(kBoundedRunDeadline));
  }

  // An upper bound only; a run that does not block returns as soon as the program exits.
  static constexpr std::chrono::seconds kBoundedRunDeadline{20};

  // The log in the temporary directory and every variable the entry point reads cleared,
  // changed by `env`.
  std::map<std::string, std::string> environment(
      const std::map<std::string, std::string>& env) const {
    // Clearing these keeps the machine's own settings out of the results. An inherited
    // REELCRAFT_DEBUG, for one, would turn verbose mode on and fill the standard error that many
    // tests expect to be empty.
    std::map<std::string, std::string> merged{{"REELCRAFT_LOG_FILE", logPath.string()},
                                              {"REELCRAFT_DEBUG", ""},
                                              {"DISPLAY", ""},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"XDG_SESSION_TYPE", ""}};
    for (const auto& [key, value] : env) {
      // Plain assignment, because insert() would keep the default and drop the caller's value.
      merged[key] = value;
    }
    return merged;
  }

  // Starts the GUI on the offscreen platform with run()'s environment, waits until the log
  // shows the main menu, then asks it to end with SIGTERM and collects the run.
  RunResult runGuiUntilMenuThenTerminate(const std::map<std::string, std::string>& env) const {
    std::map<std::string, std::string> merged =
        environment({{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_DATA_HOME", (dir / "data").string()}});
    // The caller's values go in last, over the defaults and the two GUI settings alike, so
    // {"DISPLAY", ":7"} replaces the cleared DISPLAY while the offscreen platform stays in force.
    for (const auto& [key, value] : env) {
      merged[key] = value;
    }
    process::Command command{.argv = {ReelcraftBinary().string()},
                             .output = process::Output::Capture,
                             .errorOutput = process::ErrorOutput::Capture};
    for (const auto& [key, value] : merged) {
      command.extraEnv.emplace_back(key, value);
    }
    process::Process gui = process::Process::Start(command);
    if (!gui.started()) {
      // ADD_FAILURE records the failure and goes on; the ASSERT macros return without a value and
      // do not compile in a function that returns a RunResult.
      ADD_FAILURE() << "reelcraft did not start";
      return {};
    }
    // Drains the pipes while the test waits for the log line.
    std::optional<process::Result> result;
    // From here until join() `result` belongs to the pump thread, and this thread must not read
    // it.
    std::thread pump([&] { result = gui.Pump({}, {}, process::DeadlineIn(kGuiDeadline)); });
    // The wait ends even if the menu never appears. SIGTERM is then sent all the same, and the
    // caller's check of the log reports the missing line.
    const auto giveUp = process::Clock::now() + kGuiDeadline;
    // The menu line shows that the GUI is up. A SIGTERM that arrives before the program is ready
    // to handle it would kill it by the default action, and the exit status would not be 0.
    while (ReadFile(logPath).find("main menu rendered with 8 modules") == std::string::npos &&
           process::Clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(gui.pid(), SIGTERM);
    // Only after this is `result` filled and free to read. A std::thread destroyed without a join
    // would also end the whole test program.
    pump.join();
    RunResult run;
    // The shell's convention: death by a signal becomes 128 plus its number, so an unhandled
    // SIGTERM (15) gives 143 and cannot be taken for a clean exit.
    run.exitCode = result->signal != 0 ? 128 + result->signal : result->exitCode;
    run.out = result->out;
    run.err = result->err;
    return run;
  }

  // Bounds both the wait for the menu line and the pumping of the pipes, each counted from its own
  // start.
  static constexpr std::chrono::seconds kGuiDeadline{60};

  // The log's lines in file order without their timestamps, which differ from run to run. For a
  // fresh log, index 0 is the first run's verbose-mode line, index 1 its start line, and its
  // command's lines begin at index 2.
  std::vector<std::string> logBodies() const {
    std::vector<std::string> bodies;
    for (const std::string& line : SplitLines(ReadFile(logPath))) {
      bodies.push_back(lineBody(line));
    }
    return bodies;
  }

  // Fits runs that log to `logPath`; tests that point the log elsewhere call usageText() with that
  // path.
  std::string usage() const { return usageText(logPath.string()); }

  TempDir dir;
  // Has to stay behind `dir`, since members are initialised in the order of their declaration and
  // this one is built from it.
  fs::path logPath = dir / "run.log";
};

// The error goes to standard error and the usage to standard output, so each is compared whole on
// its own. The command is lower-cased and then quoted with escapes, so a quote and a tab come out
// as \" and \t. "merge" fails with the texts of combine.
TEST_F(CliTest, FailingCommandsPrintTheErrorThenTheUsageAndExitOne) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::string convertError =
      "convert requires input and output files (e.g. reelcraft convert input.avi output.mp4)";
  // Reported when a lone "/" is there but one side of it is empty: "/ out" has no input and "a /"
  // has no output. Without a lone "/" the separator counts as missing, even where "dir/a" or "//"
  // contains slashes.
  const std::string expectsError = "combine expects one or more inputs, '/', then an output file";
  const std::vector<Case> cases = {
      {{"bogus"}, R"(unknown command "bogus")"},
      {{"Bogus\"\tX", "a"}, R"(unknown command "bogus\"\tx")"},
      {{""}, R"(unknown command "")"},
      {{"-"}, R"(unknown command "-")"},
      // Lower-cased as Unicode text; bytes that are no UTF-8 are kept.
      {{"ÜBER"}, R"(unknown command "über")"},
      {{"ΣΟΦΊΑ\xff"}, R"(unknown command "σοφία\xff")"},
      {{"convert"}, convertError},
      {{"convert", "only-input.avi"}, convertError},
      {{"combine"},
       "combine requires input files and an output (e.g. reelcraft combine clip1.mov clip2.wav / "
       "final.mp4)"},
      {{"merge"},
       "combine requires input files and an output (e.g. reelcraft combine clip1.mov clip2.wav / "
       "final.mp4)"},
      {{"combine", "a", "b"}, "missing '/' separator between inputs and outputs"},
      {{"combine", "dir/a", "b/"}, "missing '/' separator between inputs and outputs"},
      {{"merge", "a", "//", "b"}, "missing '/' separator between inputs and outputs"},
      {{"combine", "/", "out"}, expectsError},
      {{"combine", "a", "/"}, expectsError},
      {{"merge", "/"}, expectsError},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "reelcraft: " + c.error + "\n\n");
    EXPECT_EQ(r.out, usage());
  }
}

// Only arguments that all name existing files or folders start the GUI on them; anything
// else stays a command, and an unknown one fails as before.
TEST_F(CliTest, ArgumentsThatAreNotAllExistingFilesStayCommands) {
  WriteFile(dir / "clip.mp4", "");
  // An existing file that shares its name with a command, for the last check of this test.
  WriteFile(dir / "help", "");
  fs::create_directories(dir / "Folder");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Each row holds at least one name that does not exist: gone.mp4 or the empty text. The error
  // names the first argument even when that one does exist, as clip.mp4 does in the second row,
  // and lower-cased like any command, so "Folder" is reported as "folder".
  const std::vector<Case> cases = {
      {{"gone.mp4"}, R"(unknown command "gone.mp4")"},
      {{"clip.mp4", "gone.mp4"}, R"(unknown command "clip.mp4")"},
      {{"gone.mp4", "clip.mp4"}, R"(unknown command "gone.mp4")"},
      {{"Folder", "clip.mp4", ""}, R"(unknown command "folder")"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "reelcraft: " + c.error + "\n\n");
    EXPECT_EQ(r.out, usage());
  }
  // A file named like a command does not hide the command.
  const RunResult help = run({"help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, usage());
}

TEST_F(CliTest, HelpInAnyCasePrintsTheUsageExactly) {
  for (const char* word : {"help", "HELP", "Help"}) {
    const RunResult r = run({word});
    EXPECT_EQ(r.exitCode, 0) << word;
    EXPECT_EQ(r.out, usage()) << word;
    EXPECT_EQ(r.err, "") << word;
  }
  // All three runs wrote to this log; index 2 is the dispatch line of the first. at() throws on a
  // shorter log, which fails the test instead of reading past the end.
  EXPECT_EQ(logBodies().at(2), "[CLI] command=help args=[]");
}

// Standard output shows the arguments the handler received, the dispatch line those typed behind
// the command. They differ where a command reworks them: convert keeps its first two, so "a b c"
// is logged whole but echoed as [a b], and combine drops the separator and answers as "merge".
TEST_F(CliTest, CommandsEchoTheirArgumentsAndLogTheirSteps) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> log;  // the lines behind the start line
  };
  // Arguments are joined with single spaces and no quotes, so the one argument "a b" prints as [a
  // b], just as two arguments would.
  const std::vector<Case> cases = {
      {{"convert", "in.avi", "out.mp4"},
       "convert [in.avi out.mp4]\n",
       {"[CLI] command=convert args=[in.avi out.mp4]",
        "[FFMPEG] convert input=in.avi output=out.mp4",
        "[FFMPEG] convert handler invoked with [in.avi out.mp4]"}},
      {{"CONVERT", "a", "b", "c"},
       "convert [a b]\n",
       {"[CLI] command=convert args=[a b c]", "[FFMPEG] convert input=a output=b",
        "[FFMPEG] convert handler invoked with [a b]"}},
      {{"combine", "a", "b", "/", "c"},
       "merge [a b c]\n",
       {"[CLI] command=combine args=[a b / c]", "[FFMPEG] combine inputs=[a b] output=[c]",
        "[FFMPEG] merge handler invoked with [a b c]"}},
      {{"merge", "a", "b", "/", "c", "d"},
       "merge [a b c d]\n",
       {"[CLI] command=merge args=[a b / c d]", "[FFMPEG] combine inputs=[a b] output=[c d]",
        "[FFMPEG] merge handler invoked with [a b c d]"}},
      // Only a lone "/" separates; a second one is an ordinary output.
      {{"Merge", "x/a", "/", "b", "/", "c"},
       "merge [x/a b / c]\n",
       {"[CLI] command=merge args=[x/a / b / c]", "[FFMPEG] combine inputs=[x/a] output=[b / c]",
        "[FFMPEG] merge handler invoked with [x/a b / c]"}},
      {{"trim"},
       "trim []\n",
       {"[CLI] command=trim args=[]", "[MODULE] trim handler invoked with []"}},
      {{"TRIM", "A", "-debug"},
       "trim [A -debug]\n",
       {"[CLI] command=trim args=[A -debug]", "[MODULE] trim handler invoked with [A -debug]"}},
      {{"filters", "f"},
       "filters [f]\n",
       {"[CLI] command=filters args=[f]", "[MODULE] filters handler invoked with [f]"}},
      {{"upscale", "u", "v"},
       "upscale [u v]\n",
       {"[CLI] command=upscale args=[u v]", "[MODULE] upscale handler invoked with [u v]"}},
      {{"audio", "a b"},
       "audio [a b]\n",
       {"[CLI] command=audio args=[a b]", "[MODULE] audio handler invoked with [a b]"}},
      {{"thumb", "t"},
       "thumb [t]\n",
       {"[CLI] command=thumb args=[t]", "[MODULE] thumb handler invoked with [t]"}},
      {{"inspect", "-h"},
       "inspect [-h]\n",
       {"[CLI] command=inspect args=[-h]", "[MODULE] inspect handler invoked with [-h]"}},
  };
  for (const Case& c : cases) {
    // A fresh log for each case; otherwise the fixed positions below would read the lines of the
    // first case again.
    fs::remove(logPath);
    SCOPED_TRACE(joined(c.args));
    const RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> bodies = logBodies();
    // Stops here on a short log, as the indexing and the erase below need two lines.
    ASSERT_GE(bodies.size(), 2U);
    EXPECT_EQ(bodies[0], "[SYS] debug logging toggled -> false (REELCRAFT_DEBUG=)");
    // The rest of this line is the current time, so only its beginning can be compared here.
    EXPECT_TRUE(bodies[1].starts_with("[SYS] starting Reelcraft prototype at ")) << bodies[1];
    // With the two common lines gone, the whole remainder is compared, so an extra log line fails
    // the case as surely as a missing one.
    bodies.erase(bodies.begin(), bodies.begin() + 2);
    EXPECT_EQ(bodies, c.log);
  }
}

// Behind the command "-debug" is an ordinary argument: convert takes "-debug" and "in" as its two
// files and drops "out". In front of it the flag is consumed and log lines are copied to standard
// error.
TEST_F(CliTest, DebugFlagCountsOnlyInFrontOfTheCommand) {
  const RunResult behind = run({"convert", "-debug", "in", "out"});
  EXPECT_EQ(behind.exitCode, 0);
  EXPECT_EQ(behind.out, "convert [-debug in]\n");
  EXPECT_EQ(behind.err, "");

  const RunResult before = run({"-debug", "convert", "in", "out"});
  EXPECT_EQ(before.exitCode, 0);
  EXPECT_EQ(before.out, "convert [in out]\n");
  // The brackets show the variable's own value, empty here, so the `true` comes from the flag
  // alone.
  EXPECT_NE(before.err.find(" [SYS] debug logging toggled -> true (REELCRAFT_DEBUG=)\n"),
            std::string::npos)
      << before.err;
  EXPECT_NE(before.err.find(" [FFMPEG] convert input=in output=out\n"), std::string::npos)
      << before.err;
}

// One dash or two make no difference, a bare flag means true, and of repeated flags the last wins:
// "-debug -debug=false" is quiet.
TEST_F(CliTest, FlagValuesAndTheEndOfTheFlags) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // Whether log lines are expected on standard error. A quiet run of these commands writes
    // nothing there, so non-empty is enough to tell the two modes apart.
    bool verbose;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--debug", "trim"}, {}, true, "trim []\n"},
      {{"-debug=1", "trim"}, {}, true, "trim []\n"},
      {{"-debug=t", "trim"}, {}, true, "trim []\n"},
      {{"-debug=T", "trim"}, {}, true, "trim []\n"},
      {{"-debug=true", "trim"}, {}, true, "trim []\n"},
      {{"--debug=TRUE", "trim"}, {}, true, "trim []\n"},
      {{"-debug=True", "trim"}, {}, true, "trim []\n"},
      {{"-debug=0", "trim"}, {}, false, "trim []\n"},
      {{"-debug=f", "trim"}, {}, false, "trim []\n"},
      {{"-debug=F", "trim"}, {}, false, "trim []\n"},
      {{"-debug=false", "trim"}, {}, false, "trim []\n"},
      {{"-debug=FALSE", "trim"}, {}, false, "trim []\n"},
      {{"-debug=False", "trim"}, {}, false, "trim []\n"},
      {{"-debug", "-debug=false", "trim"}, {}, false, "trim []\n"},
      // Any non-empty REELCRAFT_DEBUG turns verbose mode on, whatever the flag says.
      {{"-debug=false", "trim"}, {{"REELCRAFT_DEBUG", "0"}}, true, "trim []\n"},
      {{"trim"}, {{"REELCRAFT_DEBUG", "yes"}}, true, "trim []\n"},
      // "--" ends the flags and is consumed; what follows is the command.
      {{"--", "trim", "-x"}, {}, false, "trim [-x]\n"},
      {{"-debug", "--", "thumb", "--"}, {}, true, "thumb [--]\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args, c.env);
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(!r.err.empty(), c.verbose) << r.err;
  }

  // The first "--" ends the flags and the second is the command. That makes it an unknown command
  // with status 1, not a flag error with status 2.
  const RunResult dashes = run({"--", "--"});
  EXPECT_EQ(dashes.exitCode, 1);
  EXPECT_EQ(dashes.err, "reelcraft: unknown command \"--\"\n\n");
}

// Flag errors end with status 2 and the flag summary, and leave standard output empty, where
// command errors end with 1 and print the usage. Flag names are case-sensitive, unlike commands,
// so "-Debug" is undefined. An undefined flag is named with one dash however many were typed.
TEST_F(CliTest, BadFlagsPrintTheParserMessageAndSummaryAndExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // "-debug=" has a value, the empty text, and is refused, while "-debug" has none and means true.
  // Three dashes or a missing name are syntax errors, and those repeat the argument as typed.
  const std::vector<Case> cases = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--verbose", "trim"}, "flag provided but not defined: -verbose"},
      {{"-nope=1"}, "flag provided but not defined: -nope"},
      {{"-debug", "-Debug", "trim"}, "flag provided but not defined: -Debug"},
      {{"-debug=maybe", "trim"}, R"(invalid boolean value "maybe" for -debug: parse error)"},
      {{"-debug=", "trim"}, R"(invalid boolean value "" for -debug: parse error)"},
      {{"-debug=yes"}, R"(invalid boolean value "yes" for -debug: parse error)"},
      {{"---debug"}, "bad flag syntax: ---debug"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.message + "\n" + flagSummary());
    EXPECT_EQ(r.out, "");
  }
}

// The summary goes to standard error although the status is 0. The command behind the flag does
// not run: "trim" would have echoed its arguments to standard output.
TEST_F(CliTest, HelpFlagPrintsOnlyTheSummaryAndExitsZero) {
  for (const char* flag : {"-h", "-help", "--help", "--h"}) {
    const RunResult r = run({flag, "trim"});
    EXPECT_EQ(r.exitCode, 0) << flag;
    EXPECT_EQ(r.err, flagSummary()) << flag;
    EXPECT_EQ(r.out, "") << flag;
  }
}

TEST_F(CliTest, LogsPrintsTheLastTwoHundredLinesEndingWithThisRun) {
  // The run itself appends four lines before it reads: the verbose-mode line, the start line,
  // the dispatch line and the "reading logs" line.
  struct Case {
    int written;
    // The smaller of `written` + 4 and 200: 196 earlier lines just fill the limit, and with 197
    // the oldest one drops out.
    int shown;
  };
  for (const Case c :
       {Case{0, 4}, Case{150, 154}, Case{196, 200}, Case{197, 200}, Case{1000, 200}}) {
    std::string content;
    for (int i = 1; i <= c.written; ++i) {
      content += "2025-03-14T09:26:53Z [SYS] earlier line " + std::to_string(i) + "\n";
    }
    WriteFile(logPath, content);
    const RunResult r = run({"logs"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = SplitLines(r.out);
    // One more than `shown`, for the heading. The check has to stop the test, as the positions
    // below rely on this size.
    ASSERT_EQ(static_cast<int>(lines.size()), c.shown + 1) << c.written;
    EXPECT_EQ(lines[0], "--- showing last " + std::to_string(c.shown) + " log lines from " +
                            logPath.string() + " ---");
    // The number of the oldest earlier line still shown. For 197 written and 200 shown it is 197 -
    // 196 + 1 = 2, for 1000 it is 805. With none written the loop below does not run.
    const int firstEarlier = c.written - (c.shown - 4) + 1;
    for (int i = 0; i < c.shown - 4; ++i) {
      EXPECT_EQ(lines[1 + i],
                "2025-03-14T09:26:53Z [SYS] earlier line " + std::to_string(firstEarlier + i));
    }
    const std::vector<std::string> own(lines.end() - 4, lines.end());
    EXPECT_EQ(lineBody(own[0]), "[SYS] debug logging toggled -> false (REELCRAFT_DEBUG=)");
    EXPECT_TRUE(lineBody(own[1]).starts_with("[SYS] starting Reelcraft prototype at "));
    EXPECT_EQ(lineBody(own[2]), "[CLI] command=logs args=[]");
    EXPECT_EQ(lineBody(own[3]), "[CLI] reading logs from " + logPath.string());
  }
}

TEST_F(CliTest, LogsDropsTheCarriageReturnBeforeEachLineFeedOnly) {
  // The empty third line still counts as a line. The carriage return inside "in\rside" stays
  // because no line feed follows it, and "three\r\r\n" loses just the second of its two.
  WriteFile(logPath, "one\r\ntwo\r\n\r\nin\rside\r\nthree\r\r\n");
  const RunResult r = run({"logs"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  // The heading, the five lines written above and the run's own four.
  ASSERT_EQ(lines.size(), 10U);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 6),
            (std::vector<std::string>{"one", "two", "", "in\rside", "three\r"}));
}

// Numbered lines of 100 bytes or fewer, `bytes` long in all, to place a line at a chosen
// offset (the log is read in chunks of 1 MiB).
std::string filler(size_t bytes) {
  std::string text;
  for (int i = 1; text.size() < bytes; ++i) {
    std::string line = "filler " + std::to_string(i) + " ";
    // Pads or cuts the line to 99 characters, 100 bytes with its line feed, or to what is left:
    // filler(250) gives lines of 100, 100 and 50 bytes. The loop condition leaves at least one
    // byte to fill, so the subtraction cannot wrap below zero.
    line.resize(std::min<size_t>(99, bytes - text.size() - 1), '.');
    text += line + "\n";
  }
  return text;
}

TEST_F(CliTest, LogsKeepsALineThatSpansTwoReads) {
  // Has to match the size of the program's reads; with another size the line below would no longer
  // lie across a boundary and the test would pass without checking anything.
  constexpr size_t kChunk = size_t{1024} * 1024;
  const std::string spanning = "spanning " + std::string(200, 's');
  // The spanning line is 209 bytes long and starts 100 bytes before the boundary, so its other 109
  // bytes and the line feed arrive with the second read.
  std::string content = filler(kChunk - 100) + spanning + "\n";
  for (int i = 0; i < 20; ++i) {
    content += "after " + std::to_string(i) + "\n";
  }
  WriteFile(logPath, content);
  const RunResult r = run({"logs"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 201U);
  // Index 200 is the last line. Going back over the run's own four lines and the 20 "after" lines
  // leads to 176. The line before it must be filler, which shows that the spanning line was not
  // split in two.
  EXPECT_EQ(lines[200 - 4 - 20], spanning);
  EXPECT_EQ(lines[200 - 4 - 20 - 1].substr(0, 7), "filler ");
  EXPECT_EQ(lines[200 - 4], "after 19");
}

TEST_F(CliTest, LogsRefusesALineOfSixtyFourKibibytesAndPrintsNothing) {
  constexpr size_t kChunk = size_t{1024} * 1024;
  // 65535 bytes, the longest line accepted; one byte more reaches 64 KiB.
  const std::string longest(64 * 1024 - 1, 'x');
  struct Case {
    std::string content;  // written in front of the run's own lines
    bool ok;
  };
  // Filler of `kChunk` minus the line's length makes the line end exactly with the first read, so
  // its line feed opens the second. In the row with 70000 bytes, 40000 fall in the first read and
  // 30000 in the next: each part is below the limit, and only their sum exceeds it.
  const std::vector<Case> cases = {
      {longest + "\n", true},
      {longest + "x\n", false},
      {longest + "\r\n", false},  // the carriage return counts; only the line feed does not
      // Lines that begin in one read and end in the next, or several reads later.
      {filler(kChunk - 1000) + longest + "\n", true},
      {filler(kChunk - longest.size()) + longest + "\n", true},
      {filler(kChunk - 1000) + longest + "x\n", false},
      {filler(kChunk - 40000) + std::string(70000, 'x') + "\nshort\n", false},
      {"short\n" + std::string(3 * kChunk, 'y') + "\nshort\n", false},
  };
  for (const Case& c : cases) {
    // The size stands for the case in failure messages, since the content can run to megabytes.
    SCOPED_TRACE(c.content.size());
    WriteFile(logPath, c.content);
    const RunResult r = run({"logs"});
    if (c.ok) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      const std::vector<std::string> lines = SplitLines(r.out);
      ASSERT_GE(lines.size(), 6U);
      // The fifth line from the end, just in front of the run's own four.
      EXPECT_EQ(lines[lines.size() - 5], longest);
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err,
                "reelcraft: read " + logPath.string() + ": line too long (64 KiB or more)\n\n");
      // Nothing but the usage, even where short lines surround the long one: no log line may be
      // printed before the whole file has been read without an error.
      EXPECT_EQ(r.out, usage());
    }
  }
}

TEST_F(CliTest, LogsReportsWhatTheSystemSaysAboutAnUnreadableFile) {
  // A directory cannot be opened for writing, and is not read back either.
  fs::create_directory(dir / "logdir");
  // Opening a directory for writing fails for root as well, which a file without permissions would
  // not ensure.
  const RunResult isDir = run({"logs"}, {{"REELCRAFT_LOG_FILE", (dir / "logdir").string()}});
  EXPECT_EQ(isDir.exitCode, 1);
  // Two failures in one run: the logger cannot open its file, which does not stop the program, and
  // then the command cannot read it, which ends the run with status 1.
  EXPECT_EQ(isDir.err, "reelcraft: cannot open log file " + (dir / "logdir").string() +
                           ": Is a directory\nreelcraft: open " + (dir / "logdir").string() +
                           ": not a regular file\n\n");
  EXPECT_EQ(isDir.out, usageText((dir / "logdir").string()));
}

// Opening a FIFO for writing normally waits until someone reads it, so the case without a reader
// could hang. With a reader the open can succeed, and the refusal has to come from the kind of
// file. The device adds a file that is no FIFO but not a regular file either.
TEST_F(CliTest, ALogThatIsNotARegularFileIsRefusedWithoutBlocking) {
  const fs::path fifo = dir / "log.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    fs::path path;
    bool withReader;  // the FIFO held open for reading (and writing) by this test
  };
  for (const Case& c : {Case{fifo, false}, Case{fifo, true}, Case{"/dev/urandom", false}}) {
    SCOPED_TRACE(c.path.string() + (c.withReader ? " with a reader" : ""));
    // Opened for both directions, the FIFO does not wait for another process. O_NONBLOCK lets the
    // read below return at once, and O_CLOEXEC keeps the descriptor out of the program under test.
    const int held = c.withReader ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
    ASSERT_EQ(held >= 0, c.withReader);
    const std::map<std::string, std::string> env{{"REELCRAFT_LOG_FILE", c.path.string()}};
    const std::string refused =
        "reelcraft: cannot open log file " + c.path.string() + ": not a regular file\n";

    // trim does not need the log, so it reports the refusal and still succeeds.
    const process::Result trim = runBounded({"trim", "a"}, env);
    EXPECT_FALSE(trim.timedOut);
    EXPECT_EQ(trim.exitCode, 0);
    EXPECT_EQ(trim.out, "trim [a]\n");
    EXPECT_EQ(trim.err, refused);

    // logs does need the file: the same refusal comes first, then its own error with status 1.
    const process::Result logs = runBounded({"logs"}, env);
    EXPECT_FALSE(logs.timedOut);
    EXPECT_EQ(logs.exitCode, 1);
    EXPECT_EQ(logs.err,
              refused + "reelcraft: open " + c.path.string() + ": not a regular file\n\n");
    EXPECT_EQ(logs.out, usageText(c.path.string()));

    if (held >= 0) {
      // The descriptor also counts as a writer, so reading an empty FIFO gives -1 and not the 0 of
      // an end of file. A byte written by either run would still be waiting here.
      char byte = 0;
      EXPECT_EQ(::read(held, &byte, 1), -1) << "a line reached the FIFO";
      ::close(held);
    }
  }
}

TEST_F(CliTest, LogFileInAMissingDirectoryIsReportedOnceAndTheRunGoesOn) {
  const fs::path missing = dir / "no-such-dir" / "run.log";
  const std::map<std::string, std::string> env{{"REELCRAFT_LOG_FILE", missing.string()}};
  const std::string cannotOpen =
      "reelcraft: cannot open log file " + missing.string() + ": No such file or directory\n";

  const RunResult trim = run({"trim", "a"}, env);
  EXPECT_EQ(trim.exitCode, 0);
  EXPECT_EQ(trim.out, "trim [a]\n");
  // The whole text is compared, so a second report fails the test although the run logs several
  // lines.
  EXPECT_EQ(trim.err, cannotOpen);

  const RunResult logs = run({"logs"}, env);
  EXPECT_EQ(logs.exitCode, 1);
  EXPECT_EQ(logs.err,
            cannotOpen + "reelcraft: open " + missing.string() + ": No such file or directory\n\n");
  EXPECT_EQ(logs.out, usageText(missing.string()));

  // Verbose mode still copies every line to standard error.
  const RunResult verbose = run({"-debug", "trim"}, env);
  EXPECT_EQ(verbose.exitCode, 0);
  EXPECT_TRUE(verbose.err.starts_with(cannotOpen)) << verbose.err;
  EXPECT_NE(verbose.err.find(" [MODULE] trim handler invoked with []\n"), std::string::npos);

  // The missing directory must not be created on the way.
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(CliTest, UnsetOrEmptyLogVariableMeansReelcraftLogInTheWorkingDirectory) {
  // RunProgram unsets a variable given an empty value; env(1) sets it to the empty text.
  const RunResult unset = run({"help"}, {{"REELCRAFT_LOG_FILE", ""}});
  // REELCRAFT_DEBUG is emptied too, because this run does not go through environment() and an
  // inherited value would write to standard error.
  const RunResult empty = testing::RunProgram(
      {"env", "REELCRAFT_LOG_FILE=", "REELCRAFT_DEBUG=", ReelcraftBinary().string(), "help"}, {},
      dir.path());
  for (const RunResult& r : {unset, empty}) {
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, usageText("reelcraft.log"));
    EXPECT_EQ(r.err, "");
  }
  const std::vector<std::string> lines = SplitLines(ReadFile(dir / "reelcraft.log"));
  // Three lines from each of the two runs, which shows that both used the same file in the working
  // directory.
  ASSERT_EQ(lines.size(), 6U);
  EXPECT_EQ(lineBody(lines[5]), "[CLI] command=help args=[]");
}

TEST_F(CliTest, WithoutArgumentsTheDisplayServerIsLoggedAndTheGuiStarts) {
  const std::string headless =
      "[UI] No display server detected (DISPLAY and WAYLAND_DISPLAY are empty); GUI may not be "
      "visible in headless mode";
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> log;  // the lines behind the start line
  };
  // Wayland is named when both display variables are set, and the session type is logged only when
  // it has a value. A session type alone does not count as a display server, as the "tty" row
  // shows.
  const std::vector<Case> cases = {
      {{}, {headless}},
      {{{"XDG_SESSION_TYPE", "tty"}}, {headless, "[UI] Session type: tty"}},
      {{{"DISPLAY", ":7"}}, {"[UI] X11 display server detected: DISPLAY=:7"}},
      {{{"DISPLAY", ":7"}, {"XDG_SESSION_TYPE", "x11"}},
       {"[UI] X11 display server detected: DISPLAY=:7", "[UI] Session type: x11"}},
      {{{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":7"}, {"XDG_SESSION_TYPE", "wayland"}},
       {"[UI] Wayland display server detected: WAYLAND_DISPLAY=wayland-1",
        "[UI] Session type: wayland"}},
  };
  for (const Case& c : cases) {
    // The helper waits for the menu line, and one left by the previous case would end that wait at
    // once and send SIGTERM too early.
    fs::remove(logPath);
    // The detection only logs: the GUI starts in every case (here on the offscreen platform,
    // whatever the variables name) and ends cleanly on SIGTERM.
    const RunResult r = runGuiUntilMenuThenTerminate(c.env);
    EXPECT_EQ(r.exitCode, 0) << c.log.front();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::vector<std::string> bodies = logBodies();
    ASSERT_GE(bodies.size(), 2U + c.log.size());
    // The detection lines must follow the two common lines directly. The menu line comes at some
    // later point, so it is searched for and not expected at a fixed position.
    EXPECT_EQ(std::vector<std::string>(bodies.begin() + 2, bodies.begin() + 2 + c.log.size()),
              c.log);
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "[UI] main menu rendered with 8 modules"),
              bodies.end());
  }
}

TEST_F(CliTest, StartLineCarriesTheLocalTimeToTheSecond) {
  // "EST5" is five hours behind UTC all year, with no daylight saving rule, so the offset is
  // -05:00 whenever the test runs. The pattern must match the whole line, which rules out
  // fractions of a second.
  const RunResult r = run({"trim"}, {{"TZ", "EST5"}});
  ASSERT_EQ(r.exitCode, 0);
  const std::vector<std::string> bodies = logBodies();
  ASSERT_GE(bodies.size(), 2U);
  EXPECT_TRUE(std::regex_match(
      bodies[1],
      std::regex(
          R"(\[SYS\] starting Reelcraft prototype at \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d-05:00)")))
      << bodies[1];
}

}  // namespace
}  // namespace reelcraft
