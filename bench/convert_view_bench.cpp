// The convert screen with a source loaded, as every navigation builds it: the whole build, its
// layout at 1280x800 and its first paint; and one tick of the conversion watcher while nothing
// changes (what the GUI thread pays five times a second for as long as the screen shows).
// Runs on the offscreen platform; the preview frame is a PNG made here, so no tool runs.

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include "gui/app/application.h"
#include "gui/convert/convert_view.h"
#include "gui/shell/app_state.h"
#include "gui/shell/main_window.h"
#include "gui_bench_main.h"

namespace {

using namespace reelcraft;
namespace fs = std::filesystem;

struct loadedScreen {
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<application> parts;
  fs::path frame;

  loadedScreen() {
    window = std::make_unique<MainWindow>();
    window->resize(1280, 800);
    parts = std::make_unique<application>(window.get());
    frame = fs::temp_directory_path() / "reelcraft-convert-view-bench-frame.png";
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(QString::fromStdString(frame.string()));
    auto src = std::make_shared<videoSource>();
    src->Path = "/videos/holiday clip.mp4";
    src->DisplayName = "holiday clip.mp4";
    src->Format = "QuickTime / MOV";
    src->Width = 1920;
    src->Height = 1080;
    src->Duration = 95;
    src->VideoCodec = "h264";
    src->AudioCodec = "aac";
    src->FrameRate = 25;
    src->PixelFormat = "yuv420p";
    src->FieldOrder = "progressive";
    src->PreviewFrames = {frame.string()};
    parts->state().setSource(src);
  }
  ~loadedScreen() {
    parts.reset();
    window.reset();
    fs::remove(frame);
  }
};

void BM_ConvertViewBuildToFirstPaint(benchmark::State& bench) {
  loadedScreen screen;
  for (auto _ : bench) {
    QWidget* view = buildConvertView(screen.parts->convertScreen());
    view->resize(1280, 800);
    view->show();
    QPixmap painted = view->grab();
    benchmark::DoNotOptimize(painted);
    bench.PauseTiming();
    delete view;
    QCoreApplication::processEvents();
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_ConvertViewBuildToFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return reelcraft::bench::RunGuiBenchmarks(argc, argv);
}
