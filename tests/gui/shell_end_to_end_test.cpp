// The real executable on a real X server (Xvfb): it starts, shows the main menu in its
// window (a screenshot lands in test-output/ of the working directory), ends on the window
// manager's close request, runs its shutdown, exits 0 and leaves no process behind.
// Skipped, with the reason, where no X server can be started.

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "core/process.h"
#include "gui/shell/app_storage.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How many pixels of the picture have exactly that colour.
int countColour(const QImage& image, QColor colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    }
  }
  return count;
}

TEST(EndToEndTest, StartsShowsTheMenuAndClosesCleanlyOnACloseRequest) {
  testing::XServer x;
  if (x.display().empty()) {
    GTEST_SKIP() << "no X server could be started: " << x.why();
  }
  // Orphans of the application become this process's children, so none can hide.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  testing::TempDir dir;
  const fs::path log = dir / "reelcraft.log";
  // Something a previous run left in the application's storage directory.
  const fs::path storage = dir / "data" / std::string(kAppID);
  fs::create_directories(storage);
  testing::WriteFile(storage / "stale.txt", "from an earlier run");

  const auto env = testing::ReelcraftX11Environment(x.display(), dir.path());
  process::Process app = process::Process::Start({.argv = {testing::ReelcraftBinary().string()},
                                                  .output = process::Output::Capture,
                                                  .errorOutput = process::ErrorOutput::Capture,
                                                  .extraEnv = env});
  ASSERT_TRUE(app.started());
  std::optional<process::Result> result;
  std::thread pump([&] { result = app.Pump({}, {}, process::DeadlineIn(120s)); });
  // On an early way out the application is killed, so the test never waits for it.
  struct Joiner {
    std::thread& t;
    process::Process& p;
    ~Joiner() {
      if (t.joinable()) {
        p.Kill();
        t.join();
      }
    }
  } joiner{pump, app};

  const auto menuRendered = [&] {
    return testing::ReadFile(log).find("[UI] main menu rendered with 8 modules") !=
           std::string::npos;
  };
  ASSERT_TRUE(testing::Eventually(menuRendered, 60s, 20ms)) << testing::ReadFile(log);
  EXPECT_FALSE(fs::exists(storage));

  const std::string window = testing::FindMainWindow(x.display());
  ASSERT_FALSE(window.empty()) << "no visible window titled Reelcraft";

  // The screen as the user sees it: mostly the dark background, a lit convert tile and the
  // green title. Painting may trail the window's appearance by a frame or two.
  const fs::path outputDir = fs::current_path() / "test-output";
  fs::create_directories(outputDir);
  const fs::path shot = outputDir / "end-to-end-main-menu.png";
  bool painted = false;
  for (int attempt = 0; attempt < 50 && !painted; ++attempt) {
    const process::Result grab = process::Run({.argv = {"import", "-window", "root", shot.string()},
                                               .extraEnv = {{"DISPLAY", x.display()}}},
                                              {}, process::DeadlineIn(30s));
    if (grab.startFailed) {
      std::cout << "no screenshot: ImageMagick's import is not installed\n";
      break;
    }
    ASSERT_TRUE(grab.ok()) << grab.error;
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    const int all = image.width() * image.height();
    painted = countColour(image, QColor(0x8B, 0x44, 0xFF)) > 20'000 &&
              countColour(image, QColor(0x0B, 0x0F, 0x1A)) > all / 3 &&
              countColour(image, QColor(0x4C, 0xE8, 0x70)) > 100;
    if (!painted) {
      std::this_thread::sleep_for(100ms);
    }
  }
  if (fs::exists(shot)) {
    EXPECT_TRUE(painted) << "the screenshot does not show the main menu: " << shot;
    ::testing::Test::RecordProperty("screenshot", shot.string());
    std::cout << "screenshot: " << shot << "\n";
  }

  ASSERT_EQ(testing::RequestClose(x.display(), window), "");
  pump.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->ok()) << result->error << "\n" << result->err;
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->err, "");
  const std::string logText = testing::ReadFile(log);
  EXPECT_NE(logText.find("[UI] shutting down"), std::string::npos) << logText;
  EXPECT_EQ(logText.find("received signal"), std::string::npos);

  std::vector<int> children = testing::ChildProcesses();
  std::erase(children, static_cast<int>(x.pid()));
  EXPECT_TRUE(children.empty()) << "left behind: " << children.size();
}

}  // namespace
}  // namespace reelcraft
