// What a conversion costs when it goes through the job queue (Add, the worker, the executor
// with its progress reading and the queue's progress bookkeeping) against running ffmpeg by
// hand with the same argument list, on a 20-second 720p file. The two alternate within every
// round, in changing order, so that both see the same machine; the target is a wall-time
// ratio (queued / by hand) within 1.02. Wall time on a busy machine swings with the load, so
// the median round is reported next to the totals, together with the CPU time this process
// itself spends per conversion (the queue's whole overhead) and ffmpeg's own CPU time.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/convert/convert_args.h"
#include "core/convert/job_config.h"
#include "core/convert/job_creation.h"
#include "core/convert/queue_executor.h"
#include "core/media/probe.h"
#include "core/process.h"
#include "core/queue/queue.h"

namespace {

namespace fs = std::filesystem;
using namespace reelcraft;
using Clock = std::chrono::steady_clock;

class Fixture {
 public:
  Fixture() {
    dir_ = fs::temp_directory_path() / ("reelcraft-queued-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    input_ = (dir_ / "source 720p.mp4").string();
    const process::Result made =
        process::CombinedOutput({"ffmpeg",
                                 "-y",
                                 "-hide_banner",
                                 "-loglevel",
                                 "error",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "testsrc2=size=1280x720:rate=25:duration=20",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=440:sample_rate=48000:duration=20",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "veryfast",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-c:a",
                                 "aac",
                                 "-shortest",
                                 input_});
    if (!made.ok()) {
      error_ = "making the fixture failed: " + made.error + " " + made.out;
      return;
    }
    const Expected<videoSource> source = probeVideo(input_);
    if (!source) {
      error_ = "probing the fixture failed: " + source.error().message;
      return;
    }
    convertConfig settings = startConvertConfig();
    settings.OutputBase = "queued";
    job_ = *singleConvertJob(settings, &*source);
    const Expected<queuedConversion> read = readConvertJobConfig(job_.Config);
    args_ = buildConvertArgs(read->settings, read->inputs);
    args_.insert(args_.begin(), "ffmpeg");
  }
  ~Fixture() { fs::remove_all(dir_); }

  const std::string& error() const { return error_; }
  const queue::Job& job() const { return job_; }
  const std::vector<std::string>& args() const { return args_; }

 private:
  fs::path dir_;
  std::string input_;
  std::string error_;
  queue::Job job_;
  std::vector<std::string> args_;
};

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double cpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto toSeconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

// Wall time, CPU time of this process and CPU time of its reaped children during one run.
struct Timing {
  double wall = 0;
  double selfCPU = 0;
  double childCPU = 0;
};

template <typename Fn>
Timing timed(Fn fn) {
  const double self = cpuSeconds(RUSAGE_SELF);
  const double children = cpuSeconds(RUSAGE_CHILDREN);
  const double wall = fn();
  return {wall, cpuSeconds(RUSAGE_SELF) - self, cpuSeconds(RUSAGE_CHILDREN) - children};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ffmpeg started with the same arguments, its output going nowhere, as from a terminal whose
// output nobody reads.
double byHand(const Fixture& f, std::string& error) {
  const auto start = Clock::now();
  const process::Result run =
      process::Run(process::Command{.argv = f.args(),
                                    .output = process::Output::Discard,
                                    .errorOutput = process::ErrorOutput::Discard});
  const double took = seconds(Clock::now() - start);
  if (!run.ok()) {
    error = "ffmpeg by hand: " + run.error;
  }
  return took;
}

// The job added to a running queue, timed until the change that marks it completed.
double queued(const Fixture& f, std::string& error) {
  std::mutex mu;
  std::condition_variable done;
  bool finished = false;  // guarded by mu
  // Declared after what its callback uses: destroying it waits for a callback in progress.
  queue::Queue jobs(jobExecutor);
  jobs.SetChangeCallback([&] {
    for (const queue::JobRef& job : jobs.List()) {
      if (job->Status == queue::JobStatus::Completed || job->Status == queue::JobStatus::Failed) {
        std::lock_guard lock(mu);
        finished = true;
        done.notify_all();
      }
    }
  });
  jobs.Start();
  const auto start = Clock::now();
  jobs.Add(f.job());
  double took = 0;
  {
    std::unique_lock lock(mu);
    done.wait(lock, [&] { return finished; });
    took = seconds(Clock::now() - start);
  }
  const queue::JobRef job = jobs.List().front();
  if (job->Status != queue::JobStatus::Completed) {
    error = "queued job: " + job->Error;
  }
  return took;
}

void BM_QueuedConversionAgainstByHand(benchmark::State& state) {
  static const Fixture fixture;
  if (!fixture.error().empty()) {
    state.SkipWithError(fixture.error().c_str());
    return;
  }
  std::vector<Timing> hand;
  std::vector<Timing> queue;
  std::string error;
  int round = 0;
  for (auto _ : state) {
    Timing h;
    Timing q;
    auto runHand = [&] { h = timed([&] { return byHand(fixture, error); }); };
    auto runQueued = [&] { q = timed([&] { return queued(fixture, error); }); };
    if (round++ % 2 == 0) {
      runHand();
      runQueued();
    } else {
      runQueued();
      runHand();
    }
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    hand.push_back(h);
    queue.push_back(q);
    state.SetIterationTime(q.wall);
    std::fprintf(stderr,
                 "round %d: by hand %.3f s, queued %.3f s, ratio %.4f; "
                 "ffmpeg CPU %.2f s / %.2f s; own CPU %.1f ms / %.1f ms\n",
                 round, h.wall, q.wall, q.wall / h.wall, h.childCPU, q.childCPU, h.selfCPU * 1e3,
                 q.selfCPU * 1e3);
  }
  double handTotal = 0;
  double queueTotal = 0;
  std::vector<double> ratios;
  std::vector<double> cpuRatios;
  std::vector<double> ownCPU;
  for (std::size_t i = 0; i < hand.size(); ++i) {
    handTotal += hand[i].wall;
    queueTotal += queue[i].wall;
    ratios.push_back(queue[i].wall / hand[i].wall);
    cpuRatios.push_back(queue[i].childCPU / hand[i].childCPU);
    ownCPU.push_back(queue[i].selfCPU);
  }
  state.counters["by_hand_s"] = handTotal / static_cast<double>(hand.size());
  state.counters["queued_s"] = queueTotal / static_cast<double>(queue.size());
  state.counters["ratio_total"] = queueTotal / handTotal;
  state.counters["ratio_median"] = median(ratios);
  state.counters["ffmpeg_cpu_ratio_median"] = median(cpuRatios);
  state.counters["own_cpu_ms_median"] = median(ownCPU) * 1e3;
}
BENCHMARK(BM_QueuedConversionAgainstByHand)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
