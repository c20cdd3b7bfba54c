#include "core/process_pipes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace reelcraft::process::detail {

namespace {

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

// Asks for a pipe buffer of at least `bytes`, at most what an unprivileged process may have;
// a refusal keeps the size the pipe has.
void growPipe(int fd, std::size_t bytes) {
  std::size_t wanted = bytes;
  if (FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "re")) {
    unsigned long most = 0;
    if (std::fscanf(limit, "%lu", &most) == 1 && most > 0) {
      wanted = std::min<std::size_t>(wanted, most);
    }
    std::fclose(limit);
  }
  const int current = ::fcntl(fd, F_GETPIPE_SZ);
  if (current >= 0 && static_cast<std::size_t>(current) >= wanted) {
    return;
  }
  ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(std::min<std::size_t>(wanted, 1U << 30)));
}

}  // namespace

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
}

ChildPipes::~ChildPipes() {
  for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &report[0], &report[1]}) {
    closeFd(*fd);
  }
}

bool ChildPipes::Open(const Command& command, bool& outputFailed) {
  if (command.input == Input::Pipe && !makePipe(in)) {
    return false;
  }
  if (command.output != Output::Discard && !makePipe(out)) {
    outputFailed = true;
    return false;
  }
  if (command.output != Output::Discard && command.outputPipeBytes > 0) {
    growPipe(out[0], command.outputPipeBytes);
  }
  if (command.errorOutput == ErrorOutput::Capture && !makePipe(err)) {
    return false;
  }
  return makePipe(report);
}

void ChildPipes::CloseChildEnds() {
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  closeFd(report[1]);
}

bool readChunk(int& fd, std::span<char> buffer, const ChunkSink& sink) {
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  if (n > 0) {
    sink(std::string_view(buffer.data(), static_cast<size_t>(n)));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
    return true;
  }
  closeFd(fd);
  return false;
}

void drainAndClose(int& fd, std::span<char> buffer, const ChunkSink& sink) {
  if (fd < 0) {
    return;
  }
  int available = 0;
  if (::ioctl(fd, FIONREAD, &available) == 0) {
    size_t left = static_cast<size_t>(std::max(available, 0));
    while (left > 0 && fd >= 0) {
      const ssize_t n = ::read(fd, buffer.data(), std::min(left, buffer.size()));
      if (n > 0) {
        sink(std::string_view(buffer.data(), static_cast<size_t>(n)));
        left -= static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }
  closeFd(fd);
}

bool hasBytesWaiting(int fd) {
  int available = 0;
  return ::ioctl(fd, FIONREAD, &available) == 0 && available > 0;
}

bool writeAll(int fd, std::string_view data) {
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
    const ssize_t n = ::write(fd, data.data(), data.size());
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

}  // namespace reelcraft::process::detail
