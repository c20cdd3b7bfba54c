#include "core/process_child.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// ThreadSanitizer treats every clone as a fork and resets its own state in the new process,
// which would wreck the parent's state when the two share memory; a real fork it follows.
#if defined(__SANITIZE_THREAD__)
#define REELCRAFT_FORK_CHILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define REELCRAFT_FORK_CHILD 1
#endif
#endif

#if defined(__mips__)
#error "the kernel's sigaction starts with its flags on MIPS"
#endif

// The child's code runs on a stack and in a process the sanitizers know nothing of.
#define REELCRAFT_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

namespace reelcraft::process::detail {

namespace {

// The kernel's signal set is 64 bits wide, whatever libc's sigset_t holds.
constexpr unsigned long kKernelSigsetBytes = 8;
constexpr int kLastSignal = 64;
// The child's stack until the exec: its frames are small and it calls nothing deep.
constexpr size_t kChildStackBytes = size_t{64} * 1024;
// The exit status of a child that did not get to its program (reported through the pipe).
constexpr int kNotStarted = 127;

[[noreturn]] REELCRAFT_CHILD_CODE void exitChild() {
  ::syscall(SYS_exit_group, kNotStarted);
  __builtin_unreachable();
}

[[noreturn]] REELCRAFT_CHILD_CODE void failChild(const ChildPlan& plan, int error) {
  ::syscall(SYS_write, plan.reportTo, &error, sizeof error);
  exitChild();
}

// fd onto target without close-on-exec (dup3 refuses fd == target, so that case only clears
// the flag).
REELCRAFT_CHILD_CODE bool placeAt(int fd, int target) {
  if (fd == target) {
    return ::syscall(SYS_fcntl, fd, F_SETFD, 0) == 0;
  }
  return ::syscall(SYS_dup3, fd, target, 0) >= 0;
}

REELCRAFT_CHILD_CODE bool nullAt(int target, int flags) {
  const long fd = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", flags | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool placed = placeAt(static_cast<int>(fd), target);
  if (fd != target) {
    ::syscall(SYS_close, fd);
  }
  return placed;
}

// Standard input from its pipe or /dev/null, standard output to its pipe or /dev/null,
// standard error to its pipe, to /dev/null or after standard output. The pipes lie above 2,
// so no step overwrites a descriptor a later one reads.
REELCRAFT_CHILD_CODE bool wireStandardDescriptors(const ChildPlan& plan) {
  const bool in = plan.stdinFrom >= 0 ? placeAt(plan.stdinFrom, 0) : nullAt(STDIN_FILENO, O_RDONLY);
  const bool out =
      in && (plan.stdoutTo >= 0 ? placeAt(plan.stdoutTo, 1) : nullAt(STDOUT_FILENO, O_WRONLY));
  if (!out) {
    return false;
  }
  switch (plan.errorOutput) {
    case ErrorOutput::Discard:
      return nullAt(STDERR_FILENO, O_WRONLY);
    case ErrorOutput::Capture:
      return placeAt(plan.stderrTo, 2);
    case ErrorOutput::MergeWithOutput:
      // One pipe for both keeps the two streams in the order the child wrote them.
      return placeAt(1, 2);
  }
  return false;
}

// Descriptors that other code opened without close-on-exec stay out of the program. Marking
// them keeps the report pipe open until the exec; a kernel without the flag (before 5.11)
// closes them instead, all but the report pipe.
REELCRAFT_CHILD_CODE void keepOthersFromTheProgram(const ChildPlan& plan) {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
    return;
  }
  const auto report = static_cast<unsigned>(plan.reportTo);
  if (report > 3) {
    ::syscall(SYS_close_range, 3U, report - 1, 0U);
  }
  ::syscall(SYS_close_range, report + 1, ~0U, 0U);
}

// Handlers of the parent would run in the child until the exec; the exec resets them anyway.
// SIGPIPE goes back to its default even when the parent ignores it (an ignored signal would
// survive the exec); other ignored signals stay ignored. The kernel's sigaction starts with
// the handler (on every architecture but MIPS, which this does not build for) and fits in 32
// bytes; all zeros is SIG_DFL with no flags.
REELCRAFT_CHILD_CODE void resetSignals() {
  for (int sig = 1; sig <= kLastSignal; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) {
      continue;
    }
    unsigned long current[32 / sizeof(unsigned long)] = {};
    if (::syscall(SYS_rt_sigaction, sig, nullptr, current, kKernelSigsetBytes) != 0) {
      continue;
    }
    const auto handler = current[0];
    if (sig == SIGPIPE || (handler != reinterpret_cast<unsigned long>(SIG_DFL) &&
                           handler != reinterpret_cast<unsigned long>(SIG_IGN))) {
      const unsigned long defaults[32 / sizeof(unsigned long)] = {};
      ::syscall(SYS_rt_sigaction, sig, defaults, nullptr, kKernelSigsetBytes);
    }
  }
}

