/*
 * Runs real programs and small scripted tools as children and checks what comes back: the output,
 * the error text, the exit code or signal, and the flags for failed starts, cancellation and
 * deadlines. The fixture puts a temporary directory first on PATH, so a script installed there can
 * be started by its bare name. Children are either run in one call, or started and then fed,
 * pumped or pulled from step by step before their result is collected. Many tests end by looking
 * for children or descriptors left behind. The last two tests need no child and cover the handling
 * of path arguments and the splitting of chunks into lines.
 */
#include "core/process.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace reelcraft::process {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace rt = reelcraft::testing;

// A temporary directory first on PATH, for fake tools.
class ProcessTest : public ::testing::Test {
 protected:
  // Installs a fake tool and returns its name, for argv[0].
  std::string Tool(const std::string& name, const std::string& script) {
    rt::InstallFakeTool(dir_.path(), name, script);
    return name;
  }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  // Has to stay above path_, which is built from this directory and is destroyed before it.
  rt::TempDir dir_;
  rt::ScopedPathPrepend path_{dir_.path()};
};

// Looks the pid up among the current children of this test program, which tells whether an ended
// process has also disappeared from that list.
bool IsChild(pid_t pid) {
  const auto children = rt::ChildProcesses();
  return std::find(children.begin(), children.end(), pid) != children.end();
}

TEST_F(ProcessTest, FailedStartsCarryTheSystemText) {
  // The file exists but is not executable, so the start has to fail with a different text than for
  // a missing file.
  rt::WriteFile(Path("not-executable"), "#!/bin/sh\n");
  struct Case {
    std::vector<std::string> argv;
    std::string error;
  };
  // The text starts with argv[0] as it was given, whether it is a bare name looked up on PATH or a
  // full path. The empty command has no name to show.
  const std::vector<Case> cases = {
      {{"reelcraft-no-such-tool", "-version"}, "reelcraft-no-such-tool: No such file or directory"},
      {{"not-executable"}, "not-executable: Permission denied"},
      {{"/nonexistent/ffprobe"}, "/nonexistent/ffprobe: No such file or directory"},
      {{}, "empty command"},
  };
  // Counted before the first failed start: whatever a start opens before it fails has to be closed
  // again.
  const int descriptors = rt::OpenDescriptorCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Process process = Process::Start({.argv = c.argv, .errorOutput = ErrorOutput::Capture});
    EXPECT_FALSE(process.started());
    // Waiting for a process that never started returns its start error instead of blocking.
    const Result result = process.Wait();
    EXPECT_TRUE(result.startFailed);
    EXPECT_EQ(result.error, c.error);
    EXPECT_FALSE(result.ok());
  }
  EXPECT_EQ(rt::OpenDescriptorCount(), descriptors);
}

TEST_F(ProcessTest, EndingsAreReportedInTheSystemWords) {
  struct Case {
    std::string script;
    std::string error;
    int exitCode;
    int signal;
  };
  // An exit gives a code and signal 0, a signal gives exit code -1 and its number. With "kill-self
  // 9" the result is -1 and SIGKILL, never a made-up exit code.
  const std::vector<Case> cases = {
      {"print done\n", "", 0, 0},
      {"exit 1\n", "exit status 1", 1, 0},
      {"eprint bad input\nexit 187\n", "exit status 187", 187, 0},
      {"kill-self 9\n", "signal: killed", -1, SIGKILL},
      {"kill-self 15\n", "signal: terminated", -1, SIGTERM},
      {"kill-self 1\n", "signal: hangup", -1, SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Result result = Output({Tool("ending", c.script)});
    EXPECT_EQ(result.error, c.error);
    // A run is ok exactly when its error text is empty, which here holds only for the script that
    // ends with status 0.
    EXPECT_EQ(result.ok(), c.error.empty());
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.signal, c.signal);
    // A child that dies of a signal it sent itself was not stopped by its caller, so none of these
    // flags may be set.
    EXPECT_FALSE(result.startFailed || result.cancelled || result.timedOut);
  }
}

