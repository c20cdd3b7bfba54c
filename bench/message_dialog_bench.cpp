// The "Batch Add Failed" error dialog and the "Batch Add" information dialog with long lists
// of failed file names: from the call until the dialog has painted once. Runs on the
// offscreen platform.

#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/error.h"
#include "gui/ui/error_dialog.h"
#include "gui/ui/information_dialog.h"
#include "gui/ui/palette.h"
#include "gui/ui/theme.h"
#include "gui_bench_main.h"

namespace {

using namespace reelcraft;

// `count` names of 210 characters joined with ", ", as the batch lists them.
std::string joinedNames(int count) {
  std::string joined;
  for (int i = 0; i < count; ++i) {
    std::string name = fmt::format("clip-{:05d}-", i);
    name += std::string(210 - name.size() - 4, 'x') + ".mp4";
    joined += (i > 0 ? ", " : "") + name;
  }
  return joined;
}

template <typename Show>
void showUntilPainted(benchmark::State& state, Show show) {
  QWidget window;
  window.resize(1280, 800);
  window.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    QDialog* dialog = show(&window);
    dialog->grab();  // lays out and paints the text on show
    state.PauseTiming();
    delete dialog;
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_ErrorDialogWithFailedNames(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Error err{fmt::format("Failed to analyze {} file(s):\n{}", count, joinedNames(count))};
  showUntilPainted(state, [&](QWidget* window) {
    return showErrorWithCopy(window, QStringLiteral("Batch Add Failed"), err);
  });
}
BENCHMARK(BM_ErrorDialogWithFailedNames)->Arg(400)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_InformationDialogWithFailedNames(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const QString text = QString::fromStdString(
      fmt::format("Added 1 video(s) to the queue!\n\n{} file(s) failed to analyze:\n{}", count,
                  joinedNames(count)));
  showUntilPainted(state, [&](QWidget* window) {
    return showInformationDialog(window, QStringLiteral("Batch Add"), text);
  });
}
BENCHMARK(BM_InformationDialogWithFailedNames)->Arg(400)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return reelcraft::bench::RunGuiBenchmarks(argc, argv);
}
