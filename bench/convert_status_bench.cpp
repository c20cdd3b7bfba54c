// The convert screen's status line during a real direct conversion (a 20 s 1280×720 clip,
// libx264) started with "CONVERT NOW", on the offscreen platform at 1280×800: the status
// line's repaints against the status texts the run reported, and the GUI thread's CPU time
// against the wall time of the run.
//
//   build/release/bench/convert_status_bench [--benchmark_repetitions=N]

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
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
#include "gui/app/application.h"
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
    root = fs::path(MakeTempDirectory("reelcraft-convert-status-bench-").value());
    fs::create_directories(root / "tmp");
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("REELCRAFT_LOG_FILE", (root / "bench.log").c_str(), 1);
    logging::Init();
    large = (root / "large clip.mp4").string();
    makeClip(large, "1280x720", 20);
  }
  ~Workspace() {
    logging::Close();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  std::string large;
};

const Workspace& workspace() {
  static const Workspace w;
  return w;
}

// Counts the paints of one named widget.
class paintCounter : public QObject {
 public:
  explicit paintCounter(QString name) : name_(std::move(name)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->objectName() == name_) {
      ++count;
    }
    return false;
  }
  int count = 0;

 private:
  QString name_;
};

void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
  }
}

// The status texts the runs have set so far: each is logged once as it is set.
int statusReports(const Workspace& w) {
  std::ifstream log(w.root / "bench.log");
  int count = 0;
  for (std::string line; std::getline(log, line);) {
    count += line.find("convert status: ") != std::string::npos ? 1 : 0;
  }
  return count;
}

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
  auto parts = std::make_unique<application>(&window);
  appState* app = &parts->state();
  app->loadedVideos().put(source);
  window.show();

  double repaints = 0;
  double reports = 0;
  double cpuShare = 0;
  int run = 0;
  for (auto _ : state) {
    // A fresh output name each run, so the conversion never meets an earlier output.
    parts->convertScreen().convert().OutputBase = fmt::format("bench-out-{}", run++);
    app->showConvertView(source);
    settle();
    auto* status = window.findChild<QLabel*>(QStringLiteral("convertStatus"));
    auto* convertNow = window.findChild<QPushButton*>(QStringLiteral("convertNowButton"));
    if (status == nullptr || convertNow == nullptr) {
      state.SkipWithError("the convert screen has no status line or CONVERT NOW button");
      return;
    }
    paintCounter watch(status->objectName());
    qApp->installEventFilter(&watch);
    const int reportsBefore = statusReports(w);
    const double cpuBefore = threadCpuSeconds();
    const Clock::time_point started = Clock::now();
    convertNow->click();
    // The GUI thread sleeps between events, as in the application: the run's posted steps
    // and the screen's own timer wake it.
    while (app->convertBusy() || app->directConvert().liveTasks() > 0) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    // The watcher's last tick shows the final text; the loop sleeps until then.
    QEventLoop settleLoop;
    QTimer::singleShot(400, &settleLoop, &QEventLoop::quit);
    settleLoop.exec();
    const double cpu = threadCpuSeconds() - cpuBefore;
    qApp->removeEventFilter(&watch);
    state.SetIterationTime(wall);
    repaints += watch.count;
    reports += statusReports(w) - reportsBefore;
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
  state.counters["status_reports"] = reports / runs;
  state.counters["gui_cpu_pct"] = 100 * cpuShare / runs;
  parts.reset();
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
