#pragma once

// Starting a child and watching it through a pidfd: the standard descriptors wired to the
// pipes (or /dev/null), no other descriptor inherited, signals at their defaults, a process
// group of its own, death by SIGKILL when the spawning thread ends, and the environment with
// the command's extra variables. The child's side is in process_child.h.
//
// Internal to the process code. Thread contract: plain functions; spawnChild may run on any
// thread at the same time as another (every pipe is close-on-exec).

#include <sys/types.h>

#include <string>

#include "core/process.h"
#include "core/process_pipes.h"

namespace reelcraft::process::detail {

// The untranslated system text for an errno value ("No such file or directory"); unlike
// strerror it is thread-safe and does not depend on the locale.
std::string errnoText(int error);

// A spawned child: its pid and a pidfd for it, or the text of the failed start
// ("ffprobe: No such file or directory").
struct SpawnedChild {
  pid_t pid = -1;
  int pidFd = -1;
  std::string error;
};

// Spawns the command's program with the child's ends of the pipes, which are closed here
// once the child has them. A child whose pidfd cannot be opened is killed and reaped.
//
// The child is killed when the thread that called this ends (not only when the process
// does): a caller on a short-lived thread must keep that thread alive while the child is
// wanted, or spawn from a thread that lives as long as the child.
SpawnedChild spawnChild(const Command& command, ChildPipes& pipes);

void pidfdKill(int pidFd);

// True once the process behind the pidfd has exited (it may still wait to be reaped).
bool hasExited(int pidFd);

// waitpid, retried when a signal interrupts it.
pid_t waitForExit(pid_t pid, int& status);

}  // namespace reelcraft::process::detail
