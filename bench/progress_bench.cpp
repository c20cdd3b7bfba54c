// How many of ffmpeg's "-progress" lines per second the two progress readers keep up with
// (the target is 100,000 lines a second). In memory: the line splitting and the parsing,
// with the direct reader's status formatting and a posted step per status. Through a real
// pipe: the whole queued executor and the whole direct run, with a stand-in "ffmpeg" that
// pours a pre-written progress file into its standard output as fast as the pipe takes it.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/convert/direct_run.h"
#include "core/convert/job_creation.h"
#include "core/convert/progress_reader.h"
#include "core/convert/queue_executor.h"
#include "core/logging.h"
#include "core/queue/queue.h"

namespace {

namespace fs = std::filesystem;
using namespace reelcraft;

constexpr int kLinesPerBlock = 12;

// `blocks` progress blocks as ffmpeg 5 writes them, out_time_ms counting up to `seconds`.
std::string progressText(int blocks, double seconds) {
  std::string text;
  for (int i = 1; i <= blocks; ++i) {
    const long long micros = static_cast<long long>(seconds * 1e6 * i / blocks);
    text += "frame=" + std::to_string(i * 12) + "\nfps=24.00\nstream_0_0_q=28.0\n";
    text += "bitrate=1234.5kbits/s\ntotal_size=" + std::to_string(i * 4096) + "\n";
    text += "out_time_us=" + std::to_string(micros) + "\nout_time_ms=" + std::to_string(micros);
    text += "\nout_time=00:00:01.000000\ndup_frames=0\ndrop_frames=0\nspeed=2.5x\n";
    text += i == blocks ? "progress=end\n" : "progress=continue\n";
  }
  return text;
}

// Feeds the text in the 64 KiB pieces the process runner reads.
template <typename OnLine>
void feed(const std::string& text, OnLine onLine) {
  progressLineReader lines(onLine);
  constexpr std::size_t kChunk = 64 * 1024;
  for (std::size_t at = 0; at < text.size(); at += kChunk) {
    lines.Feed(std::string_view(text).substr(at, kChunk));
  }
  lines.Finish();
}

void BM_QueuedProgressReaderInMemory(benchmark::State& state) {
  const std::string text = progressText(10'000, 600);
  double last = 0;
  for (auto _ : state) {
    queuedProgressReader reader(600);
    feed(text, [&](std::string_view line) {
      if (std::optional<double> p = reader.Line(line)) {
        last = *p;
      }
      return true;
    });
    benchmark::DoNotOptimize(last);
  }
  state.SetItemsProcessed(state.iterations() * 10'000 * kLinesPerBlock);
}
BENCHMARK(BM_QueuedProgressReaderInMemory);

void BM_DirectProgressReaderInMemory(benchmark::State& state) {
  const std::string text = progressText(10'000, 600);
  std::vector<std::function<void()>> posted;
  posted.reserve(10'000);
  for (auto _ : state) {
    posted.clear();
    directProgressReader reader(600, [] { return 12.5; });
    feed(text, [&](std::string_view line) {
      directProgressStep step = reader.Line(line);
      if (step.status) {
        posted.emplace_back(
            [status = std::move(*step.status)] { benchmark::DoNotOptimize(status); });
      }
      return !step.stop;
    });
    benchmark::DoNotOptimize(posted.data());
  }
  state.SetItemsProcessed(state.iterations() * 10'000 * kLinesPerBlock);
}
BENCHMARK(BM_DirectProgressReaderInMemory);

// A folder holding an "ffmpeg" that writes the progress file to its standard output and an
// "ffprobe" that accepts any output, first on PATH for the rest of the process.
class PouringFfmpeg {
 public:
  explicit PouringFfmpeg(int blocks) {
    dir_ = fs::temp_directory_path() / ("reelcraft-progress-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const fs::path text = dir_ / "progress.txt";
    std::ofstream(text, std::ios::binary) << progressText(blocks, 600);
    const fs::path tool = dir_ / "ffmpeg";
    std::ofstream(tool) << "#!/bin/sh\nexec cat '" << text.string() << "'\n";
    fs::permissions(tool, fs::perms::owner_all);
    // This ffmpeg writes no file; the executor's output check is passed by an accepting probe.
    const fs::path probe = dir_ / "ffprobe";
    std::ofstream(probe) << "#!/bin/sh\necho '{}'\n";
    fs::permissions(probe, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (dir_.string() + ":" + (path ? path : "")).c_str(), 1);
  }
  ~PouringFfmpeg() { fs::remove_all(dir_); }

  fs::path dir() const { return dir_; }

 private:
  fs::path dir_;
};

constexpr int kPipeBlocks = 100'000;  // 1.2 million lines per run

void BM_QueuedExecutorThroughAPipe(benchmark::State& state) {
  const PouringFfmpeg ffmpeg(kPipeBlocks);
  videoSource source;
  source.Path = (ffmpeg.dir() / "in.mp4").string();
  source.Duration = 600;
  const queue::Job job = *singleConvertJob(startConvertConfig(), &source);
  std::size_t reports = 0;
  for (auto _ : state) {
    reports = 0;
    const Status status = jobExecutor({}, job, [&reports](double) { ++reports; });
    if (!status.ok()) {
      state.SkipWithError(status.error().message.c_str());
      break;
    }
  }
  if (reports != kPipeBlocks) {
    state.SkipWithError("not every progress line was reported");
  }
  state.SetItemsProcessed(state.iterations() * kPipeBlocks * kLinesPerBlock);
}
BENCHMARK(BM_QueuedExecutorThroughAPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same job run by a real queue: every report takes the queue's lock, stores the
// percentage and wakes the change notifier, as in the application.
void BM_QueuedJobThroughAPipe(benchmark::State& state) {
  const PouringFfmpeg ffmpeg(kPipeBlocks);
  videoSource source;
  source.Path = (ffmpeg.dir() / "in.mp4").string();
  source.Duration = 600;
  const queue::Job job = *singleConvertJob(startConvertConfig(), &source);
  for (auto _ : state) {
    std::mutex mu;
    std::condition_variable wake;
    bool done = false;  // guarded by mu
    queue::Queue jobs(
        [&](std::stop_token stop, const queue::Job& j, const queue::ProgressFunc& progress) {
          Status status = jobExecutor(std::move(stop), j, progress);
          std::lock_guard lock(mu);
          done = true;
          wake.notify_all();
          return status;
        });
    jobs.Add(job);
    jobs.Start();
    std::unique_lock lock(mu);
    wake.wait(lock, [&] { return done; });
  }
  state.SetItemsProcessed(state.iterations() * kPipeBlocks * kLinesPerBlock);
}
BENCHMARK(BM_QueuedJobThroughAPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole direct run: every status is posted to a "GUI" thread that applies it. The output
// is never written, so the run ends with its (quick, failing) probe.
void BM_DirectRunThroughAPipe(benchmark::State& state) {
  const PouringFfmpeg ffmpeg(kPipeBlocks);
  videoSource source;
  source.Path = (ffmpeg.dir() / "in.mp4").string();
  source.Duration = 600;
  const convertConfig settings = startConvertConfig();

  std::mutex mu;
  std::condition_variable wake;
  std::vector<GuiStep> steps;  // guarded by mu
  std::atomic<bool> stopGui{false};
  std::thread gui([&] {
    std::vector<GuiStep> batch;
    while (!stopGui) {
      {
        std::unique_lock lock(mu);
        wake.wait_for(lock, std::chrono::milliseconds(5), [&] { return !steps.empty(); });
        batch.swap(steps);
      }
      for (GuiStep& step : batch) {
        step();
      }
      batch.clear();
    }
  });
  directConversion engine(
      [&](GuiStep step) {
        {
          std::lock_guard lock(mu);
          steps.push_back(std::move(step));
        }
        wake.notify_one();
      },
      [](const dialogRequest&) {});
  // Every status is logged, as in the application.
  ::setenv("REELCRAFT_LOG_FILE", (ffmpeg.dir() / "bench.log").c_str(), 1);
  logging::Init();
  for (auto _ : state) {
    std::atomic<bool> ran{false};
    std::atomic<bool> started{false};
    {
      // startConvert belongs on the GUI thread.
      std::lock_guard lock(mu);
      steps.push_back([&] {
        started = engine.startConvert(settings, &source);
        ran = true;
      });
    }
    wake.notify_one();
    while (!ran) {
      std::this_thread::yield();
    }
    if (!started) {
      state.SkipWithError("the run did not start");
      break;
    }
    while (engine.convertBusy() || engine.liveTasks() > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  logging::Close();
  stopGui = true;
  gui.join();
  state.SetItemsProcessed(state.iterations() * kPipeBlocks * kLinesPerBlock);
}
BENCHMARK(BM_DirectRunThroughAPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
