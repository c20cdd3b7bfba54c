#include "core/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace reelcraft::process {

namespace {

constexpr size_t kReadChunk = size_t{64} * 1024;

// The untranslated system text for an errno value ("No such file or directory"); unlike
// strerror it is thread-safe and does not depend on the locale.
std::string errnoText(int error) {
  const char* text = ::strerrordesc_np(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

// "signal: killed", "signal: terminated", "signal: segmentation fault".
std::string signalText(int sig) {
  const char* text = ::sigdescr_np(sig);
  std::string description = text != nullptr ? text : "signal " + std::to_string(sig);
  if (!description.empty() && description[0] >= 'A' && description[0] <= 'Z') {
    description[0] = static_cast<char>(description[0] - 'A' + 'a');
  }
  return "signal: " + description;
}

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Moves a descriptor above 0..2: if the parent runs with a standard descriptor closed, a new
// pipe can land there, and the child's dup2 steps would then overwrite one another.
bool raiseAboveStdio(int& fd) {
  if (fd > 2) {
    return true;
  }
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  ::close(fd);
  errno = error;
  fd = moved;
  return moved >= 0;
}

// pipe2 with close-on-exec set atomically, so a child spawned by another thread at the same
// moment never inherits either end.
bool makePipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ends[0] = ends[1] = -1;
    return false;
  }
  return raiseAboveStdio(ends[0]) && raiseAboveStdio(ends[1]);
}

void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
}

int pidfdOpen(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void pidfdKill(int pidFd) {
  ::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0);
}

// True once the process behind the pidfd has exited (it may still wait to be reaped).
bool hasExited(int pidFd) {
  pollfd fd{pidFd, POLLIN, 0};
  return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}

pid_t waitForExit(pid_t pid, int& status) {
  pid_t got = -1;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  return got;
}

// The inherited environment with the extra variables added or replaced. The strings own the
// text; the pointer vector handed to posix_spawn refers into them.
struct Environment {
  std::vector<std::string> owned;
  std::vector<char*> pointers;

  explicit Environment(const std::vector<std::pair<std::string, std::string>>& extra) {
    auto overridden = [&](std::string_view name) {
      return std::any_of(extra.begin(), extra.end(),
                         [&](const auto& entry) { return entry.first == name; });
    };
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!overridden(text.substr(0, text.find('=')))) {
        pointers.push_back(*entry);
      }
    }
    for (size_t i = 0; i < extra.size(); ++i) {
      // A later entry for the same name wins.
      const bool replacedLater =
          std::any_of(extra.begin() + static_cast<std::ptrdiff_t>(i) + 1, extra.end(),
                      [&](const auto& entry) { return entry.first == extra[i].first; });
      if (!replacedLater) {
        owned.push_back(extra[i].first + "=" + extra[i].second);
      }
    }
    for (auto& text : owned) {
      pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnActions() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// Why Pump killed the child; the first reason wins.
enum class KillReason { None, Cancelled, Deadline };

// Fills error, exitCode, signal, cancelled and timedOut from a wait status.
void describeStatus(int status, KillReason reason, Result& result);

}  // namespace

