// Embedded playback of a 10 s 1280x720 H.264/AAC clip at the pane's decoding size (432x220)
// to its end, without a window, against ffplay showing the same clip in a 432x220 window on
// the X display (run under xvfb-run; SDL's dummy audio driver). The two run in turn for at
// least 5 rounds; the ratio is the median of the per-round ratios of the session's CPU time
// (this process with its two ffmpeg children) to ffplay's. The sound goes to a recording sink
// that blocks for the time each block takes to play, as a device does.
//
// Measures of the session: total_cpu_s (this process plus its reaped ffmpeg children),
// app_cpu_s and app_cpu_ms_per_frame (this process alone), peak_rss_mb (this process),
// frames, dropped (frames missing from the numbering or replaced in the slot before the
// consumer took them), interval_err_p99_ms / interval_err_max_ms (each frame's hand-over time
// against the ideal absolute schedule from the first frame). The seek storm is described at
// its benchmark.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/playback/frame_schedule.h"
#include "core/playback/play_session.h"
#include "core/playback/recording_audio.h"
#include "core/process.h"
#include "playback_bench_support.h"

namespace {

namespace player = reelcraft::player;
namespace proc = reelcraft::process;

namespace bench = reelcraft::bench;

constexpr int kFps = bench::kPlaybackFps;
constexpr double kSeconds = bench::kPlaybackSeconds;
using bench::cpuNow;
using CpuTimes = bench::cpuTimes;

const std::filesystem::path& clip() {
  return bench::playbackClip();
}

// Takes frames on a thread of its own, as the GUI thread would after the posted step.
class Consumer {
 public:
  Consumer()
      : slot_(std::make_shared<player::FrameSlot>([this] {
          const std::lock_guard lock(mutex_);
          ++pending_;
          wake_.notify_one();
        })),
        thread_([this](const std::stop_token& stop) { run(stop); }) {}

  const std::shared_ptr<player::FrameSlot>& slot() const { return slot_; }
  // Hand-over times and frame numbers, once the thread has stopped.
  std::vector<player::PlayClock::time_point> times;
  std::vector<std::int64_t> numbers;
  void Finish() {
    thread_.request_stop();
    thread_.join();
  }

 private:
  void run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return pending_ > 0; })) {
      --pending_;
      lock.unlock();
      if (std::optional<player::Frame> frame = slot_->Take()) {
        times.push_back(player::PlayClock::now());
        numbers.push_back(frame->number);
      }
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any wake_;
  int pending_ = 0;  // guarded by mutex_
  std::shared_ptr<player::FrameSlot> slot_;
  std::jthread thread_;
};

// One play of the clip by a session to its end (picture and sound).
bench::sideRun playSessionOnce() {
  player::RecordingAudio sound(player::RecordingAudio::Mode::Pace);
  Consumer consumer;
  const CpuTimes before = cpuNow();
  const auto session = player::newPlaySession(
      clip().string(), 1280, 720, kFps, 432, 220, {}, consumer.slot(),
      [&]() -> reelcraft::Expected<player::AudioContext*> { return &sound; });
  session->Play();
  // Both runs end at the clip's end; their tasks reap the children.
  while (session->frameN() < static_cast<std::int64_t>(kSeconds * kFps) ||
         sound.Bytes().size() < static_cast<std::size_t>(kSeconds * 48000 * 4 * 0.99)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::int64_t frames = session->frameN();
  session->Stop();
  consumer.Finish();
  const std::int64_t replaced = consumer.slot()->Replaced();
  const CpuTimes after = cpuNow();

  std::vector<double> errorsMs;
  const auto duration = player::FrameDuration(kFps);
  for (std::size_t i = 0; i < consumer.times.size(); ++i) {
    const auto ideal = consumer.times.front() + duration * static_cast<std::int64_t>(i);
    errorsMs.push_back(
        std::abs(std::chrono::duration<double, std::milli>(consumer.times[i] - ideal).count()));
  }
  std::sort(errorsMs.begin(), errorsMs.end());
  std::int64_t gaps = 0;
  for (std::size_t i = 1; i < consumer.numbers.size(); ++i) {
    gaps += consumer.numbers[i] - consumer.numbers[i - 1] - 1;
  }
  const double appCpu = after.self - before.self;
  return {
      .measures = {
          {"total_cpu_s", appCpu + (after.children - before.children)},
          {"app_cpu_s", appCpu},
          {"app_cpu_ms_per_frame", appCpu * 1000 / static_cast<double>(frames)},
          {"peak_rss_mb", static_cast<double>(after.maxRssKb) / 1024},
          {"frames", static_cast<double>(frames)},
          {"dropped", static_cast<double>(std::max(gaps, replaced))},
          {"interval_err_p99_ms",
           errorsMs.empty() ? 0
                            : errorsMs[std::min(errorsMs.size() - 1, errorsMs.size() * 99 / 100)]},
          {"interval_err_max_ms", errorsMs.empty() ? 0 : errorsMs.back()},
      }};
}

// The session and ffplay in a window of the decoding size, in turn.
void BM_PlaySessionAgainstFfplay(benchmark::State& state) {
  if (!std::filesystem::exists(clip())) {
    state.SkipWithError("could not make the clip with ffmpeg");
    return;
  }
  for (auto _ : state) {
    const bench::pairedReport report = bench::runPairs(
        bench::pairedRounds(), playSessionOnce, [] { return bench::ffplayRun(432, 220); },
        "total_cpu_s", "cpu_s");
    bench::reportPairs(state, "play session (432x220) against ffplay in a 432x220 window",
                       "session", "ffplay", report, {});
  }
}
BENCHMARK(BM_PlaySessionAgainstFfplay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// This process's children right now (all threads' children lists).
int childCount() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (std::string pid; children >> pid;) {
      ++count;
    }
  }
  return count;
}

// A seek storm: 100 position moves in two seconds while playing. Counters: settle_ms (from
// the last move to the first frame shown from its position), max_children (sampled at every
// move and while settling). The clip has x264's default key-frame interval (250 frames), so a
// seek decodes from the start of the clip up to the position.
void BM_PlaySessionSeekStorm(benchmark::State& state) {
  if (!std::filesystem::exists(clip())) {
    state.SkipWithError("could not make the clip with ffmpeg");
    return;
  }
  for (auto _ : state) {
    player::RecordingAudio sound(player::RecordingAudio::Mode::Pace);
    Consumer consumer;
    const auto session = player::newPlaySession(
        clip().string(), 1280, 720, kFps, 432, 220, {}, consumer.slot(),
        [&]() -> reelcraft::Expected<player::AudioContext*> { return &sound; });
    session->Play();
    int maxChildren = 0;
    player::PlayClock::time_point lastMove;
    const auto start = player::PlayClock::now();
    for (int move = 0; move < 100; ++move) {
      // One move every 20 ms on an absolute schedule: 100 moves in two seconds.
      std::this_thread::sleep_until(start + std::chrono::milliseconds(20) * move);
      lastMove = player::PlayClock::now();
      session->Seek(0.5 + (move * 37 % 80) / 10.0);  // spread over the clip
      maxChildren = std::max(maxChildren, childCount());
    }
    // frameN restarts at 0 with each run: the first frame of the last run settles it.
    while (session->frameN() < 1) {
      maxChildren = std::max(maxChildren, childCount());
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto settled = player::PlayClock::now();
    session->Stop();
    consumer.Finish();
    state.counters["settle_ms"] =
        std::chrono::duration<double, std::milli>(settled - lastMove).count();
    state.counters["max_children"] = maxChildren;
  }
}
BENCHMARK(BM_PlaySessionSeekStorm)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
