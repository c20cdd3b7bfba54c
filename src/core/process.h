#pragma once

// Child processes for the outside tools (ffprobe, ffmpeg, ffplay, xdotool).
//
// A program is started by name through the PATH search with an argument vector, never a
// shell. Standard input is /dev/null unless a pipe is asked for; every descriptor the parent
// opens is close-on-exec, and the child starts with its three standard descriptors only (so
// no descriptor leaked by other code can keep one of our pipes open). Output is read by one
// poll() loop over the pipes, so two full pipes never deadlock. Each child leads a process
// group of its own; on cancellation, on its deadline and when its Process is destroyed the
// whole group is killed (SIGKILL) and the child reaped, so no zombie or orphan survives a run,
// not even one that a wrapper script started. What a child that exited on its own left
// running is left alone.
//
// Error texts use the system's words: "exit status 1", "signal: killed" (other signals by
// their lower-cased description, "signal: terminated"), or the text of a failed start such as
// "ffprobe: No such file or directory". A run killed at its deadline reports
// "timed out (signal: killed)".
//
// Needs Linux 5.3 or later: the child is watched and signalled through a pidfd.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/logging.h"
#include "core/tail_buffer.h"

namespace reelcraft::process {

using Clock = std::chrono::steady_clock;
// An absolute point after which a run is killed; nullopt for none.
using Deadline = std::optional<Clock::time_point>;

inline Deadline DeadlineIn(std::chrono::milliseconds timeout) {
  return Clock::now() + timeout;
}

enum class Input { Null, Pipe };
enum class Output { Discard, Capture, Stream };
enum class ErrorOutput { Discard, Capture, MergeWithOutput };

// Members have default initializers so designated initializers may leave any of them out
// without a missing-initializer warning: Start({.argv = {"ffprobe", ...}}).
struct Command {
  std::vector<std::string> argv = {};  // argv[0] names the program, looked up through PATH
  Input input = Input::Null;
  Output output = Output::Capture;
  ErrorOutput errorOutput = ErrorOutput::Discard;
  // With ErrorOutput::Capture and a size above 0, only the last that many bytes of standard
  // error are kept (in a buffer of that size), however much the child writes.
  std::size_t errorTailBytes = 0;
  // Above 0: the standard-output pipe is asked to hold at least this many bytes (the kernel
  // rounds up to whole pages and caps it at /proc/sys/fs/pipe-max-size; the default 64 KiB
  // stays when it refuses). A child writing big records then writes each in one go instead of
  // blocking on the reader many times per record.
  std::size_t outputPipeBytes = 0;
  // Added to (or replacing in) the inherited environment.
  std::vector<std::pair<std::string, std::string>> extraEnv = {};
  // When not empty, the start is logged once the child runs, under logCategory: this label,
  // one space, and the argument vector exactly as the child was given it (program first),
  // joined by single spaces. So the command line a log shows is the one that ran, once.
  std::string logLabel = {};
  logging::Category logCategory = logging::FFMPEG;
};

// How a run ended, with what was collected.
struct Result {
  std::string error;  // empty on success (exit status 0)
  int exitCode = -1;  // the exit status when the child exited normally
  int signal = 0;     // the signal that ended it, when one did
  bool startFailed = false;
  // The start failed because the standard-output pipe could not be made.
  bool outputPipeFailed = false;
  bool cancelled = false;  // the stop token was triggered and the child was killed
  bool timedOut = false;   // the deadline passed and the child was killed
  std::string out;         // standard output (Output::Capture), with standard error when merged
  std::string err;         // standard error (ErrorOutput::Capture)

  bool ok() const { return error.empty(); }
};

// A running child. Move-only; destroying it kills and reaps the child.
//
// Thread contract: one thread owns the Process: it starts, moves and destroys it and calls
// Pump/Wait. Kill may be called from any thread while Pump runs: it signals the child through
// a pidfd and its group only under the lock that reaping takes, before the reap, so it can
// never reach a recycled pid or group. WriteInput/CloseInput may be called from one other
// thread while Pump runs (Pump never touches the input pipe), e.g. key commands to a player
// whose exit another thread waits for. Nothing may race with the move or the destruction.
class Process {
 public:
  // Starts the command. A failed start gives a Process whose started() is false and whose
  // Wait()/Pump() return the start error at once.
  static Process Start(const Command& command);

  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads the child's output until the child has exited and its pipes are drained, handing
  // standard output to onOutput chunk by chunk when the command asked for Output::Stream
  // (Capture collects it into the result instead), then reaps the child. Cancellation or the
  // deadline kills the child first. Once the child has exited, only what is already in the
  // pipes is read, so a grandchild holding a pipe open cannot stall the run. Call it once;
  // onOutput runs on the calling thread.
  Result Pump(const std::function<void(std::string_view)>& onOutput = {},
              const std::stop_token& stop = {}, Deadline deadline = std::nullopt);