TEST_F(ProcessTest, CancellationKillsAProgramThatIgnoresSigterm) {
  const std::string tool = Tool("stubborn", "ignore-term\nprint ready\nsleep 60\n");
  std::stop_source source;
  Process process = Process::Start({.argv = {tool}, .output = Output::Stream});
  // Kept from before the run, to look for the child once it is over.
  const pid_t pid = process.pid();
  std::string seen;
  const Result result = process.Pump(
      [&](std::string_view chunk) {
        seen += chunk;
        // The stop comes from inside the callback, so Pump has to notice it while it is at work.
        source.request_stop();  // the child is surely running now
      },
      source.get_token());
  EXPECT_EQ(seen, "ready");
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.timedOut);
  // The script ignores SIGTERM, so only SIGKILL can have ended it before its sleep of 60 seconds
  // was over.
  EXPECT_EQ(result.error, "signal: killed");
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_FALSE(IsChild(pid));
}

TEST_F(ProcessTest, AStopRequestedBeforehandKillsAtOnce) {
  std::stop_source source;
  source.request_stop();
  const Result result = Output({"sleep", "60"}, source.get_token());
  EXPECT_TRUE(result.cancelled);
  // The text is that of a killed child, not of a failed start, even though the stop came before
  // the call.
  EXPECT_EQ(result.error, "signal: killed");
}

TEST_F(ProcessTest, TheDeadlineKillsAndReapsANeverEndingProgram) {
  const std::string tool = Tool("hang", "ignore-term\nprint partial\nsleep 60\n");
  Process process = Process::Start({.argv = {tool}});
  const pid_t pid = process.pid();
  // The 200 ms also have to be enough for the script to print, since its output is checked below.
  const Result result = process.Wait({}, DeadlineIn(200ms));
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.cancelled);
  // A deadline wraps the signal text, while a cancelled run reports the bare "signal: killed".
  EXPECT_EQ(result.error, "timed out (signal: killed)");
  // What the child wrote before it was killed is kept.
  EXPECT_EQ(result.out, "partial");
  EXPECT_FALSE(IsChild(pid));
}

TEST_F(ProcessTest, FullPipesOnBothStreamsDoNotDeadlock) {
  // 8 MiB on each stream is far more than a pipe holds. A parent that read one stream to its end
  // first would leave the child blocked on the other.
  constexpr size_t kBytes = 8 * 1024 * 1024;
  const std::string tool = Tool("flood", "flood " + std::to_string(kBytes) + "\n");

  const Result separate = process::Run({.argv = {tool}, .errorOutput = ErrorOutput::Capture});
  ASSERT_TRUE(separate.ok()) << separate.error;
  EXPECT_EQ(separate.out.size(), kBytes);
  EXPECT_EQ(separate.err.size(), kBytes);

  const Result merged = CombinedOutput({tool});
  ASSERT_TRUE(merged.ok()) << merged.error;
  // Both streams land in out, 16 MiB together, and nothing is left for err.
  EXPECT_EQ(merged.out.size(), 2 * kBytes);
  EXPECT_THAT(merged.err, IsEmpty());
}

TEST_F(ProcessTest, AnErrorTailKeepsOnlyTheLastBytes) {
  constexpr size_t kTail = 64 * 1024;
  // The flood of 1 MiB is 16 times the tail, so most of it has to be dropped. The doubled
  // backslash leaves \n in the script for the tool to turn into a newline, while the plain one
  // ends the script line.
  const std::string tool = Tool("chatty", "flood 1048576\neprint the last line\\n\n");
  const Result kept = process::Run({.argv = {tool},
                                    .output = Output::Discard,
                                    .errorOutput = ErrorOutput::Capture,
                                    .errorTailBytes = kTail});
  ASSERT_TRUE(kept.ok()) << kept.error;
  ASSERT_EQ(kept.err.size(), kTail);
  // "the last line" and its newline are 14 bytes, so the 15 bytes from here start with the final x
  // of the flood: the tail is cut by size, not at a line.
  EXPECT_EQ(kept.err.substr(kTail - 15), "xthe last line\n");

  // Less than the tail holds comes back whole.
  const std::string brief = Tool("brief", "eprint one\\ntwo\\n\n");
  const Result whole =
      process::Run({.argv = {brief}, .errorOutput = ErrorOutput::Capture, .errorTailBytes = kTail});
  EXPECT_EQ(whole.err, "one\ntwo\n");
}

