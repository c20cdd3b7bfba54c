#pragma once

// The main of a benchmark program that measures GUI code: an application (offscreen unless
// asked otherwise) with the application's palette and theme, then the registered benchmarks.

#include <functional>

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

#include "gui/ui/palette.h"
#include "gui/ui/theme.h"

namespace reelcraft::bench {

// `prepare` runs once the application exists, before the first benchmark. `platform` is the
// Qt platform plugin: offscreen unless a benchmark draws on a real X server ("xcb").
inline int RunGuiBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                            const QByteArray& platform = QByteArrayLiteral("offscreen")) {
  qputenv("QT_QPA_PLATFORM", platform);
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
