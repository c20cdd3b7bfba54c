#include "core/process_pump.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <span>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/process_pipes.h"
#include "core/process_spawn.h"

namespace reelcraft::process {

namespace detail {

PollStep pollChild(int pidFd, int outFd, int errFd, int timeout) {
  pollfd fds[3];
  nfds_t count = 0;
  auto add = [&](int fd) -> const pollfd* {
    if (fd < 0) {
      return nullptr;
    }
    fds[count] = {fd, POLLIN, 0};
    return &fds[count++];
  };
  const pollfd* pidEntry = add(pidFd);
  const pollfd* outEntry = add(outFd);
  const pollfd* errEntry = add(errFd);

  PollStep step;
  if (::poll(fds, count, timeout) < 0) {
    if (errno != EINTR) {
      step.error = errno;
    }
    return step;
  }
  auto ready = [](const pollfd* entry, short events) {
    return entry != nullptr && (entry->revents & events) != 0;
  };
  constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
  step.exited = ready(pidEntry, POLLIN);
  step.outReady = ready(outEntry, kReadable);
  step.errReady = ready(errEntry, kReadable);
  return step;
}

int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) {
    return 0;
  }
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
}

}  // namespace detail

namespace {

using detail::ChunkSink;

constexpr size_t kReadChunk = size_t{64} * 1024;

// "signal: killed", "signal: terminated", "signal: segmentation fault".
std::string signalText(int sig) {
  const char* text = ::sigdescr_np(sig);
  std::string description = text != nullptr ? text : "signal " + std::to_string(sig);
  if (!description.empty() && description[0] >= 'A' && description[0] <= 'Z') {
    description[0] = static_cast<char>(description[0] - 'A' + 'a');
  }
  return "signal: " + description;
}

// Where Pump puts standard output: the caller's callback when streaming, else the result.
ChunkSink outputSink(enum Output mode, const std::function<void(std::string_view)>& onOutput,
                     std::string& collected) {
  if (mode == Output::Stream) {
    return [&onOutput](std::string_view data) {
      if (onOutput) {
        onOutput(data);
      }
    };
  }
  return [&collected](std::string_view data) { collected.append(data); };
}

}  // namespace

// Why Pump or FinishOutput killed the child; the first reason wins.
enum class Process::KillReason { None, Cancelled, Deadline };

std::optional<Result> Process::refusedWait() const {
  Result result;
  if (!started()) {
    result.startFailed = true;
    result.outputPipeFailed = outputPipeFailed_;
    result.error = startError_.empty() ? "process not started" : startError_;
    return result;
  }
  if (reaped()) {
    result.error = "process already waited for";
    return result;
  }
  return std::nullopt;
}

Result Process::reapInto(Result result, KillReason reason) {
  result.err = takeError();
  int status = 0;
  if (reap(status) < 0) {
    result.error = "wait: " + detail::errnoText(errno);
    return result;
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
    if (result.exitCode != 0) {
      result.error = "exit status " + std::to_string(result.exitCode);
    }
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.error = signalText(result.signal);
    // Only a child that really died of our kill counts as cancelled or timed out; one that
    // finished on its own just before keeps its own outcome.
    if (result.signal == SIGKILL) {
      switch (reason) {
        case KillReason::Cancelled:
          result.cancelled = true;
          break;
        case KillReason::Deadline:
          result.timedOut = true;
          result.error = "timed out (" + result.error + ")";
          break;
        case KillReason::None:
          break;
      }
    }
  }
  return result;
}

