#pragma once

// The child's side of a spawn: what runs in the new process between its creation and the
// exec of the tool. It shares the parent's memory until the exec (a vfork-style clone), so it
// makes system calls only: no allocation, no lock, no libc state, no sanitizer hook.
//
// In that window the child wires its standard descriptors, marks every other descriptor
// close-on-exec, leads a process group of its own, resets the signals the parent handles (and
// SIGPIPE) to their defaults, asks the kernel for SIGKILL when the thread that spawned it ends
// (PR_SET_PDEATHSIG), checks that the parent is still the one that spawned it, unblocks every
// signal and executes the first program of the PATH candidates that the system will run.
//
// Internal to the process code. Thread contract: startChild may run on any thread at the same
// time as another; each call owns its plan.

#include <sys/types.h>

#include "core/process.h"

namespace reelcraft::process::detail {

// Everything the child needs, prepared by the parent.
struct ChildPlan {
  // The paths to try, in the PATH search's order, ending in a null pointer.
  char* const* programs = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int stdinFrom = -1;  // the read end of the input pipe, or -1 for /dev/null
  int stdoutTo = -1;   // the write end of the output pipe, or -1 for /dev/null
  int stderrTo = -1;   // the write end of the error pipe (ErrorOutput::Capture)
  ErrorOutput errorOutput = ErrorOutput::Discard;
  pid_t parent = -1;  // this process, as the child must see it as its parent
  // The write end of a close-on-exec pipe: a failed step writes its errno there; a successful
  // exec closes it, so the parent reads end of file.
  int reportTo = -1;
};

// Starts the child with all signals blocked in the calling thread meanwhile, so that no
// handler of the parent can run in the child. Returns its pid, or -1 with errno set. When it
// returns, the child has executed its program or failed (reported through reportTo), or, in
// builds whose sanitizer cannot follow a shared-memory child, is on its way there in a
// forked copy.
pid_t startChild(const ChildPlan& plan);

}  // namespace reelcraft::process::detail
