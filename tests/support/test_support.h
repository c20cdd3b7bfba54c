#pragma once

// Shared helpers of the test programs: temporary directories, files, environment overrides,
// fake outside tools, running the real reelcraft binary, and process/descriptor checks.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace reelcraft::testing {

// A fresh directory under the system temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Points TMPDIR at a fresh directory for the life of a test program and removes it with all
// it holds at the end, so preview frames and cover pictures that in-process tests make (the
// application removes its own only when its window closes) do not pile up in the system
// temporary directory. The test mains create one.
class ScopedTestTmpDir {
 public:
  ScopedTestTmpDir();
  ~ScopedTestTmpDir();
  ScopedTestTmpDir(const ScopedTestTmpDir&) = delete;
  ScopedTestTmpDir& operator=(const ScopedTestTmpDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::optional<std::string> old_;
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string ReadFile(const std::filesystem::path& path);

// The staged files of conversions and snippets in `dir` (hidden ".<name>.part-<pid>-<n><ext>"
// files that ffmpeg writes before they are renamed onto the output), sorted.
std::vector<std::filesystem::path> StagedFiles(const std::filesystem::path& dir);

// Sets (or, with nullopt, unsets) an environment variable and restores it on destruction.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Puts a directory first on PATH for the guard's lifetime.
class ScopedPathPrepend {
 public:
  explicit ScopedPathPrepend(const std::filesystem::path& dir);

 private:
  ScopedEnv env_;
};

// Installs a fake tool named `name` into `dir` that follows `script` (see fake_tool.cpp).
// Returns the path of the installed tool.
std::filesystem::path InstallFakeTool(const std::filesystem::path& dir, const std::string& name,
                                      const std::string& script);

// The runs a fake tool noted with "record FILE": each run's arguments (the program's name left
// out), in the order of the runs; none when the file does not exist.
std::vector<std::vector<std::string>> RecordedRuns(const std::filesystem::path& file);

// The real tool of that name on PATH (before a test puts a fake first), for "exec".
std::filesystem::path RealTool(const std::string& name);

// A fake ffmpeg first on PATH while it lives, which notes each run's arguments and runs the
// real ffmpeg with them: for comparing what ffmpeg was given with what the log says.
class RecordingFfmpeg {
 public:
  RecordingFfmpeg();

  // Each run's arguments (the program's name left out), in the order of the runs.
  std::vector<std::vector<std::string>> Runs() const { return RecordedRuns(calls_); }

 private:
  TempDir bin_;
  std::filesystem::path calls_;
  ScopedPathPrepend path_;
};

// A command line as the log shows it: the program and its arguments joined by single spaces.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args);

struct RunResult {
  int exitCode = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs a program (found through PATH when it has no slash) with the given arguments, stdin
// from /dev/null, and the current environment changed by `env` (an empty value unsets).
RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env = {},
                     const std::filesystem::path& cwd = {});

// Runs the built reelcraft executable with the given arguments.
RunResult RunReelcraft(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {},
                       const std::filesystem::path& cwd = {});

std::filesystem::path ReelcraftBinary();

// True in builds with AddressSanitizer or ThreadSanitizer, whose runtimes need descriptors of
// their own: tests that exhaust the descriptor limit skip there.
constexpr bool BuiltWithSanitizers() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

// Number of descriptors this process has open right now.
int OpenDescriptorCount();

// Process ids of this process's children, zombies included.
std::vector<int> ChildProcesses();
// Those of another process.
std::vector<int> ChildProcessesOf(int pid);

// A thread that requests `source` to stop as soon as this process has a child (the tool a
// call under test started), then ends; destroying it before then ends it without a request.
std::jthread StopOnceAChildRuns(std::stop_source source);

// Waits until this process's one child (ffmpeg) has begun writing its staged file in `folder`,
// stops it (SIGSTOP), renames `folder` to `moved`, calls `meanwhile` and lets ffmpeg go on
// (SIGCONT). True when ffmpeg was caught so, stopped while it wrote; false when it ended
// first or never wrote there within a minute. For a thread beside the run.
bool MoveFolderWhileFfmpegWrites(const std::filesystem::path& folder,
                                 const std::filesystem::path& moved,
                                 const std::function<void()>& meanwhile = {});

// MoveFolderWhileFfmpegWrites on a thread of its own, from construction on, beside the run the
// test then makes.
class FolderMover {
 public:
  FolderMover(const std::filesystem::path& folder, const std::filesystem::path& moved,
              std::function<void()> meanwhile = {});

  // Waits for the thread to end; whether ffmpeg was caught while it wrote and the folder moved.
  bool Caught();

 private:
  std::atomic<bool> caught_ = false;
  std::jthread thread_;
};

// Another process (not necessarily a child of this one, such as a tool's own child) watched
// through a pidfd, so that neither the watch nor the final kill can reach a recycled pid. Open
// it while the process is known to run. A process still running at destruction is killed.
class WatchedProcess {
 public:
  explicit WatchedProcess(int pid);
  ~WatchedProcess();
  WatchedProcess(const WatchedProcess&) = delete;
  WatchedProcess& operator=(const WatchedProcess&) = delete;

  bool watching() const { return pidFd_ >= 0; }
  // Waits up to `bound` for the process to end; true once it has (a zombie left for another
  // parent to reap has ended).
  bool EndsWithin(std::chrono::milliseconds bound) const;

 private:
  int pidFd_ = -1;
};

// Polls pred every `interval` until it holds; false once `giveUp` has passed, so that a broken
// run fails its test instead of hanging it.
bool Eventually(const std::function<bool()>& pred,
                std::chrono::milliseconds giveUp = std::chrono::minutes(1),
                std::chrono::milliseconds interval = std::chrono::milliseconds(2));

// Splits text into lines at line feeds (a trailing line feed gives no empty last line).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace reelcraft::testing
