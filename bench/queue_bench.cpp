// The job queue at the size of a large batch: adding every job (one by one and as one batch),
// the refresh the GUI does after each progress report (the report itself, List and Stats) and
// after each added job (List), reordering, and Clear.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/queue/queue.h"

namespace {

using namespace reelcraft;
using namespace reelcraft::queue;

// A convert job as job creation fills it: display texts, paths and the 26 configuration keys.
Job ConvertJob(int n) {
  const std::string name = "clip-" + std::to_string(n);
  const std::string input = "/home/user/Videos/" + name + ".mkv";
  const std::string output = "/home/user/Videos/" + name + "-converted.mp4";
  Job job;
  job.Type = JobType(JobTypeConvert);
  job.Title = "Convert " + name + ".mkv";
  job.Description = "Output: " + name + ".mkv → " + name + "-converted.mp4";
  job.InputFile = input;
  job.OutputFile = output;
  job.Config = ConfigMap{
      {"inputPath", input},
      {"outputPath", output},
      {"outputBase", name + "-converted"},
      {"selectedFormat", formatOption{"MP4 (H.264)", ".mp4", "H.264"}},
      {"quality", "Standard (CRF 23)"},
      {"mode", "Simple"},
      {"videoCodec", "H.264"},
      {"encoderPreset", "medium"},
      {"crf", "23"},
      {"bitrateMode", "CRF"},
      {"videoBitrate", ""},
      {"targetResolution", "Source"},
      {"frameRate", "Source"},
      {"pixelFormat", "yuv420p"},
      {"hardwareAccel", "None"},
      {"twoPass", false},
      {"audioCodec", "AAC"},
      {"audioBitrate", "192k"},
      {"audioChannels", "Source"},
      {"inverseTelecine", false},
      {"coverArtPath", ""},
      {"aspectHandling", "Auto"},
      {"outputAspect", "Source"},
      {"sourceWidth", 1920},
      {"sourceHeight", 1080},
      {"sourceDuration", 1234.5},
  };
  return job;
}

// The first `count` jobs of one batch made once for all benchmarks.
std::span<const Job> Batch(std::size_t count) {
  static std::vector<Job> jobs;
  while (jobs.size() < count) jobs.push_back(ConvertJob(static_cast<int>(jobs.size())));
  return std::span<const Job>(jobs).first(count);
}

// Fills a queue in one step with the first `count` jobs of the batch.
void Fill(Queue& queue, std::size_t count) {
  const std::span<const Job> batch = Batch(count);
  queue.AddBatch(std::vector<Job>(batch.begin(), batch.end()));
}

// Runs the first job until the queue cancels it, keeping its progress callback for the
// benchmark to call.
class HeldRun {
 public:
  JobExecutor executor() {
    return [this](std::stop_token stop, const Job&, const ProgressFunc& progress) -> Status {
      std::unique_lock lock(mu_);
      progress_ = &progress;
      started_.notify_all();
      std::condition_variable_any().wait(lock, stop, [] { return false; });
      progress_ = nullptr;
      return Error{"cancelled"};
    };
  }
  const ProgressFunc& WaitProgress() {
    std::unique_lock lock(mu_);
    started_.wait(lock, [&] { return progress_ != nullptr; });
    return *progress_;
  }

 private:
  std::mutex mu_;
  std::condition_variable started_;
  const ProgressFunc* progress_ = nullptr;
};

void BM_AddOneByOne(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::span<const Job> batch = Batch(count);
    std::vector<Job> jobs(batch.begin(), batch.end());
    auto queue = std::make_unique<Queue>(JobExecutor{});
    state.ResumeTiming();
    for (Job& job : jobs) {
      queue->Add(std::move(job));
    }
    state.PauseTiming();
    queue.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AddBatch(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::span<const Job> batch = Batch(count);
    std::vector<Job> jobs(batch.begin(), batch.end());
    auto queue = std::make_unique<Queue>(JobExecutor{});
    state.ResumeTiming();
    benchmark::DoNotOptimize(queue->AddBatch(std::move(jobs)));
    state.PauseTiming();
    queue.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One progress report of the running job followed by what the GUI's refresh reads.
void BM_ProgressListStats(benchmark::State& state) {
  HeldRun run;
  Queue queue{run.executor()};
  std::atomic<int> callbacks{0};
  queue.SetChangeCallback([&] { ++callbacks; });
  Fill(queue, static_cast<std::size_t>(state.range(0)));
  queue.Start();
  const ProgressFunc& progress = run.WaitProgress();
  double percent = 0;
  for (auto _ : state) {
    percent = percent >= 100 ? 0 : percent + 0.5;
    progress(percent);
    std::vector<JobRef> jobs = queue.List();
    QueueStats stats = queue.Stats();
    benchmark::DoNotOptimize(jobs.data());
    benchmark::DoNotOptimize(stats);
  }
}

// A List with nothing changed since the previous one.
void BM_List(benchmark::State& state) {
  Queue queue{JobExecutor{}};
  Fill(queue, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<JobRef> jobs = queue.List();
    benchmark::DoNotOptimize(jobs.data());
  }
}

// One more job added to a full queue, and the List of the refresh that follows. The queue
// grows by one job per round, which is nothing next to its size.
void BM_AddThenList(benchmark::State& state) {
  Queue queue{JobExecutor{}};
  Fill(queue, static_cast<std::size_t>(state.range(0)));
  (void)queue.List();
  const Job extra = ConvertJob(-1);
  for (auto _ : state) {
    queue.Add(extra);
    std::vector<JobRef> jobs = queue.List();
    benchmark::DoNotOptimize(jobs.data());
  }
}

void BM_Stats(benchmark::State& state) {
  Queue queue{JobExecutor{}};
  Fill(queue, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    QueueStats stats = queue.Stats();
    benchmark::DoNotOptimize(stats);
  }
}

// A job in the middle moved up and back down.
void BM_MoveUpDown(benchmark::State& state) {
  Queue queue{JobExecutor{}};
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::span<const Job> batch = Batch(count);
  const std::string middle =
      queue.AddBatch(std::vector<Job>(batch.begin(), batch.end())).at(count / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue.MoveUp(middle));
    benchmark::DoNotOptimize(queue.MoveDown(middle));
  }
}

// Clear on a queue in which every other job has finished. Timed by hand: refilling the
// queue between rounds costs far more than the Clear.
void BM_Clear(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Queue queue{JobExecutor{}};
    const std::span<const Job> batch = Batch(count);
    std::vector<Job> jobs(batch.begin(), batch.end());
    for (std::size_t i = 1; i < count; i += 2) {
      jobs[i].Status = JobStatus::Completed;
    }
    queue.AddBatch(std::move(jobs));
    const auto start = std::chrono::steady_clock::now();
    queue.Clear();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

BENCHMARK(BM_AddOneByOne)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddBatch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressListStats)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddThenList)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stats)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveUpDown)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Clear)->Arg(10'000)->Arg(100'000)->UseManualTime()->Iterations(10)->Unit(
    benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
