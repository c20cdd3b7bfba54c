// Drop to loaded for a batch of real small clips: the drop on the convert screen goes through
// the batch add (probes, jobs) and the loading that follows it (preview frames) until the
// convert screen shows the first video, on the offscreen platform. The baseline runs the same
// ffprobe and preview ffmpeg commands for the same files four at a time from a shell
// (xargs -P4), which is what the tools alone cost.
//
//   build/bench/bench/batch_load_bench

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/logging.h"
#include "core/media/preview_frames.h"
#include "core/media/temp_paths.h"
#include "core/process.h"
#include "gui/app/application.h"
#include "gui/shell/app_state.h"
#include "gui/shell/main_window.h"
#include "gui/ui/palette.h"
#include "gui/ui/theme.h"
#include "gui_bench_main.h"
#include "paired_rounds.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

constexpr int kClips = 20;
constexpr double kClipSeconds = 4;

// The clips and a private temporary directory for the frames, made once.
struct Workspace {
  Workspace() {
    root = fs::path(MakeTempDirectory("reelcraft-batch-bench-").value());
    fs::create_directories(root / "tmp");
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("REELCRAFT_LOG_FILE", (root / "bench.log").c_str(), 1);
    logging::Init();
    for (int i = 0; i < kClips; ++i) {
      const std::string clip = (root / fmt::format("clip {:02}.mp4", i)).string();
      const process::Result made = process::CombinedOutput(
          {"ffmpeg",
           "-v",
           "error",
           "-f",
           "lavfi",
           "-i",
           fmt::format("testsrc2=size=320x240:rate=25:duration={}", kClipSeconds),
           "-f",
           "lavfi",
           "-i",
           fmt::format("sine=frequency={}:duration={}", 300 + 20 * i, kClipSeconds),
           "-c:v",
           "libx264",
           "-pix_fmt",
           "yuv420p",
           "-c:a",
           "aac",
           "-shortest",
           "-y",
           clip});
      if (!made.ok()) {
        throw std::runtime_error("cannot make " + clip + ": " + made.out);
      }
      clips.push_back(clip);
    }
  }
  ~Workspace() {
    logging::Close();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // The frames of earlier runs go, so every run writes into an empty directory.
  void clearFrames() const {
    for (const auto& entry : fs::directory_iterator(root / "tmp")) {
      fs::remove_all(entry.path());
    }
  }

  fs::path root;
  std::vector<std::string> clips;
};

const Workspace& workspace() {
  static const Workspace w;
  return w;
}

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

struct dropTimes {
  Clock::duration queued{};  // drop to every job in the queue (the batch's probes)
  Clock::duration loaded{};  // drop to every clip loaded and the first one on the screen
};

// One drop of every clip on the convert screen of a fresh window.
dropTimes dropOnce(const Workspace& w) {
  QList<QUrl> urls;
  for (const std::string& clip : w.clips) {
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(clip)));
  }
  w.clearFrames();
  MainWindow window;
  window.resize(1280, 800);
  auto parts = std::make_unique<application>(&window);
  appState* app = &parts->state();
  window.show();
  app->showConvertView(nullptr);
  QCoreApplication::processEvents();

  dropTimes times;
  const Clock::time_point dropped = Clock::now();
  app->handleDrop({10, 10}, urls);
  // The GUI thread sleeps between events (a timer wakes it to look), as in the application.
  QTimer tick;
  tick.start(1);
  bool queued = false;
  while (!(app->loadedVideos().size() == w.clips.size() && app->runningTasks() == 0 &&
           app->source() != nullptr)) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!queued && app->jobQueue()->List().size() == w.clips.size()) {
      queued = true;
      times.queued = Clock::now() - dropped;
    }
  }
  times.loaded = Clock::now() - dropped;

  parts.reset();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != &window) {
      delete top;
    }
  }
  QCoreApplication::processEvents();
  return times;
}

// The probe and preview commands of every clip, four files at a time, from a shell.
Clock::duration shellOnce(const Workspace& w) {
  const std::string perFile = fmt::format(
      "ffprobe -v quiet -print_format json -show_format -show_streams \"$1\" >/dev/null && "
      "d=$(mktemp -d \"$TMPDIR/reelcraft-frames-XXXXXX\") && "
      "ffmpeg -y -ss {} -i \"$1\" -t 3 -vf scale=640:-1:flags=lanczos,fps=8 "
      "\"$d/frame-%03d.png\" >/dev/null 2>&1",
      previewStartOffset(kClipSeconds));
  std::vector<std::string> argv = {
      "sh", "-c", "printf '%s\\0' \"$@\" | xargs -0 -n1 -P4 sh -c '" + perFile + "' _", "_"};
  argv.insert(argv.end(), w.clips.begin(), w.clips.end());
  w.clearFrames();
  const Clock::time_point start = Clock::now();
  const process::Result run = process::CombinedOutput(argv);
  const Clock::duration took = Clock::now() - start;
  if (!run.ok()) {
    throw std::runtime_error("shell run failed: " + run.error + " " + run.out);
  }
  return took;
}

// The drop and the shell baseline in turn, A B A B, for at least 10 rounds
// (REELCRAFT_BENCH_ROUNDS for more), so that both meet the same load of the machine; the
// ratio is the median of the per-round ratios of the drop's time to the shell's.
void BM_DropToLoadedVsShell(benchmark::State& state) {
  const Workspace& w = workspace();
  for (auto _ : state) {
    const bench::pairedReport report = bench::runPairs(
        std::max(10, bench::pairedRounds()),
        [&] {
          const dropTimes times = dropOnce(w);
          return bench::sideRun{.measures = {{"loaded_ms", Millis(times.loaded).count()},
                                             {"queued_ms", Millis(times.queued).count()}}};
        },
        [&] {
          return bench::sideRun{.measures = {{"shell_ms", Millis(shellOnce(w)).count()}}};
        },
        "loaded_ms", "shell_ms");
    bench::reportPairs(state, fmt::format("drop of {} clips to loaded against the shell", kClips),
                       "drop", "shell", report, {});
  }
}
BENCHMARK(BM_DropToLoadedVsShell)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace reelcraft

int main(int argc, char** argv) {
  return reelcraft::bench::RunGuiBenchmarks(argc, argv, [] { reelcraft::workspace(); });
}
