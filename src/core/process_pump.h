#pragma once

// The poll step of reading a child's output: one poll() over the child's pidfd and its open
// output pipes, telling which of them are ready. Process::Pump, ReadOutput and FinishOutput
// (process_pump.cpp) loop over it.
//
// Internal to the process code. Thread contract: a plain function; each descriptor is polled
// by one thread at a time.

#include <chrono>

#include "core/process.h"

namespace reelcraft::process::detail {

// What one poll found. A descriptor left out (-1) is never ready.
struct PollStep {
  int error = 0;          // errno of a failed poll; an interrupted poll finds nothing instead
  bool exited = false;    // the pidfd is readable: the child has exited
  bool outReady = false;  // standard output has bytes, or its end or an error, to read
  bool errReady = false;  // the same for standard error
};

// Polls whichever of the pidfd and the two pipes are open (>= 0), for at most `timeout`
// milliseconds (-1: until one of them is ready).
PollStep pollChild(int pidFd, int outFd, int errFd, int timeout);

// Milliseconds left until the deadline, rounded up and capped at INT_MAX; 0 once it has passed.
int millisecondsLeft(Clock::time_point deadline);

}  // namespace reelcraft::process::detail
