#include "core/process_spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/process_child.h"

extern char** environ;

namespace reelcraft::process::detail {

namespace {

int pidfdOpen(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// The inherited environment with the extra variables added or replaced. The strings own the
// text; the pointer vector handed to the child refers into them.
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

// The paths the PATH search tries for the program, in order: the name itself when it holds a
// slash, else the name in each PATH directory (an empty entry is the working directory; with
// no PATH, the system's default one).
std::vector<std::string> programCandidates(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return {program};
  }
  const char* path = ::getenv("PATH");
  const std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  size_t start = 0;
  while (true) {
    const size_t end = dirs.find(':', start);
    const std::string_view dir = dirs.substr(start, end - start);
    candidates.push_back(dir.empty() ? program : std::string(dir) + "/" + program);
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return candidates;
}

std::vector<char*> pointersTo(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// The errno a child wrote before it exited without running its program; nullopt once the
// exec closed the pipe.
std::optional<int> readStartReport(int fd) {
  int error = 0;
  ssize_t got = -1;
  do {
    got = ::read(fd, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof error)) {
    return std::nullopt;
  }
  return error;
}

}  // namespace

std::string errnoText(int error) {
  const char* text = ::strerrordesc_np(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

SpawnedChild spawnChild(const Command& command, ChildPipes& pipes) {
  const std::string& program = command.argv[0];
  const std::vector<std::string> candidates = programCandidates(program);
  const std::vector<char*> programs = pointersTo(candidates);
  const std::vector<char*> argv = pointersTo(command.argv);
  std::optional<Environment> environment;
  if (!command.extraEnv.empty()) {
    environment.emplace(command.extraEnv);
  }
  const ChildPlan plan{.programs = programs.data(),
                       .argv = argv.data(),
                       .envp = environment ? environment->pointers.data() : environ,
                       .stdinFrom = pipes.in[0],
                       .stdoutTo = pipes.out[1],
                       .stderrTo = pipes.err[1],
                       .errorOutput = command.errorOutput,
                       .parent = ::getpid(),
                       .reportTo = pipes.report[1]};

  SpawnedChild child;
  child.pid = startChild(plan);
  const int startError = errno;
  pipes.CloseChildEnds();
  if (child.pid < 0) {
    return {.error = program + ": " + errnoText(startError)};
  }
  // The child's copy of the report pipe closes at its exec; a failed step wrote its errno.
  if (const std::optional<int> failed = readStartReport(pipes.report[0])) {
    int status = 0;
    waitForExit(child.pid, status);
    return {.error = program + ": " + errnoText(*failed)};
  }

  // Until it is reaped the child's pid cannot be reused, so opening the pidfd now is safe.
  child.pidFd = pidfdOpen(child.pid);
  if (child.pidFd < 0) {
    const int error = errno;
    ::kill(-child.pid, SIGKILL);  // the group, while its leader is unreaped
    int status = 0;
    waitForExit(child.pid, status);
    return {.error = program + ": pidfd_open: " + errnoText(error)};
  }
  return child;
}

void pidfdKill(int pidFd) {
  ::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0);
}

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

}  // namespace reelcraft::process::detail
