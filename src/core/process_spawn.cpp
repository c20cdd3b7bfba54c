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
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace reelcraft::process::detail {

namespace {

int pidfdOpen(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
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

// Standard input from its pipe or /dev/null, standard output to its pipe or /dev/null,
// standard error to its pipe, to /dev/null or after standard output; nothing else inherited.
void wireDescriptors(posix_spawn_file_actions_t* actions, const Command& command,
                     const ChildPipes& pipes) {
  if (pipes.in[0] >= 0) {
    posix_spawn_file_actions_adddup2(actions, pipes.in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (pipes.out[1] >= 0) {
    posix_spawn_file_actions_adddup2(actions, pipes.out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
  }
  switch (command.errorOutput) {
    case ErrorOutput::Discard:
      posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
      break;
    case ErrorOutput::Capture:
      posix_spawn_file_actions_adddup2(actions, pipes.err[1], 2);
      break;
    case ErrorOutput::MergeWithOutput:
      // One pipe for both keeps the two streams in the order the child wrote them.
      posix_spawn_file_actions_adddup2(actions, 1, 2);
      break;
  }
  // Descriptors that other code opened without close-on-exec stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(actions, 3);
}

// The child starts with no blocked signal and SIGPIPE at its default, whatever this process
// or the spawning thread has set up (an ignored signal would survive the exec).
void setSignalsAndGroup(posix_spawnattr_t* attr) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setsigdefault(attr, &defaults);
  // Its own process group (its pid is the group id), so that a kill also reaches what a
  // wrapper script or the tool itself started.
  posix_spawnattr_setpgroup(attr, 0);
  posix_spawnattr_setflags(attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

std::vector<char*> argvPointers(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::string errnoText(int error) {
  const char* text = ::strerrordesc_np(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

SpawnedChild spawnChild(const Command& command, ChildPipes& pipes) {
  const std::string& program = command.argv[0];
  SpawnActions spawn;
  wireDescriptors(&spawn.actions, command, pipes);
  setSignalsAndGroup(&spawn.attr);
  std::vector<char*> argv = argvPointers(command.argv);
  std::optional<Environment> environment;
  if (!command.extraEnv.empty()) {
    environment.emplace(command.extraEnv);
  }
  char** envp = environment ? environment->pointers.data() : environ;

  SpawnedChild child;
  const int rc =
      ::posix_spawnp(&child.pid, program.c_str(), &spawn.actions, &spawn.attr, argv.data(), envp);
  pipes.CloseChildEnds();
  if (rc != 0) {
    return {.error = program + ": " + errnoText(rc)};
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