Result Process::Pump(const std::function<void(std::string_view)>& onOutput,
                     const std::stop_token& stop, Deadline deadline) {
  if (std::optional<Result> refused = refusedWait()) {
    return std::move(*refused);
  }
  // Cancellation signals the child and its group straight from the requesting thread (Kill
  // never signals the group once it is reaped); the child's exit makes the pidfd readable,
  // which wakes the poll below at once.
  std::atomic<KillReason> reason{KillReason::None};
  auto killFor = [this, &reason](KillReason why) {
    KillReason none = KillReason::None;
    reason.compare_exchange_strong(none, why);
    Kill();
  };
  auto onStop = [&killFor] { killFor(KillReason::Cancelled); };
  std::optional<std::stop_callback<decltype(onStop)>> stopCallback;
  if (stop.stop_possible()) {
    stopCallback.emplace(stop, onStop);
  }

  Result result;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
  const std::span<char> chunk(buffer.get(), kReadChunk);
  const ChunkSink toOutput = outputSink(output_, onOutput, result.out);
  const ChunkSink toError = [this](std::string_view data) { keepError(data); };
  bool deadlineHit = false;
  for (;;) {
    int timeout = -1;
    if (deadline && !deadlineHit) {
      timeout = detail::millisecondsLeft(*deadline);
      if (timeout == 0) {
        deadlineHit = true;
        killFor(KillReason::Deadline);
        timeout = -1;
      }
    }
    const detail::PollStep step = detail::pollChild(pidFd_, stdoutFd_, stderrFd_, timeout);
    if (step.error != 0) {
      // Nothing sensible is left to wait on: make sure the child ends, then reap it.
      Kill();
      break;
    }
    if (step.outReady) {
      detail::readChunk(stdoutFd_, chunk, toOutput);
    }
    if (step.errReady) {
      detail::readChunk(stderrFd_, chunk, toError);
    }
    if (step.exited) {
      break;
    }
  }
  detail::drainAndClose(stdoutFd_, chunk, toOutput);
  detail::drainAndClose(stderrFd_, chunk, toError);
  stopCallback.reset();
  return reapInto(std::move(result), reason.load());
}

std::ptrdiff_t Process::ReadOutput(std::span<char> into) {
  if (stdoutFd_ < 0) {
    return 0;
  }
  for (;;) {
    const detail::PollStep step = detail::pollChild(-1, stdoutFd_, stderrFd_, -1);
    if (step.error != 0) {
      return -step.error;
    }
    if (step.errReady) {
      collectError();
    }
    if (!step.outReady) {
      continue;
    }
    const ssize_t n = ::read(stdoutFd_, into.data(), into.size());
    if (n > 0) {
      return n;
    }
    if (n == 0) {
      detail::closeFd(stdoutFd_);
      return 0;
    }
    if (errno != EAGAIN && errno != EINTR) {
      return -errno;
    }
  }
}

void Process::keepError(std::string_view data) {
  if (errTail_) {
    errTail_->Append(data);
  } else {
    errCollected_.append(data);
  }
}

std::string Process::takeError() {
  if (errTail_) {
    const std::size_t capacity = errTail_->capacity();
    std::string kept = errTail_->Text();
    errTail_.emplace(capacity);
    return kept;
  }
  return std::exchange(errCollected_, {});
}

bool Process::collectError() {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(stderrFd_, chunk, sizeof chunk);
    if (n > 0) {
      keepError(std::string_view(chunk, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      return true;
    }
    detail::closeFd(stderrFd_);
    return false;
  }
}

Result Process::FinishOutput(bool kill) {
  if (std::optional<Result> refused = refusedWait()) {
    return std::move(*refused);
  }
  if (kill) {
    Kill();
  }
  // Nobody reads standard output any more: closing it lets a child blocked on a full pipe
  // fail its write and end.
  detail::closeFd(stdoutFd_);
  for (;;) {
    const detail::PollStep step = detail::pollChild(pidFd_, -1, stderrFd_, -1);
    if (step.error != 0) {
      Kill();
      break;
    }
    if (step.errReady) {
      collectError();
    }
    if (step.exited) {
      break;
    }
  }
  // What the exited child wrote is in the pipe already; a grandchild may keep it open.
  if (stderrFd_ >= 0) {
    if (detail::hasBytesWaiting(stderrFd_)) {
      collectError();
    }
    detail::closeFd(stderrFd_);
  }
  return reapInto(Result{}, kill ? KillReason::Cancelled : KillReason::None);
}

}  // namespace reelcraft::process