Process Process::Start(const Command& command) {
  Process process;
  process.output_ = command.output;
  if (command.errorTailBytes > 0) {
    process.errTail_.emplace(command.errorTailBytes);
  }
  if (command.argv.empty() || command.argv[0].empty()) {
    process.startError_ = "empty command";
    return process;
  }
  const std::string& program = command.argv[0];

  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  auto closeAll = [&] {
    for (int* fd : {&inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]}) {
      closeFd(*fd);
    }
  };
  auto fail = [&](int error) {
    closeAll();
    process.startError_ = program + ": " + errnoText(error);
    return std::move(process);
  };

  const bool pipeOut = command.output != Output::Discard;
  if (command.input == Input::Pipe && !makePipe(inPipe)) {
    return fail(errno);
  }
  if (pipeOut && !makePipe(outPipe)) {
    process.outputPipeFailed_ = true;  // callers name this failure apart from a failed spawn
    return fail(errno);
  }
  if (command.errorOutput == ErrorOutput::Capture && !makePipe(errPipe)) {
    return fail(errno);
  }

  SpawnActions spawn;
  posix_spawn_file_actions_t* actions = &spawn.actions;
  if (inPipe[0] >= 0) {
    posix_spawn_file_actions_adddup2(actions, inPipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (outPipe[1] >= 0) {
    posix_spawn_file_actions_adddup2(actions, outPipe[1], 1);
  } else {
    posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
  }
  switch (command.errorOutput) {
    case ErrorOutput::Discard:
      posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
      break;
    case ErrorOutput::Capture:
      posix_spawn_file_actions_adddup2(actions, errPipe[1], 2);
      break;
    case ErrorOutput::MergeWithOutput:
      // One pipe for both keeps the two streams in the order the child wrote them.
      posix_spawn_file_actions_adddup2(actions, 1, 2);
      break;
  }
  // Descriptors that other code opened without close-on-exec stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(actions, 3);

  // The child starts with no blocked signal and SIGPIPE at its default, whatever this process
  // or the spawning thread has set up (an ignored signal would survive the exec).
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&spawn.attr, &none);
  posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
  // Its own process group (its pid is the group id), so that a kill also reaches what a
  // wrapper script or the tool itself started.
  posix_spawnattr_setpgroup(&spawn.attr, 0);
  posix_spawnattr_setflags(&spawn.attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  argv.reserve(command.argv.size() + 1);
  for (const auto& arg : command.argv) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  std::optional<Environment> environment;
  if (!command.extraEnv.empty()) {
    environment.emplace(command.extraEnv);
  }
  char** envp = environment ? environment->pointers.data() : environ;

  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, program.c_str(), actions, &spawn.attr, argv.data(), envp);
  closeFd(inPipe[0]);
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  if (rc != 0) {
    return fail(rc);
  }

  // Until it is reaped the child's pid cannot be reused, so opening the pidfd now is safe.
  const int pidFd = pidfdOpen(pid);
  if (pidFd < 0) {
    const int error = errno;
    ::kill(-pid, SIGKILL);  // the group, while its leader is unreaped
    int status = 0;
    waitForExit(pid, status);
    closeAll();
    process.startError_ = program + ": pidfd_open: " + errnoText(error);
    return process;
  }

  for (int fd : {outPipe[0], errPipe[0]}) {
    if (fd >= 0) {
      setNonBlocking(fd);
    }
  }
  process.pid_ = pid;
  process.pidFd_ = pidFd;
  process.reaping_ = std::make_unique<Reaping>();
  process.stdinFd_ = inPipe[1];
  process.stdoutFd_ = outPipe[0];
  process.stderrFd_ = errPipe[0];
  return process;
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidFd_(std::exchange(other.pidFd_, -1)),
      stdinFd_(std::exchange(other.stdinFd_, -1)),
      stdoutFd_(std::exchange(other.stdoutFd_, -1)),
      stderrFd_(std::exchange(other.stderrFd_, -1)),
      output_(other.output_),
      startError_(std::move(other.startError_)),
      errCollected_(std::move(other.errCollected_)),
      errTail_(std::move(other.errTail_)),
      outputPipeFailed_(std::exchange(other.outputPipeFailed_, false)),
      reaping_(std::move(other.reaping_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    reset();
    pid_ = std::exchange(other.pid_, -1);
    pidFd_ = std::exchange(other.pidFd_, -1);
    stdinFd_ = std::exchange(other.stdinFd_, -1);
    stdoutFd_ = std::exchange(other.stdoutFd_, -1);
    stderrFd_ = std::exchange(other.stderrFd_, -1);
    output_ = other.output_;
    startError_ = std::move(other.startError_);
    errCollected_ = std::move(other.errCollected_);
    errTail_ = std::move(other.errTail_);
    outputPipeFailed_ = std::exchange(other.outputPipeFailed_, false);
    reaping_ = std::move(other.reaping_);
  }
  return *this;
}

Process::~Process() {
  reset();
}

void Process::reset() noexcept {
  if (pid_ > 0 && !reaped()) {
    Kill();
    int status = 0;
    reap(status);
  }
  closeFd(stdinFd_);
  closeFd(stdoutFd_);
  closeFd(stderrFd_);
  closeFd(pidFd_);
  pid_ = -1;
  reaping_.reset();
  startError_.clear();
  errCollected_.clear();
  errTail_.reset();
  outputPipeFailed_ = false;
}

void Process::Kill() {
  if (pidFd_ < 0) {
    return;
  }
  {
    // The group id is the leader's pid, reserved only until the leader is reaped: the reaper
    // takes this lock, so the group signalled here is still ours. A leader that has exited on
    // its own takes nothing with it; what it left running is not ours to end.
    const std::lock_guard lock(reaping_->mutex);
    if (!reaping_->reaped && !hasExited(pidFd_)) {
      ::kill(-pid_, SIGKILL);
    }
  }
  // The leader itself, also if it moved to another group. A pidfd names this child only, even
  // after it was reaped and its pid reused; signalling an exited child is a harmless ESRCH.
  pidfdKill(pidFd_);
}

bool Process::reaped() const {
  const std::lock_guard lock(reaping_->mutex);
  return reaping_->reaped;
}

pid_t Process::reap(int& status) {
  pid_t got = -1;
  int error = 0;
  {
    const std::lock_guard lock(reaping_->mutex);
    got = waitForExit(pid_, status);
    error = errno;
    reaping_->reaped = true;
  }
  errno = error;  // for the caller's report of a failed wait
  return got;
}

bool Process::WriteInput(std::string_view data) {
  if (stdinFd_ < 0) {
    return false;
  }
  // A write to a pipe whose reader is gone raises SIGPIPE in the writing thread. Ignoring the
  // signal process-wide would change the behaviour of unrelated code, so this thread blocks it
  // for the write and takes back a SIGPIPE the write itself raised (one that was pending
  // before is left alone).
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t oldMask;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &oldMask);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

  bool ok = true;
  while (!data.empty()) {
    const ssize_t n = ::write(stdinFd_, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EPIPE && !wasPending) {
      const timespec zero{};
      while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    ok = false;
    break;
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  return ok;
}

void Process::CloseInput() {
  closeFd(stdinFd_);
}

Result Process::Pump(const std::function<void(std::string_view)>& onOutput,
                     const std::stop_token& stop, Deadline deadline) {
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

  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
  auto deliver = [&](int fd, const char* data, size_t size) {
    if (fd == stderrFd_) {
      keepError(std::string_view(data, size));
    } else if (output_ == Output::Stream) {
      if (onOutput) {
        onOutput(std::string_view(data, size));
      }
    } else {
      result.out.append(data, size);
    }
  };
  // Reads one chunk, or at most `limit` bytes; false once the pipe is at its end.
  auto readOnce = [&](int& fd, size_t limit) {
    const ssize_t n = ::read(fd, buffer.get(), std::min(limit, kReadChunk));
    if (n > 0) {
      deliver(fd, buffer.get(), static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return true;
    }
    closeFd(fd);
    return false;
  };
  // After the child's exit everything it wrote is already in the pipe: read exactly that and
  // no more, since a grandchild may hold the write end open and keep writing.
  auto drainExited = [&](int& fd) {
    if (fd < 0) {
      return;
    }
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) == 0) {
      size_t left = static_cast<size_t>(std::max(available, 0));
      while (left > 0 && fd >= 0) {
        const ssize_t n = ::read(fd, buffer.get(), std::min(left, kReadChunk));
        if (n > 0) {
          deliver(fd, buffer.get(), static_cast<size_t>(n));
          left -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;
        }
      }
    }
    closeFd(fd);
  };

  bool deadlineHit = false;
  for (;;) {
    int timeout = -1;
    if (deadline && !deadlineHit) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) {
        deadlineHit = true;
        killFor(KillReason::Deadline);
      } else {
        timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
      }
    }

    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {pidFd_, POLLIN, 0};
    for (int fd : {stdoutFd_, stderrFd_}) {
      if (fd >= 0) {
        fds[count++] = {fd, POLLIN, 0};
      }
    }
    const int ready = ::poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Nothing sensible is left to wait on: make sure the child ends, then reap it.
      Kill();
      break;
    }
    for (nfds_t i = 1; i < count; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        readOnce(fds[i].fd == stdoutFd_ ? stdoutFd_ : stderrFd_, kReadChunk);
      }
    }
    if ((fds[0].revents & POLLIN) != 0) {
      break;  // the child has exited
    }
  }
  drainExited(stdoutFd_);
  drainExited(stderrFd_);
  stopCallback.reset();
  result.err = takeError();

  int status = 0;
  const pid_t got = reap(status);
  if (got < 0) {
    result.error = "wait: " + errnoText(errno);
    return result;
  }
  describeStatus(status, reason.load(), result);
  return result;
}

