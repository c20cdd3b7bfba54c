// Cost of one child-process run through Process (pipes, pidfd, poll loop, reaping) against a
// bare posix_spawn + waitpid of the same program, which is the floor for any runner.

#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include "core/process.h"

extern char** environ;

namespace {

namespace proc = reelcraft::process;

constexpr const char* kProgram = "/bin/true";

void BM_BarePosixSpawn(benchmark::State& state) {
  char* argv[] = {const_cast<char*>(kProgram), nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    if (::posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_BarePosixSpawn)->UseRealTime();

// Starts and reaps the command once per iteration (closing its input pipe, if it has one).
void spawnAndReap(benchmark::State& state, const proc::Command& command) {
  for (auto _ : state) {
    proc::Process process = proc::Process::Start(command);
    process.CloseInput();
    const proc::Result result = process.Wait();
    if (!result.ok()) {
      state.SkipWithError(result.error.c_str());
      break;
    }
  }
}

// Output discarded: the runner's own overhead (pidfd, /dev/null redirections, poll, reap).
void BM_ProcessDiscard(benchmark::State& state) {
  spawnAndReap(state, {.argv = {kProgram}, .output = proc::Output::Discard});
}
BENCHMARK(BM_ProcessDiscard)->UseRealTime();

// The usual probe shape: standard output captured through a pipe.
void BM_ProcessCapture(benchmark::State& state) {
  spawnAndReap(state, {.argv = {kProgram}});
}
BENCHMARK(BM_ProcessCapture)->UseRealTime();

// Both streams captured plus an input pipe: the most descriptors a run uses.
void BM_ProcessAllPipes(benchmark::State& state) {
  spawnAndReap(
      state,
      {.argv = {kProgram}, .input = proc::Input::Pipe, .errorOutput = proc::ErrorOutput::Capture});
}
BENCHMARK(BM_ProcessAllPipes)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