  // Pull reading, in place of Pump, for a child whose raw output is consumed at the reader's
  // own pace (a decoder feeding a player): with Output::Stream, reads at most into.size()
  // bytes of standard output, blocking until some arrive. Standard error
  // (ErrorOutput::Capture) is collected meanwhile, so a chatty child never stalls on it.
  // Returns the number of bytes read, 0 at the end of standard output, or -errno on a read
  // error. A Kill from another thread ends a blocked read (the pipe reaches its end).
  std::ptrdiff_t ReadOutput(std::span<char> into);
  // Ends pull reading: kills the child first when `kill` is set, waits for it to exit while
  // collecting the rest of standard error, reaps it and reports like Pump (err holds the
  // standard error collected by ReadOutput and here). Call it once, on the reading thread.
  Result FinishOutput(bool kill);

  // Same as Pump without an output callback.
  Result Wait(const std::stop_token& stop = {}, Deadline deadline = std::nullopt) {
    return Pump({}, stop, deadline);
  }

  // Writes all of data to the child's standard input pipe (Input::Pipe), blocking while the
  // pipe is full; false when there is no pipe or the child closed its end. Never raises
  // SIGPIPE.
  bool WriteInput(std::string_view data);
  // Closes the input pipe, so the child reads end of input.
  void CloseInput();

  // Sends SIGKILL to the child and its process group if the child is still running.
  void Kill();

 private:
  // Guards the reap against a Kill from another thread: the group id stays the child's own
  // only until the child is reaped. On the heap so that a Process stays movable.
  struct Reaping {
    std::mutex mutex;
    bool reaped = false;  // guarded by mutex
  };

  // Why Pump or FinishOutput killed the child.
  enum class KillReason;

  void reset() noexcept;
  bool reaped() const;
  // The result of a Pump or FinishOutput that has no child to wait for: the start error, or
  // that the child was waited for already. nullopt when the child may be waited for.
  std::optional<Result> refusedWait() const;
  // Hands the kept standard error to the result, reaps the child (its pipes already read)
  // and tells from its wait status how it ended.
  Result reapInto(Result result, KillReason reason);
  // Waits for the child (already signalled or exited) and marks it reaped.
  pid_t reap(int& status);
  // Appends what standard error holds now to the kept error; false once it has ended.
  bool collectError();
  // Keeps standard error: all of it, or only its tail when the command asked for one.
  void keepError(std::string_view data);
  // What was kept, which is cleared.
  std::string takeError();

  pid_t pid_ = -1;
  int pidFd_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
  Output output_ = Output::Capture;
  std::string startError_;
  // Standard error gathered so far (by Pump, or by ReadOutput/FinishOutput): whole, or its
  // tail when Command::errorTailBytes asked for one.
  std::string errCollected_;
  std::optional<utils::tailBuffer> errTail_;
  bool outputPipeFailed_ = false;
  std::unique_ptr<Reaping> reaping_;  // set while there is a started child
};

// Runs a command to its end and returns what it collected.
Result Run(const Command& command, const std::stop_token& stop = {},
           Deadline deadline = std::nullopt);

// Standard output collected, standard error discarded (ffprobe, xdotool search).
Result Output(std::vector<std::string> argv, const std::stop_token& stop = {},
              Deadline deadline = std::nullopt);

// Standard output and standard error collected together (preview frames, snippets).
Result CombinedOutput(std::vector<std::string> argv, const std::stop_token& stop = {},
                      Deadline deadline = std::nullopt);

// Splits a byte stream into lines at line feeds, dropping a carriage return before each
// line feed, and hands every complete line to the callback. Finish() passes a last line
// that had no line feed.
class LineSplitter {
 public:
  explicit LineSplitter(std::function<void(std::string_view)> onLine);
  void Feed(std::string_view chunk);
  void Finish();

 private:
  std::function<void(std::string_view)> onLine_;
  std::string pending_;
};

// A file path as an argument for a tool: a path beginning with "-" is passed as "./-…" so
// that no file name can be read as an option.
std::string PathArg(std::string_view path);

}  // namespace reelcraft::process
