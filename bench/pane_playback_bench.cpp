// Playing a 10 s 1280x720 H.264/AAC clip in the convert screen's video pane (offscreen, the
// real window and screen, the pane's decoding size 432x220) to its end, against ffplay showing
// the same clip at the same size (SDL's dummy video and audio drivers), side by side in one
// run. Sound goes to ALSA's null device.
//
// Counters: cpu_total_s (this process plus its reaped ffmpeg children), app_cpu_s and
// app_cpu_ms_per_frame (this process alone: decoding hand-over, posting, drawing),
// peak_rss_mb (this process), frames (shown in the pane's picture), dropped (frames the
// session read that the pane never showed), interval_err_p99_ms / interval_err_max_ms (when
// each frame reached the picture on the GUI thread, against the ideal absolute schedule from
// the first frame).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "core/media/probe.h"
#include "core/playback/frame_schedule.h"
#include "core/process.h"
#include "gui/app/application.h"
#include "gui/playback/session_picture.h"
#include "gui/shell/app_state.h"
#include "gui/shell/main_window.h"
#include "gui_bench_main.h"
#include "playback_bench_support.h"

namespace {

using namespace reelcraft;
namespace proc = reelcraft::process;

constexpr int kFps = bench::kPlaybackFps;
constexpr double kSeconds = bench::kPlaybackSeconds;
using bench::cpuNow;
using CpuTimes = bench::cpuTimes;

const std::filesystem::path& clip() {
  return bench::playbackClip();
}

void BM_PanePlays720pTo432x220(benchmark::State& state) {
  Expected<videoSource> probed = probeVideo(clip().string());
  if (!probed) {
    state.SkipWithError("could not make or probe the clip");
    return;
  }
  for (auto _ : state) {
    MainWindow window;
    window.resize(1280, 800);
    application parts(&window);
    appState& app = parts.state();
    const playbackState& playback = parts.playback();
    window.show();
    auto src = std::make_shared<videoSource>(*probed);
    app.loadedVideos().put(src);
    app.showConvertView(src);
    QCoreApplication::processEvents();
    auto* play = window.findChild<QPushButton*>(QStringLiteral("playPauseButton"));
    if (play == nullptr) {
      state.SkipWithError("no play button");
      return;
    }

    const CpuTimes before = cpuNow();
    play->click();
    std::vector<player::PlayClock::time_point> shownAt;
    const auto giveUp = player::PlayClock::now() + std::chrono::seconds(60);
    const auto total = static_cast<std::int64_t>(kSeconds * kFps);
    std::int64_t frameN = 0;
    // The end: every frame of the clip read and shown or replaced, or none for a second (a clip
    // a frame short of its nominal count).
    // The loop sleeps until an event comes (a frame, or the tick), as the application's does.
    QTimer tick;
    tick.start(20);
    while (player::PlayClock::now() < giveUp) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      const std::int64_t shown = playback.playPicture() ? playback.playPicture()->framesShown() : 0;
      while (static_cast<std::int64_t>(shownAt.size()) < shown) {
        shownAt.push_back(player::PlayClock::now());
      }
      frameN = playback.playSess() != nullptr ? playback.playSess()->frameN() : 0;
      const std::int64_t replaced =
          playback.playPicture() ? playback.playPicture()->slot()->Replaced() : 0;
      if (frameN >= total && shown + replaced >= frameN) {
        break;
      }
      if (!shownAt.empty() && player::PlayClock::now() - shownAt.back() > std::chrono::seconds(1)) {
        break;
      }
    }
    const std::int64_t replaced =
        playback.playPicture() ? playback.playPicture()->slot()->Replaced() : 0;
    // The sound child may still be finishing its last blocks: stopping reaps both children.
    app.stopPlayer();
    const CpuTimes after = cpuNow();

    std::vector<double> errorsMs;
    const auto duration = player::FrameDuration(kFps);
    for (std::size_t i = 0; i < shownAt.size(); ++i) {
      const auto ideal = shownAt.front() + duration * static_cast<std::int64_t>(i);
      errorsMs.push_back(
          std::abs(std::chrono::duration<double, std::milli>(shownAt[i] - ideal).count()));
    }
    std::sort(errorsMs.begin(), errorsMs.end());
    const double appCpu = after.self - before.self;
    const auto frames = static_cast<double>(shownAt.size());
    state.counters["cpu_total_s"] = appCpu + (after.children - before.children);
    state.counters["app_cpu_s"] = appCpu;
    state.counters["app_cpu_ms_per_frame"] = frames > 0 ? appCpu * 1000 / frames : 0;
    state.counters["peak_rss_mb"] = static_cast<double>(after.maxRssKb) / 1024;
    state.counters["frames"] = frames;
    state.counters["dropped"] = static_cast<double>(
        std::max<std::int64_t>(replaced, frameN - static_cast<std::int64_t>(shownAt.size())));
    state.counters["interval_err_p99_ms"] =
        errorsMs.empty() ? 0 : errorsMs[std::min(errorsMs.size() - 1, errorsMs.size() * 99 / 100)];
    state.counters["interval_err_max_ms"] = errorsMs.empty() ? 0 : errorsMs.back();
  }
}
BENCHMARK(BM_PanePlays720pTo432x220)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FfplaySameClipSameSize(benchmark::State& state) {
  bench::runFfplayBaseline(state);
}
BENCHMARK(BM_FfplaySameClipSameSize)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Before the first session opens the process-wide sound output.
  ::setenv("REELCRAFT_AUDIO_DEVICE", "null", 0);
  return reelcraft::bench::RunGuiBenchmarks(argc, argv);
}
