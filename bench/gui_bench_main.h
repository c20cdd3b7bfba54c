#pragma once

// The main of a benchmark program that measures GUI code: an offscreen application with the
// application's palette and theme, then the registered benchmarks.

#include <functional>

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

#include "gui/ui/palette.h"
#include "gui/ui/theme.h"

namespace reelcraft::bench {

// `prepare` runs once the application exists, before the first benchmark.
inline int RunGuiBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {}) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QApplication app(argc, argv);
  ui::SetColors(ui::gridColor, ui::textColor);
  ui::MonoTheme::Install();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  if (prepare) {
    prepare();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace reelcraft::bench
