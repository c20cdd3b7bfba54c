// Building the convert screen's video pane for a source whose preview frames the loader has
// made (what every navigation between loaded videos does): from the call until the pane has
// painted once at the convert screen's size. Runs on the offscreen platform.

#include <filesystem>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "gui/app/application.h"
#include "gui/convert/video_pane.h"
#include "gui/shell/main_window.h"
#include "gui_bench_main.h"

namespace {

using namespace reelcraft;

void BM_VideoPaneWithFramesToFirstPaint(benchmark::State& state) {
  const QTemporaryDir dir;
  // A preview frame as the capture makes them: 640 pixels wide.
  QImage frame(640, 360, QImage::Format_RGB32);
  frame.fill(Qt::darkCyan);
  const QString framePath = dir.filePath(QStringLiteral("frame-0001.png"));
  frame.save(framePath);

  MainWindow window;
  window.resize(1280, 800);
  application app(&window);
  window.show();
  auto source = std::make_shared<videoSource>();
  source->Path = "/nonexistent/clip.mp4";
  source->Duration = 120;
  source->Width = 1920;
  source->Height = 1080;
  source->PreviewFrames = {framePath.toStdString()};
  QCoreApplication::processEvents();

  for (auto _ : state) {
    QWidget* pane = buildVideoPane(app.convertScreen(), QSize(460, 260), source, {});
    pane->resize(690, 420);
    pane->grab();  // lays out and paints once
    state.PauseTiming();
    delete pane;
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VideoPaneWithFramesToFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return reelcraft::bench::RunGuiBenchmarks(argc, argv);
}