TEST_F(ProcessTest, OutputWaysKeepTheStreamsApart) {
  const std::string tool = Tool("both", "print one\\n\neprint two\\n\nprint three\\n\n");
  struct Case {
    decltype(Command::output) output;  // the type name Output is hidden by the function
    ErrorOutput errorOutput;
    std::string out;
    std::string err;
  };
  // Only the merged case can show the order one, two, three, because both streams then share one
  // pipe. With the output discarded, a merged error stream is discarded along with it.
  const std::vector<Case> cases = {
      {Output::Capture, ErrorOutput::Discard, "one\nthree\n", ""},
      {Output::Capture, ErrorOutput::Capture, "one\nthree\n", "two\n"},
      {Output::Capture, ErrorOutput::MergeWithOutput, "one\ntwo\nthree\n", ""},
      {Output::Discard, ErrorOutput::Capture, "", "two\n"},
      {Output::Discard, ErrorOutput::MergeWithOutput, "", ""},
  };
  for (const auto& c : cases) {
    // Puts both choices into one number: the tens are the output value, the units the error output
    // value.
    SCOPED_TRACE(static_cast<int>(c.output) * 10 + static_cast<int>(c.errorOutput));
    const Result result =
        process::Run({.argv = {tool}, .output = c.output, .errorOutput = c.errorOutput});
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(ProcessTest, StreamedOutputReachesTheCallbackAsLines) {
  // The value 500 is written in two parts, "5" and then "00" after a line on standard error, so
  // the splitter has to join them and the warning must not get in between. "tail" has no newline
  // at all.
  const std::string tool = Tool(
      "progress",
      "print frame=1\\nprogress=continue\\r\\n\nsleep 0.05\nprint out_time_ms=5\neprint warning\n"
      "print 00\\nprogress=end\\n\nprint tail\n");
  Process process = Process::Start(
      {.argv = {tool}, .output = Output::Stream, .errorOutput = ErrorOutput::Capture});
  std::vector<std::string> lines;
  LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
  const Result result = process.Pump([&](std::string_view chunk) { splitter.Feed(chunk); });
  // Hands over "tail", which no newline has completed.
  splitter.Finish();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_THAT(lines, ElementsAre("frame=1", "progress=continue", "out_time_ms=500", "progress=end",
                                 "tail"));
  // Streamed output goes to the callback alone and is not collected a second time.
  EXPECT_THAT(result.out, IsEmpty());
  EXPECT_EQ(result.err, "warning");
}

TEST_F(ProcessTest, PulledOutputArrivesRawWhileStandardErrorIsCollected) {
  // More standard error than a pipe holds: a reader of standard output alone would stall.
  constexpr size_t kBytes = size_t{1024} * 1024;
  // The flood writes this many bytes to each of the two streams. The text "last" and the exit
  // status come after it, so they are seen only if both pipes were emptied.
  const std::string tool =
      Tool("pulled", "flood " + std::to_string(kBytes) + "\neprint last\nexit 3\n");
  Process process = Process::Start(
      {.argv = {tool}, .output = Output::Stream, .errorOutput = ErrorOutput::Capture});
  std::string out;
  char chunk[4093];  // an odd size: reads need not end on any boundary
  // Zero means the end of the output and stops the loop, and a negative count fails the test.
  for (std::ptrdiff_t n = 0; (n = process.ReadOutput(chunk)) != 0;) {
    ASSERT_GT(n, 0);
    out.append(chunk, static_cast<size_t>(n));
  }
  // The output has ended by itself, so false is passed and the child's own exit status comes back.
  const Result result = process.FinishOutput(false);
  EXPECT_EQ(out.size(), kBytes);
  EXPECT_EQ(result.error, "exit status 3");
  // The flood and the four bytes of "last", which has no newline.
  EXPECT_EQ(result.err.size(), kBytes + 4);
  EXPECT_TRUE(result.err.ends_with("last"));
  EXPECT_THAT(rt::ChildProcesses(), IsEmpty());
}

// A child writing records bigger than the default pipe: with room asked for, it writes them
// all without waiting for the reader; every byte still arrives in order.
TEST_F(ProcessTest, ABiggerOutputPipeTakesAWholeRecordBeforeAnyRead) {
  // 614400 bytes, while a Linux pipe holds 64 KiB by default.
  constexpr std::size_t kRecord = std::size_t{600} * 1024;
  std::string record(kRecord, '\0');
  for (std::size_t i = 0; i < record.size(); ++i) {
    // The pattern repeats every 251 bytes, which does not divide the usual block sizes. If 4096
    // bytes were lost, what follows would be shifted by 80 places in the pattern and would not
    // match.
    record[i] = static_cast<char>(i * 7 % 251);
  }
  const std::filesystem::path source = Path("record.bin");
  rt::WriteFile(source, record);
  const std::filesystem::path written = Path("written");
  const std::string tool =
      Tool("writer", "cat " + source.string() + "\nwrite-last-arg done\nsleep 60\n");
  // The script creates the file named by its last argument only after cat has written the whole
  // record.
  Process process = Process::Start({.argv = {tool, written.string()},
                                    .output = Output::Stream,
                                    .errorOutput = ErrorOutput::Capture,
                                    .outputPipeBytes = kRecord});
  // Nothing has been read yet, so the file can appear only if the whole record fitted into the
  // pipe.
  ASSERT_TRUE(
      rt::Eventually([&] { return std::filesystem::exists(written); }, std::chrono::seconds(5)))
      << "the child is still blocked on a full pipe";
  std::string out;
  char chunk[8192];
  // Stops at the size of the record and not at the end of the output: the child goes on sleeping
  // with the pipe open, and one more read would wait for it.
  while (out.size() < kRecord) {
    const std::ptrdiff_t n = process.ReadOutput(chunk);
    ASSERT_GT(n, 0);
    out.append(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(out, record);
  // The child is still asleep here, so true is passed, unlike for a child that has ended its
  // output by itself.
  process.FinishOutput(true);
  EXPECT_THAT(rt::ChildProcesses(), IsEmpty());
}

TEST_F(ProcessTest, AKillFromAnotherThreadEndsABlockedPullAndFinishReaps) {
  const std::string tool = Tool("silent", "sleep 60\n");
  Process process = Process::Start(
      {.argv = {tool}, .output = Output::Stream, .errorOutput = ErrorOutput::Capture});
  std::jthread killer([&] {
    // Kill once the child has certainly started reading nothing.
    rt::Eventually([&] { return !rt::ChildProcesses().empty(); });
    // Gives the main thread time to block in ReadOutput, which is the state this test is about.
    std::this_thread::sleep_for(20ms);
    process.Kill();
  });
  char chunk[64];
  // The kill shows up as a plain end of output, not as a read error.
  EXPECT_EQ(process.ReadOutput(chunk), 0);
  killer.join();
  const Result result = process.FinishOutput(true);
  EXPECT_EQ(result.error, "signal: killed");
  // Finishing with true counts as cancelled, whereas a Pump ended by a bare Kill() does not.
  EXPECT_TRUE(result.cancelled);
  EXPECT_THAT(rt::ChildProcesses(), IsEmpty());
}

TEST_F(ProcessTest, InputPipeRoundTrip) {
  const std::filesystem::path copy = Path("copy");
  Process process = Process::Start(
      {.argv = {Tool("reader", "stdin-to " + copy.string() + "\n")}, .input = Input::Pipe});
  // More than a pipe holds, so the writes must wait for the child to read.
  std::string big(1024 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) {
    // The first term alone repeats in every block of 4096 bytes. The second makes the blocks
    // differ: byte 0 is 0 and byte 4096 is 1, so blocks that were lost or swapped are noticed.
    big[i] = static_cast<char>(i * 7 + i / 4096);
  }
  EXPECT_TRUE(process.WriteInput("q\n"));
  EXPECT_TRUE(process.WriteInput(big));
  process.CloseInput();
  // After the close a write fails, and the comparison below shows that nothing of it reached the
  // child.
  EXPECT_FALSE(process.WriteInput("late"));
  const Result result = process.Wait();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(rt::ReadFile(copy), "q\n" + big);
}

TEST_F(ProcessTest, WritingToAChildThatIsGoneFailsWithoutSigpipe) {
  Process process = Process::Start({.argv = {"true"}, .input = Input::Pipe});
  // Waiting first removes the race: the child is certainly gone, and its end of the pipe with it,
  // before anything is written.
  ASSERT_TRUE(process.Wait().ok());
  // A SIGPIPE would end this test program here.
  EXPECT_FALSE(process.WriteInput("q"));
  // More than a pipe holds, so the write has to fail and not block for want of a reader.
  EXPECT_FALSE(process.WriteInput(std::string(200000, 'x')));
  // A SIGPIPE that was merely blocked during the write would still be pending and would strike
  // once it is unblocked, so none may be left.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(ProcessTest, StandardInputIsNullUnlessAPipeIsAsked) {
  const std::filesystem::path copy = Path("copy");
  // The old content tells an empty input from a reader that never ran, which would leave "old" in
  // place.
  rt::WriteFile(copy, "old");
  const Result result = Output({Tool("reader", "stdin-to " + copy.string() + "\n")});
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_THAT(rt::ReadFile(copy), IsEmpty());
}

TEST_F(ProcessTest, TheEnvironmentIsInheritedWithTheExtraVariables) {
  rt::ScopedEnv inherited("REELCRAFT_TEST_INHERITED", "from parent");
  rt::ScopedEnv replaced("REELCRAFT_TEST_REPLACED", "old");
  const Result result = process::Run({.argv = {"env"},
                                      .extraEnv = {{"REELCRAFT_TEST_REPLACED", "new"},
                                                   {"SDL_VIDEODRIVER", "x11"},
                                                   {"REELCRAFT_TEST_ADDED", "a=b c"}}});
  ASSERT_TRUE(result.ok()) << result.error;
  const auto lines = rt::SplitLines(result.out);
  // Passing extra variables adds to the parent's environment and does not replace it.
  EXPECT_THAT(lines, Contains("REELCRAFT_TEST_INHERITED=from parent"));
  // Only the first equals sign ends the name. The value keeps its own equals sign and its space.
  EXPECT_THAT(lines, Contains("REELCRAFT_TEST_ADDED=a=b c"));
  EXPECT_THAT(lines, Contains("SDL_VIDEODRIVER=x11"));
  // The old entry has to be replaced, not joined by a second one: with duplicates it would depend
  // on the program which value it sees.
  EXPECT_EQ(std::count_if(
                lines.begin(), lines.end(),
                [](const std::string& l) { return l.rfind("REELCRAFT_TEST_REPLACED=", 0) == 0; }),
            1);
  EXPECT_THAT(lines, Contains("REELCRAFT_TEST_REPLACED=new"));
}

TEST_F(ProcessTest, TheChildGetsOnlyTheStandardDescriptors) {
  // A descriptor opened elsewhere without close-on-exec must not reach the child.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  // The pipes for input and for both outputs exist while the child starts, so their parent ends
  // would be listed too if the child inherited them.
  const Result result = process::Run(
      {.argv = {"ls", "/proc/self/fd"}, .input = Input::Pipe, .errorOutput = ErrorOutput::Capture});
  ::close(leaky);
  ASSERT_TRUE(result.ok()) << result.error;
  // 3 is the directory ls itself reads.
  EXPECT_THAT(rt::SplitLines(result.out), ElementsAre("0", "1", "2", "3"));
}

TEST_F(ProcessTest, AGrandchildHoldingThePipeDoesNotStallTheRun) {
  // The shell leaves a sleeper behind that inherited standard output, then exits.
  const Result result = Output({"sh", "-c", "sleep 600 & echo $!; echo done"}, {}, DeadlineIn(60s));
  // The sleeper keeps the pipe open for 600 seconds. A run that waited for the end of the output
  // would hit the deadline of 60 seconds instead of ending with the shell.
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(result.ok()) << result.error;
  const auto lines = rt::SplitLines(result.out);
  // Stops the test here if a line is missing, because both are indexed below.
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[1], "done");
  ::kill(std::stoi(lines[0]), SIGKILL);
}

// The pid a wrapper script wrote to `pidFile` once its own child runs; -1 if it never came.
pid_t WaitForPidFile(const std::filesystem::path& pidFile) {
  // Polls for at most 6000 times 5 ms, about 30 seconds.
  for (int i = 0; i < 6000 && !std::filesystem::exists(pidFile); ++i) {
    std::this_thread::sleep_for(5ms);
  }
  const std::string text = rt::ReadFile(pidFile);
  return text.empty() ? -1 : std::stoi(text);
}

TEST_F(ProcessTest, KillingAWrapperAlsoKillsTheChildrenItStarted) {
  // A wrapper script around a tool: the shell starts the real work and waits for it.
  const std::filesystem::path pidFile = Path("sleeper.pid");
  // The pid goes into a temporary file that is then renamed, so the awaited name appears only with
  // its full content and a poll cannot read a half-written pid.
  const std::string wrapper = "sleep 300 & echo $! > " + pidFile.string() + ".tmp && mv " +
                              pidFile.string() + ".tmp " + pidFile.string() + "; wait";
  enum class Way { Cancel, Deadline, Destruction };
  for (const Way way : {Way::Cancel, Way::Deadline, Way::Destruction}) {
    SCOPED_TRACE(static_cast<int>(way));
    // Otherwise the next round would find the pid of the sleeper from the round before.
    std::filesystem::remove(pidFile);
    // Optional, so that one of the ways can destroy the process while it is running.
    std::optional<Process> process = Process::Start({.argv = {"sh", "-c", wrapper}});
    ASSERT_TRUE(process->started());
    // The shell waits for the sleeper, so it surely runs while the watch is opened.
    const rt::WatchedProcess sleeper(WaitForPidFile(pidFile));
    ASSERT_TRUE(sleeper.watching());
    switch (way) {
      case Way::Cancel: {
        std::stop_source source;
        const std::jthread canceller([&] { source.request_stop(); });
        EXPECT_TRUE(process->Wait(source.get_token()).cancelled);
        break;
      }
      case Way::Deadline:
        // The deadline has passed before the wait begins, so the wrapper and its sleeper have to
        // be killed at once.
        EXPECT_TRUE(process->Wait({}, DeadlineIn(0ms)).timedOut);
        break;
      case Way::Destruction:
        process.reset();
        break;
    }
    // Killed, it ends at once; the bound only keeps a failure from hanging.
    EXPECT_TRUE(sleeper.EndsWithin(10s));
  }
  EXPECT_THAT(rt::ChildProcesses(), IsEmpty());
}

TEST_F(ProcessTest, ChildrenOfAWrapperThatExitsOnItsOwnAreLeftAlone) {
  const Result result = Output({"sh", "-c", "sleep 300 & echo $!"});
  ASSERT_TRUE(result.ok()) << result.error;
  const rt::WatchedProcess sleeper(std::stoi(result.out));
  ASSERT_TRUE(sleeper.watching());
  // Looks without waiting. Only a kill takes the wrapper's children along, not its ordinary exit.
  EXPECT_FALSE(sleeper.EndsWithin(0ms));
}

TEST_F(ProcessTest, DestroyingOrReplacingARunningProcessKillsAndReapsIt) {
  pid_t first = -1;
  pid_t second = -1;
  {
    Process a = Process::Start({.argv = {"sleep", "60"}});
    first = a.pid();
    Process b = std::move(a);
    // The moved-from object no longer owns the child, so its destruction cannot end the process
    // that b now holds.
    EXPECT_FALSE(a.started());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.pid(), first);
    // The assignment has to end the child b held before it takes over the new one. After it the
    // first pid is gone and the second is running.
    b = Process::Start({.argv = {"sleep", "60"}});
    second = b.pid();
    EXPECT_FALSE(IsChild(first));
    EXPECT_TRUE(IsChild(second));
  }
  EXPECT_FALSE(IsChild(second));
  // An object that never held a child gives an error at once and does not block.
  EXPECT_EQ(Process().Wait().error, "process not started");
}

TEST_F(ProcessTest, AThousandMixedRunsLeaveNoChildAndNoDescriptor) {
  const std::string failing = Tool("failing", "eprint no\nexit 2\n");
  // Taken after the tool is installed and before the first run, so that a single descriptor leaked
  // in any round makes the final count differ.
  const int descriptors = rt::OpenDescriptorCount();
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    // Six kinds of run take turns: the first four come up 167 times each, the last two 166 times.
    switch (i % 6) {
      case 0:
        EXPECT_EQ(Output({"echo", std::to_string(i)}).out, std::to_string(i) + "\n");
        break;
      case 1: {
        std::stop_source source;
        // Here the stop is certain to come before the start, unlike in the runs with a second
        // thread.
        source.request_stop();
        EXPECT_TRUE(CombinedOutput({"sleep", "60"}, source.get_token()).cancelled);
        break;
      }
      case 2:
        EXPECT_TRUE(Output({"sleep", "60"}, {}, DeadlineIn(1ms)).timedOut);
        break;
      case 3:
        EXPECT_EQ(process::Run({.argv = {failing}, .errorOutput = ErrorOutput::Capture}).error,
                  "exit status 2");
        break;
      case 4:
        EXPECT_TRUE(Output({"reelcraft-no-such-tool"}).startFailed);
        break;
      case 5: {
        // Dropped while running, input pipe still open.
        Process dropped = Process::Start({.argv = {"cat"}, .input = Input::Pipe});
        // Nothing waits for this child or closes its input, so leaving the scope has to do both
        // the killing and the cleaning up.
        EXPECT_TRUE(dropped.started());
        break;
      }
    }
  }
  EXPECT_THAT(rt::ChildProcesses(), IsEmpty());
  EXPECT_EQ(rt::OpenDescriptorCount(), descriptors);
}

TEST(PathArgTest, ALeadingDashCannotBecomeAnOption) {
  // Only a dash at the very start matters: "-x.mp4" becomes "./-x.mp4", while "/videos/-x.mp4" and
  // "a -b.mkv" stay as they are. The empty text stays empty, since "./" would name the current
  // directory.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-x.mp4", "./-x.mp4"},
      {"-", "./-"},
      {"--help", "./--help"},
      {"clip.mp4", "clip.mp4"},
      {"/videos/-x.mp4", "/videos/-x.mp4"},
      {"a -b.mkv", "a -b.mkv"},
      {"./-x.mp4", "./-x.mp4"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(PathArg(in), want) << in;
  }
}

TEST(LineSplitterTest, SplitsChunksIntoLines) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  // In "cr at end\r" followed by "\nx" the CR ends a chunk, so it has to be held back until the
  // next byte shows whether it belongs to a line end. In "a\rb\n" it turns out to be text and
  // stays.
  const std::vector<Case> cases = {
      {{"a\nb\n"}, {"a", "b"}},
      {{"a\r\nb\r\n"}, {"a", "b"}},
      {{"par", "tial\nnext", "\n"}, {"partial", "next"}},
      {{"cr at end\r", "\nx"}, {"cr at end", "x"}},    // CR and LF in different chunks
      {{"\n\n"}, {"", ""}},                            // empty lines are lines
      {{"a\rb\n"}, {"a\rb"}},                          // a lone CR stays
      {{"last without feed"}, {"last without feed"}},  // flushed by Finish
      {{"two\r\r\n"}, {"two\r"}},                      // only the CR before LF goes
      {{"", "", "x", ""}, {"x"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    // The view is copied into a string inside the callback, so the result does not depend on how
    // long the splitter keeps its buffer.
    LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
    for (const auto& chunk : c.chunks) {
      splitter.Feed(chunk);
    }
    // Delivers a rest without a newline, such as the "x" of the last chunk, but adds no empty line
    // after "\n\n" or when nothing was fed.
    splitter.Finish();
    EXPECT_THAT(lines, ElementsAreArray(c.lines)) << ::testing::PrintToString(c.chunks);
  }
}

}  // namespace
}  // namespace reelcraft::process
