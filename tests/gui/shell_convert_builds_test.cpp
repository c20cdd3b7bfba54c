// Loading one video builds its convert screen once, whichever way the file comes: named on the
// command line (a drop on the CONVERT tile), dropped on the convert screen, or chosen with
// "Open File…" (its load, started as the dialog starts it). Each build places the player
// window target once, so the log counts the builds.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

#include "gui/shell/main_window.h"
#include "gui/shell/open_files.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::MadeOnce;

struct Clip {
  TempDir dir;
  fs::path path = MakeMediaFixture(dir.path(), "one clip.mp4", testing::ShortClip());
};

struct LoadWay {
  const char* name;
  // Shows the screen the load starts from.
  std::function<void(appState&)> before;
  std::function<void(Shell&, const std::string& path)> load;
};

TEST(ConvertScreenBuildsTest, LoadingOneVideoBuildsItsScreenOnce) {
  const std::string path = MadeOnce<Clip>().path.string();
  const std::vector<LoadWay> ways = {
      {"named on the command line", [](appState& s) { s.showMainMenu(); },
       [](Shell& shell, const std::string& p) { openFilesAtStart(*shell.state, {p}); }},
      {"dropped on the convert screen", [](appState& s) { s.showConvertView(nullptr); },
       [](Shell& shell, const std::string& p) {
         shell.state->handleDrop(QPointF(640, 400),
                                 {QUrl::fromLocalFile(QString::fromStdString(p))});
       }},
      {"chosen with Open File", [](appState& s) { s.showConvertView(nullptr); },
       [](Shell& shell, const std::string& p) {
         appState* state = shell.state;
         state->startTask([state, p](const std::stop_token& stop) { state->loadVideo(p, stop); });
       }},
  };
  for (const LoadWay& way : ways) {
    SCOPED_TRACE(way.name);
    Shell shell;
    testing::ShellLog log;
    way.before(*shell.state);
    Settle();
    way.load(shell, path);
    ASSERT_TRUE(RunUntil([&] {
      return shell.state->runningTasks() == 0 && shell.state->source() != nullptr &&
             shell.state->active() == screenKind::Convert;
    }));
    // Whatever else was posted has run by now.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    RunUntil([&] { return std::chrono::steady_clock::now() > until; });
    const std::vector<std::string> lines = log.Lines();
    const auto builds = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("player window target") != std::string::npos;
    });
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(shell.Body()->objectName(), QStringLiteral("convertScreen"));
  }
}

}  // namespace
}  // namespace reelcraft
