// The window opens at a size the screen can hold, and every control of every screen can be
// reached there: directly, or by scrolling the area it lies in. The screens that matter are set
// through the offscreen platform's screen configuration, the scale through QT_SCALE_FACTOR.

#include "gui/shell/window_fit.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/process.h"

#include "shell_test_support.h"

namespace reelcraft {
namespace {

struct screenCase {
  const char* name;
  int width;
  int height;
  const char* scale;  // QT_SCALE_FACTOR
  QSize window;
};

const std::vector<screenCase> kScreens = {
    {"1024x600", 1024, 600, "1", {1024, 600}},
    {"1280x800", 1280, 800, "1", {1280, 800}},
    {"1920x1080", 1920, 1080, "2", {960, 540}},
};

// The screen this run of the program was started on, when a parent run chose one.
const screenCase* chosenScreen() {
  const char* name = std::getenv("REELCRAFT_TEST_SCREEN");
  for (const screenCase& c : kScreens) {
    if (name != nullptr && c.name == std::string_view(name)) {
      return &c;
    }
  }
  return nullptr;
}

// The controls of the screen that take the focus or a click and cannot be reached: after
// scrolling every area around a control to it, some of it still lies outside the window (or,
// for one larger than the area it scrolls in, none of it shows).
std::vector<std::string> unreachable(QWidget* window) {
  std::vector<std::string> out;
  for (QWidget* control : window->findChildren<QWidget*>()) {
    const bool takesInput = qobject_cast<QAbstractButton*>(control) != nullptr ||
                            (control->focusPolicy() & Qt::TabFocus) != 0;
    if (!takesInput || !control->isVisibleTo(window) || control->objectName() == u"focusRing") {
      continue;
    }
    QSize room = window->size();
    for (QWidget* up = control->parentWidget(); up != nullptr && up != window;
         up = up->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(up)) {
        area->ensureWidgetVisible(control, 0, 0);
        room = room.boundedTo(area->viewport()->size());
      }
    }
    Settle();
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    // A control larger than the area it scrolls in (a whole tab page) shows in part.
    const bool fits = inWindow.width() <= room.width() && inWindow.height() <= room.height();
    if ((fits && !window->rect().contains(inWindow)) || control->visibleRegion().isEmpty()) {
      const auto* button = qobject_cast<QAbstractButton*>(control);
      const QString label =
          control->objectName() + u' ' +
          (button != nullptr ? button->text()
                             : QString::fromLatin1(control->metaObject()->className())) +
          QString::asprintf(" at %d,%d %dx%d", inWindow.x(), inWindow.y(), inWindow.width(),
                            inWindow.height());
      out.push_back(label.toStdString());
    }
  }
  return out;
}

TEST(WindowFit, PreferredSizeWhereItFitsElseTheAvailableAreaLessTheFrame) {
  struct fitCase {
    QRect available;
    QMargins frame;
    QRect expected;
  };
  const std::vector<fitCase> cases = {
      {{0, 0, 1920, 1080}, {}, {320, 140, 1280, 800}},
      {{0, 0, 1280, 800}, {}, {0, 0, 1280, 800}},
      {{0, 0, 1024, 600}, {}, {0, 0, 1024, 600}},
      {{0, 0, 1024, 600}, {4, 30, 4, 4}, {4, 30, 1016, 566}},
      {{0, 27, 1280, 773}, {}, {0, 27, 1280, 773}},
      {{1920, 0, 1920, 1080}, {5, 25, 5, 5}, {2240, 150, 1280, 800}},
      {{0, 0, 960, 540}, {}, {0, 0, 960, 540}},
  };
  for (const fitCase& c : cases) {
    EXPECT_EQ(fittedWindowGeometry(c.available, c.frame, kPreferredWindowSize), c.expected);
  }
}

// Runs the check below once per screen, each in a run of this program started on an offscreen
// screen of that size (and scale), as the platform is set up before the application starts.
TEST(WindowFit, EveryControlIsReachableOnSmallAndScaledScreens) {
  if (chosenScreen() != nullptr) {
    GTEST_SKIP() << "run by the parent run";
  }
  TempDir dir;
  for (const screenCase& c : kScreens) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path config = dir.path() / (std::string(c.name) + ".json");
    testing::WriteFile(config, fmt::format(R"({{"screens": [{{"name": "screen", "x": 0, "y": 0,
        "width": {}, "height": {}, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}}]}})",
                                           c.width, c.height));
    const process::Result run = process::Run(
        {.argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
                  "--gtest_filter=WindowFit.OnThisScreen"},
         .errorOutput = process::ErrorOutput::MergeWithOutput,
         .extraEnv = {{"REELCRAFT_TEST_SCREEN", c.name},
                      {"REELCRAFT_TEST_PLATFORM", "offscreen:configfile=" + config.string()},
                      {"QT_SCALE_FACTOR", c.scale}}});
    EXPECT_TRUE(run.ok()) << run.error << "\n" << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
  }
}

TEST(WindowFit, OnThisScreen) {
  const screenCase* screen = chosenScreen();
  if (screen == nullptr) {
    GTEST_SKIP() << "runs on a screen its parent run chose";
  }
  const screenCase& c = *screen;
  ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), c.window);
  TempDir dir;
  MediaFixture recipe;
  recipe.duration = 2;
  const std::string a = MakeMediaFixture(dir.path(), "a.mp4", recipe).string();
  const std::string b = MakeMediaFixture(dir.path(), "b.mp4", recipe).string();
  Shell shell;
  fitWindowToScreen(*shell.window);
  Settle();
  // The frame the platform draws around the window is left out of the available area.
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = shell.window->frameGeometry();
  const QSize margins = frame.size() - shell.window->size();
  const QSize expected = kPreferredWindowSize.boundedTo(available.size() - margins);
  EXPECT_EQ(shell.window->size(), expected);
  EXPECT_TRUE(available.contains(frame));
  EXPECT_EQ(frame.center(), available.center());

  auto check = [&](const char* name) {
    SCOPED_TRACE(name);
    Settle();
    EXPECT_EQ(shell.window->size(), expected) << "the screen's content does not widen the window";
    EXPECT_EQ(unreachable(shell.window.get()), std::vector<std::string>{});
  };
  shell.state->showMainMenu();
  check("main menu");
  shell.state->showConvertView(nullptr);
  check("empty convert screen");
  shell.state->loadVideos({a, b});
  ASSERT_TRUE(RunUntil(
      [&] { return shell.state->loadedVideos().size() == 2 && shell.state->runningTasks() == 0; }));
  check("convert screen with two videos");
  for (int i = 0; i < 12; ++i) {
    shell.state->jobQueue()->Add(testing::PlainJob("Job " + std::to_string(i)));
  }
  shell.state->showQueue();
  check("queue screen");
}

}  // namespace
}  // namespace reelcraft