namespace {

void describeStatus(int status, KillReason reason, Result& result) {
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
}

}  // namespace

std::ptrdiff_t Process::ReadOutput(std::span<char> into) {
  if (stdoutFd_ < 0) {
    return 0;
  }
  for (;;) {
    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = {stdoutFd_, POLLIN, 0};
    if (stderrFd_ >= 0) {
      fds[count++] = {stderrFd_, POLLIN, 0};
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -errno;
    }
    if (count > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      collectError();
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      continue;
    }
    const ssize_t n = ::read(stdoutFd_, into.data(), into.size());
    if (n > 0) {
      return n;
    }
    if (n == 0) {
      closeFd(stdoutFd_);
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
    closeFd(stderrFd_);
    return false;
  }
}

Result Process::FinishOutput(bool kill) {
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
  if (kill) {
    Kill();
  }
  // Nobody reads standard output any more: closing it lets a child blocked on a full pipe
  // fail its write and end.
  closeFd(stdoutFd_);
  for (;;) {
    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = {pidFd_, POLLIN, 0};
    if (stderrFd_ >= 0) {
      fds[count++] = {stderrFd_, POLLIN, 0};
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      Kill();
      break;
    }
    if (count > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      collectError();
    }
    if ((fds[0].revents & POLLIN) != 0) {
      break;  // the child has exited
    }
  }
  // What the exited child wrote is in the pipe already; a grandchild may keep it open.
  if (stderrFd_ >= 0) {
    int available = 0;
    if (::ioctl(stderrFd_, FIONREAD, &available) == 0 && available > 0) {
      collectError();
    }
    closeFd(stderrFd_);
  }
  result.err = takeError();
  int status = 0;
  if (reap(status) < 0) {
    result.error = "wait: " + errnoText(errno);
    return result;
  }
  describeStatus(status, kill ? KillReason::Cancelled : KillReason::None, result);
  return result;
}

Result Run(const Command& command, const std::stop_token& stop, Deadline deadline) {
  Process process = Process::Start(command);
  // Nobody can write to the child here: let it read end of input at once.
  process.CloseInput();
  return process.Wait(stop, deadline);
}

Result Output(std::vector<std::string> argv, const std::stop_token& stop, Deadline deadline) {
  Command command;
  command.argv = std::move(argv);
  command.output = Output::Capture;
  command.errorOutput = ErrorOutput::Discard;
  return Run(command, stop, deadline);
}

Result CombinedOutput(std::vector<std::string> argv, const std::stop_token& stop,
                      Deadline deadline) {
  Command command;
  command.argv = std::move(argv);
  command.output = Output::Capture;
  command.errorOutput = ErrorOutput::MergeWithOutput;
  return Run(command, stop, deadline);
}

LineSplitter::LineSplitter(std::function<void(std::string_view)> onLine)
    : onLine_(std::move(onLine)) {}

void LineSplitter::Feed(std::string_view chunk) {
  auto emit = [this](std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    onLine_(line);
  };
  size_t start = 0;
  for (size_t end = chunk.find('\n'); end != std::string_view::npos;
       end = chunk.find('\n', start)) {
    const std::string_view piece = chunk.substr(start, end - start);
    start = end + 1;
    if (pending_.empty()) {
      emit(piece);
    } else {
      pending_.append(piece);
      const std::string line = std::move(pending_);
      pending_.clear();
      emit(line);
    }
  }
  pending_.append(chunk.substr(start));
}

void LineSplitter::Finish() {
  if (!pending_.empty()) {
    const std::string line = std::move(pending_);
    pending_.clear();
    onLine_(line);
  }
}

std::string PathArg(std::string_view path) {
  if (!path.empty() && path.front() == '-') {
    return "./" + std::string(path);
  }
  return std::string(path);
}

}  // namespace reelcraft::process
