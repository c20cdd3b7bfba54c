// The window manager's close request on X11 when the GUI thread happens to run a nested event
// loop that excludes user input at the moment it arrives. Qt's X11 plugin counts the request
// as user input and sets it aside there; afterwards nothing takes it out again until the next
// event from the server, so the window ignores its close button. With the close requests
// installed the window closes anyway.
//
// The test program's own application is offscreen, so the test runs itself again, as a child
// on an Xvfb of its own with the X11 platform. Skipped, with the reason, where no X server can
// be started.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/process.h"
#include "gui/shell/main_window.h"
#include "gui/shell/x11_close_requests.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChildDisplay = "REELCRAFT_TEST_X11_DISPLAY";

// In the child: the window, a close request, and a nested loop that excludes user input.
void closeAfterANestedLoop(const std::string& display) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  MainWindow window;
  bool closed = false;
  window.setCloseHandler([&closed] { closed = true; });
  const std::unique_ptr<QObject> closeRequests = InstallX11CloseRequests();
  ASSERT_NE(closeRequests, nullptr);
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  ASSERT_EQ(testing::RequestClose(display, std::to_string(window.winId())), "");
  // The plugin's reader thread queues the request and wakes the GUI thread, which is inside
  // a loop that takes no user input (as a blocking call that keeps the GUI painting runs).
  std::this_thread::sleep_for(300ms);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  EXPECT_FALSE(closed);

  // Back in the ordinary loop, with nothing else coming from the server.
  EXPECT_TRUE(QTest::qWaitFor([&closed] { return closed; }, 5000))
      << "the close request was set aside and never acted upon";
}

// In the child: the same inside an iteration of the window's event loop, as a click handler
// that runs such a call does, with the periodic look at the queue turned off. The rest of
// that iteration goes on setting input aside, and nothing else comes from the server.
void closeAfterANestedLoopInsideTheEventLoop(const std::string& display) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  MainWindow window;
  QEventLoop loop;
  bool closed = false;
  window.setCloseHandler([&] {
    closed = true;
    loop.quit();
  });
  const std::unique_ptr<QObject> closeRequests = InstallX11CloseRequests(std::chrono::hours(1));
  ASSERT_NE(closeRequests, nullptr);
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  ASSERT_EQ(testing::RequestClose(display, std::to_string(window.winId())), "");
  QMetaObject::invokeMethod(
      &window,
      [] {
        std::this_thread::sleep_for(300ms);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      },
      Qt::QueuedConnection);
  // Only a guard against a hang: the close comes at once or not at all.
  QTimer::singleShot(20s, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(closed) << "the close request was set aside and never acted upon";
}

// Runs the named test of this program again as a child with the X11 platform on an Xvfb of
// its own.
void runInChild() {
  testing::XServer x;
  if (x.display().empty()) {
    GTEST_SKIP() << "no X server could be started: " << x.why();
  }
  const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + self->test_suite_name() + "." + self->name();
  testing::TempDir dir;
  auto env = testing::ReelcraftX11Environment(x.display(), dir.path());
  env.emplace_back(kChildDisplay, x.display());
  const process::Result child =
      process::Run({.argv = {std::filesystem::read_symlink("/proc/self/exe").string(), filter,
                             "-platform", "xcb"},
                    .errorOutput = process::ErrorOutput::MergeWithOutput,
                    .extraEnv = env},
                   {}, process::DeadlineIn(120s));
  EXPECT_TRUE(child.ok()) << child.error << "\n" << child.out;
}

TEST(X11CloseRequestsTest, ACloseSetAsideByANestedLoopStillClosesTheWindow) {
  if (const char* display = std::getenv(kChildDisplay)) {
    closeAfterANestedLoop(display);
    return;
  }
  runInChild();
}

TEST(X11CloseRequestsTest, ACloseSetAsideInsideALoopIterationClosesWithoutThePeriodicLook) {
  if (const char* display = std::getenv(kChildDisplay)) {
    closeAfterANestedLoopInsideTheEventLoop(display);
    return;
  }
  runInChild();
}

}  // namespace
}  // namespace reelcraft
