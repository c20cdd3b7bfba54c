// The convert screen as a user meets it, on the offscreen platform at 1280×800:
// - BM_BuildToFirstPaint: from showing the screen for a loaded source (what every navigation
//   does) to the first paint of the new screen. The source's preview frames exist, as the
//   loader leaves them.
// - BM_StatusLineDuringConversion: a real direct conversion (a 1280×720 clip, libx264)
//   started with "CONVERT NOW"; counts the status line's repaints against the status texts
//   the run reported, and the GUI thread's CPU time against the wall time of the run.
//
//   build/release/bench/convert_screen_bench [--benchmark_repetitions=N]

#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/logging.h"
#include "core/media/preview_frames.h"
#include "core/media/probe.h"
#include "core/media/temp_paths.h"
#include "core/process.h"
#include "gui/shell/app_state.h"
#include "gui/shell/main_window.h"
#include "gui_bench_main.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void makeClip(const std::string& path, const std::string& size, int seconds) {
  const process::Result made =
      process::CombinedOutput({"ffmpeg",
                               "-v",
                               "error",
                               "-f",
                               "lavfi",
                               "-i",
                               fmt::format("testsrc2=size={}:rate=30:duration={}", size, seconds),
                               "-f",
                               "lavfi",
                               "-i",
                               fmt::format("sine=frequency=440:duration={}", seconds),
                               "-c:v",
                               "libx264",
                               "-preset",
                               "ultrafast",
                               "-pix_fmt",
                               "yuv420p",
                               "-c:a",
                               "aac",
                               "-shortest",
                               "-y",
                               path});
  if (!made.ok()) {
    throw std::runtime_error("cannot make " + path + ": " + made.out);
  }
}

// A loaded source with its preview frames, as the loader leaves it.
std::shared_ptr<videoSource> loadedSource(const std::string& path) {
  Expected<videoSource> probed = probeVideo(path);
  if (!probed) {
    throw std::runtime_error("cannot probe " + path + ": " + probed.error().message);
  }
  Expected<std::vector<std::string>> frames = capturePreviewFrames(path, probed->Duration);
  if (!frames) {
    throw std::runtime_error("cannot capture frames: " + frames.error().message);
  }
  probed->PreviewFrames = std::move(*frames);
  return std::make_shared<videoSource>(std::move(*probed));
}

struct Workspace {
  Workspace() {
    root = fs::path(MakeTempDirectory("reelcraft-convert-screen-bench-").value());
    fs::create_directories(root / "tmp");
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("REELCRAFT_LOG_FILE", (root / "bench.log").c_str(), 1);
    logging::Init();
    small = (root / "small clip.mp4").string();
    makeClip(small, "640x360", 4);
    large = (root / "large clip.mp4").string();
    makeClip(large, "1280x720", 20);
  }
  ~Workspace() {
    logging::Close();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  std::string small;
  std::string large;
};

const Workspace& workspace() {
  static const Workspace w;
  return w;
}

// Notes the first paint of any widget inside the convert screen, and counts the paints of
// one named widget.
class paintWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      if (!painted && insideConvertScreen(watched)) {
        painted = true;
        firstPaint = Clock::now();
      }
      if (!countedName.isEmpty() && watched->objectName() == countedName) {
        ++counted;
      }
    }
    return false;
  }
  static bool insideConvertScreen(const QObject* object) {
    for (; object != nullptr; object = object->parent()) {
      if (object->objectName() == QStringLiteral("convertScreen")) {
        return true;
      }
    }
    return false;
  }

  bool painted = false;
  Clock::time_point firstPaint;
  QString countedName;
  int counted = 0;
};

void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
  }
}

void BM_BuildToFirstPaint(benchmark::State& state) {
  const Workspace& w = workspace();
  const std::shared_ptr<videoSource> source = loadedSource(w.small);
  MainWindow window;
  window.resize(1280, 800);
  auto app = std::make_unique<appState>(&window);
  app->loadedVideos.put(source);
  window.show();
  app->showConvertView(source);
  settle();

  paintWatch watch;
  qApp->installEventFilter(&watch);
  for (auto _ : state) {
    watch.painted = false;
    const Clock::time_point asked = Clock::now();
    app->showConvertView(source);
    while (!watch.painted) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetIterationTime(std::chrono::duration<double>(watch.firstPaint - asked).count());
    settle();
  }
  qApp->removeEventFilter(&watch);
  app.reset();
}
BENCHMARK(BM_BuildToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_StatusLineDuringConversion(benchmark::State& state) {
  const Workspace& w = workspace();
  const std::shared_ptr<videoSource> source = loadedSource(w.large);
  MainWindow window;
  window.resize(1280, 800);
  auto app = std::make_unique<appState>(&window);
  app->loadedVideos.put(source);
  window.show();

  double repaints = 0;
  double reports = 0;
  double cpuShare = 0;
  int run = 0;
  for (auto _ : state) {
    // A fresh output name each run, so the conversion never meets an earlier output.
    app->convert.OutputBase = fmt::format("bench-out-{}", run++);
    app->showConvertView(source);
    settle();
    auto* status = window.findChild<QLabel*>(QStringLiteral("convertStatus"));
    auto* convertNow = window.findChild<QPushButton*>(QStringLiteral("convertNowButton"));
    if (status == nullptr || convertNow == nullptr) {
      state.SkipWithError("the convert screen has no status line or CONVERT NOW button");
      return;
    }
    paintWatch watch;
    watch.countedName = status->objectName();
    qApp->installEventFilter(&watch);
    std::set<std::string> texts;
    const double cpuBefore = threadCpuSeconds();
    const Clock::time_point started = Clock::now();
    convertNow->click();
    // The GUI thread sleeps between events, as in the application; a 1 ms timer lets the
    // loop look at the run's state.
    QTimer tick;
    tick.start(1);
    while (app->convertBusy() || app->directConvert().liveTasks() > 0) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      texts.insert(app->convertStatus());
    }
    tick.stop();
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    // The watcher's last tick shows the final text.
    QTimer::singleShot(300, [] {});
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(400);
    while (Clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double cpu = threadCpuSeconds() - cpuBefore;
    qApp->removeEventFilter(&watch);
    state.SetIterationTime(wall);
    repaints += watch.counted;
    reports += static_cast<double>(texts.size());
    cpuShare += cpu / wall;
    // Close whatever dialog the run showed.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top != &window && top->isVisible()) {
        top->close();
      }
    }
    settle();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["status_repaints"] = repaints / runs;
  state.counters["status_texts"] = reports / runs;
  state.counters["gui_cpu_pct"] = 100 * cpuShare / runs;
  app.reset();
}
BENCHMARK(BM_StatusLineDuringConversion)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
}  // namespace reelcraft

int main(int argc, char** argv) {
  return reelcraft::bench::RunGuiBenchmarks(argc, argv);
}
