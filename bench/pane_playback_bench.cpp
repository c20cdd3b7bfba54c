// Playing a 10 s 1280x720 H.264/AAC clip in the convert screen's video pane to its end (the
// real window and screen at 1280x800, decoding at the pane's size 432x220, shown in the
// source's shape), against ffplay showing the same clip in a window of the size the pane
// shows it at. Both draw on the same X server: run under xvfb-run, which the application's
// window then uses too (the xcb platform). Sound goes to ALSA's null device for the
// application and to SDL's dummy audio driver for ffplay. The two sides run in turn for at
// least 5 rounds (REELCRAFT_BENCH_ROUNDS for more); the ratio is the median of the per-round
// ratios of the application's CPU time with its two ffmpeg children to ffplay's.
//
// Measures of the pane (min / median / max over the rounds): app_cpu_s (this process alone:
// hand-over, posting, drawing), total_cpu_s (with its reaped ffmpeg children),
// app_cpu_ms_per_frame, peak_rss_mb, frames (shown in the pane's picture), dropped (frames
// the session read that the pane never showed), interval_err_p99_ms / interval_err_max_ms
// (when each frame reached the picture on the GUI thread, against the ideal absolute
// schedule from the first frame), shown_w / shown_h (the picture's size on screen).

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
#include "gui/ui/still_picture.h"
#include "gui_bench_main.h"
#include "paired_rounds.h"
#include "playback_bench_support.h"

namespace {

using namespace reelcraft;

constexpr int kFps = bench::kPlaybackFps;
constexpr double kSeconds = bench::kPlaybackSeconds;
constexpr double kAppCpuTarget = 0.35;  // CPU seconds of the application alone
constexpr double kRatioTarget = 0.75;   // application and children against ffplay
using bench::cpuNow;
using CpuTimes = bench::cpuTimes;

// One play of the clip in the pane of a fresh window, to its end.
bench::sideRun playInPane(const videoSource& probed) {
  MainWindow window;
  window.resize(1280, 800);
  application parts(&window);
  appState& app = parts.state();
  const playbackState& playback = parts.playback();
  window.show();
  auto src = std::make_shared<videoSource>(probed);
  app.loadedVideos().put(src);
  app.showConvertView(src);
  // The screen is built in a posted step, and shown once the window has been mapped.
  QPushButton* play = nullptr;
  StillPicture* picture = nullptr;
  const auto builtBy = player::PlayClock::now() + std::chrono::seconds(10);
  while ((play == nullptr || picture == nullptr) && player::PlayClock::now() < builtBy) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    play = window.findChild<QPushButton*>(QStringLiteral("playPauseButton"));
    picture = window.findChild<StillPicture*>(QStringLiteral("videoPicture"));
  }
  QCoreApplication::processEvents();
  if (play == nullptr || picture == nullptr) {
    return {.error = "no play button or picture in the pane"};
  }

  const CpuTimes before = cpuNow();
  play->click();
  std::vector<player::PlayClock::time_point> shownAt;
  const auto giveUp = player::PlayClock::now() + std::chrono::seconds(60);
  const auto total = static_cast<std::int64_t>(kSeconds * kFps);
  std::int64_t frameN = 0;
  // The end: every frame of the clip read and shown or replaced, or none for a second (a clip
  // a frame short of its nominal count). The loop sleeps until an event comes (a frame, or
  // a tick of its own, slow so as to add little to what is measured), as the application's
  // does.
  QTimer tick;
  tick.start(100);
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
  const QSize shownSize = picture->imageRect().size();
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
  return {
      .measures = {
          {"app_cpu_s", appCpu},
          {"total_cpu_s", appCpu + (after.children - before.children)},
          {"app_cpu_ms_per_frame", frames > 0 ? appCpu * 1000 / frames : 0},
          {"peak_rss_mb", static_cast<double>(after.maxRssKb) / 1024},
          {"frames", frames},
          {"dropped", static_cast<double>(std::max<std::int64_t>(
                          replaced, frameN - static_cast<std::int64_t>(shownAt.size())))},
          {"interval_err_p99_ms",
           errorsMs.empty() ? 0
                            : errorsMs[std::min(errorsMs.size() - 1, errorsMs.size() * 99 / 100)]},
          {"interval_err_max_ms", errorsMs.empty() ? 0 : errorsMs.back()},
          {"shown_w", static_cast<double>(shownSize.width())},
          {"shown_h", static_cast<double>(shownSize.height())},
      }};
}

void BM_PaneAgainstFfplayInAWindow(benchmark::State& state) {
  if (!bench::haveDisplay()) {
    state.SkipWithError("needs an X display for both sides: run under xvfb-run");
    return;
  }
  Expected<videoSource> probed = probeVideo(bench::playbackClip().string());
  if (!probed) {
    state.SkipWithError("could not make or probe the clip");
    return;
  }
  for (auto _ : state) {
    QSize shown;
    const bench::pairedReport report = bench::runPairs(
        bench::pairedRounds(),
        [&] {
          bench::sideRun run = playInPane(*probed);
          shown = QSize(static_cast<int>(run.measures["shown_w"]),
                        static_cast<int>(run.measures["shown_h"]));
          return run;
        },
        [&] { return bench::ffplayRun(shown.width(), shown.height()); }, "total_cpu_s", "cpu_s");
    if (!report.error.empty()) {
      state.SkipWithError(report.error.c_str());
      return;
    }
    const std::string title = "pane playback against ffplay in a " + std::to_string(shown.width()) +
                              "x" + std::to_string(shown.height()) + " window";
    bench::reportPairs(
        state, title, "pane", "ffplay", report,
        {{"pane app_cpu_s (median)", report.of(report.a, "app_cpu_s").median, kAppCpuTarget},
         {"pane with children / ffplay (median ratio)", bench::spreadOf(report.ratios).median,
          kRatioTarget}});
  }
}
BENCHMARK(BM_PaneAgainstFfplayInAWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Before the first session opens the process-wide sound output.
  ::setenv("REELCRAFT_AUDIO_DEVICE", "null", 0);
  // On the X server ffplay draws on, when there is one.
  return reelcraft::bench::RunGuiBenchmarks(
      argc, argv, {},
      reelcraft::bench::haveDisplay() ? QByteArrayLiteral("xcb") : QByteArrayLiteral("offscreen"));
}
