#include "core/process.h"

#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
#include <utility>

#include "core/process_pipes.h"
#include "core/process_spawn.h"
#include "core/text.h"

namespace reelcraft::process {

using detail::closeFd;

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

  // Whatever the start leaves of the pipes is closed when `pipes` goes.
  detail::ChildPipes pipes;
  if (!pipes.Open(command, process.outputPipeFailed_)) {
    // outputPipeFailed_ is set when it was standard output's pipe: callers name that apart.
    process.startError_ = command.argv[0] + ": " + detail::errnoText(errno);
    return process;
  }
  detail::SpawnedChild child = detail::spawnChild(command, pipes);
  if (child.pidFd < 0) {
    process.startError_ = std::move(child.error);
    return process;
  }
  if (!command.logLabel.empty()) {
    logging::Debug(command.logCategory, "%s %s", command.logLabel,
                   utils::JoinTexts(command.argv, " "));
  }
  for (int fd : {pipes.out[0], pipes.err[0]}) {
    if (fd >= 0) {
      detail::setNonBlocking(fd);
    }
  }
  process.pid_ = child.pid;
  process.pidFd_ = child.pidFd;
  process.reaping_ = std::make_unique<Reaping>();
  process.stdinFd_ = std::exchange(pipes.in[1], -1);
  process.stdoutFd_ = std::exchange(pipes.out[0], -1);
  process.stderrFd_ = std::exchange(pipes.err[0], -1);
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
    if (!reaping_->reaped && !detail::hasExited(pidFd_)) {
      ::kill(-pid_, SIGKILL);
    }
  }
  // The leader itself, also if it moved to another group. A pidfd names this child only, even
  // after it was reaped and its pid reused; signalling an exited child is a harmless ESRCH.
  detail::pidfdKill(pidFd_);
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
    got = detail::waitForExit(pid_, status);
    error = errno;
    reaping_->reaped = true;
  }
  errno = error;  // for the caller's report of a failed wait
  return got;
}

bool Process::WriteInput(std::string_view data) {
  return stdinFd_ >= 0 && detail::writeAll(stdinFd_, data);
}

void Process::CloseInput() {
  closeFd(stdinFd_);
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