// The PATH search's rules: a candidate that is missing (or not a directory, or gone stale)
// sends the search on; a candidate that may not be executed does too, but is what the search
// reports when nothing runs; any other failure ends it.
[[noreturn]] REELCRAFT_CHILD_CODE void execFirstRunnable(const ChildPlan& plan) {
  int error = ENOENT;
  bool denied = false;
  for (char* const* program = plan.programs; *program != nullptr; ++program) {
    ::syscall(SYS_execve, *program, plan.argv, plan.envp);
    error = errno;
    switch (error) {
      case EACCES:
        denied = true;
        break;
      case ENOENT:
      case ENOTDIR:
      case ESTALE:
      case ENODEV:
      case ETIMEDOUT:
        break;
      default:
        failChild(plan, error);
    }
  }
  failChild(plan, denied ? EACCES : error);
}

REELCRAFT_CHILD_CODE int runChild(void* argument) {
  const ChildPlan& plan = *static_cast<const ChildPlan*>(argument);
  // Its own process group (its pid is the group id), so that a kill also reaches what a
  // wrapper script or the tool itself started.
  if (::syscall(SYS_setpgid, 0, 0) != 0) {
    failChild(plan, errno);
  }
  if (!wireStandardDescriptors(plan)) {
    failChild(plan, errno);
  }
  keepOthersFromTheProgram(plan);
  resetSignals();
  // Killed, not asked, when the thread that spawned it ends: that is when this application
  // dies, and a tool that could catch a softer signal might write on into a staged file.
  if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0UL, 0UL, 0UL) != 0) {
    failChild(plan, errno);
  }
  // A parent that died before the request above was made sends no signal: the child has been
  // handed to another process by then, so it ends here (nobody reads a report any more).
  if (::syscall(SYS_getppid) != plan.parent) {
    exitChild();
  }
  const unsigned long none = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kKernelSigsetBytes);
  execFirstRunnable(plan);
}

}  // namespace

pid_t startChild(const ChildPlan& plan) {
  sigset_t all;
  sigfillset(&all);
  sigset_t saved;
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  pid_t pid = -1;
  int error = 0;
#ifdef REELCRAFT_FORK_CHILD
  pid = ::fork();
  if (pid == 0) {
    runChild(const_cast<ChildPlan*>(&plan));
  }
  error = errno;
#else
  // Like vfork: the child shares this memory and this thread waits until it has executed its
  // program or exited, so the plan and the stack stay valid and untouched meanwhile.
  void* stack = ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    error = errno;
  } else {
    pid = ::clone(runChild, static_cast<char*>(stack) + kChildStackBytes,
                  CLONE_VM | CLONE_VFORK | SIGCHLD, const_cast<ChildPlan*>(&plan));
    error = errno;
    ::munmap(stack, kChildStackBytes);
  }
#endif
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return pid;
}

}  // namespace reelcraft::process::detail
