// The direct conversion across threads: cancelling a real ffmpeg run while a watcher thread
// reads the busy flag and the status, and the cancel function of a run started in the short
// gap after the previous run's final report.

#include "core/convert/direct_run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "gui_loop.h"
#include "log_capture.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::DirectHarness;

TEST(DirectRunConcurrencyTest, CancellingKillsFfmpegWithoutADialog) {
  testing::TempDir dir;
  testing::MediaFixture media;
  media.width = 320;
  media.height = 180;
  media.duration = 6;
  const std::string input = testing::MakeMediaFixture(dir.path(), "long.mp4", media).string();
  const Expected<videoSource> source = probeVideo(input);
  ASSERT_TRUE(source.ok()) << source.error().message;
  convertConfig settings = startConvertConfig();
  settings.OutputBase = "long out";
  settings.TargetResolution = "4K";  // slow enough to be caught while converting

  testing::LogCapture log;
  DirectHarness h;
  // The screen's watcher reads both fields from its own thread the whole time.
  std::atomic<bool> watching{true};
  std::atomic<int> busyReads{0};
  std::thread watcher([&] {
    while (watching) {
      if (h.engine.convertBusy()) {
        ++busyReads;
      }
      (void)h.engine.convertStatus();
      std::this_thread::yield();
    }
  });

  ASSERT_TRUE(h.Start(settings, &*source));
  ASSERT_TRUE(h.RunUntilStatusStartsWith("Converting… "));
  h.Cancel();
  EXPECT_EQ(h.statuses.back(), StatusCancelling);
  ASSERT_TRUE(h.RunToEnd());
  watching = false;
  watcher.join();

  EXPECT_EQ(h.statuses.back(), StatusCancelled);
  EXPECT_NE(std::find(h.statuses.begin(), h.statuses.end(), std::string(StatusCancelling)),
            h.statuses.end());
  EXPECT_TRUE(h.dialogs.empty());
  EXPECT_GT(busyReads, 0);
  ASSERT_TRUE(testing::Eventually([&] { return h.engine.liveTasks() == 0; }));
  EXPECT_FALSE(h.engine.canCancel());
  EXPECT_TRUE(testing::ChildProcesses().empty());
  // Nothing is left of the run: no output, no staged file.
  EXPECT_FALSE(fs::exists(dir / "long out.mp4"));
  EXPECT_TRUE(testing::StagedFiles(dir.path()).empty());

  const std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[FFMPEG] convert cancelled"), lines.end());
  // "Cancelling…" is shown but not logged.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "[FFMPEG] convert status: Cancelling…"),
            lines.end());
}

TEST(DirectRunConcurrencyTest, ARunStartedRightAfterTheFinalReportKeepsItsCancel) {
  testing::TempDir tools;
  testing::InstallFakeTool(tools.path(), "ffmpeg", "exit 1");
  testing::ScopedPathPrepend path(tools.path());
  videoSource source;
  source.Path = (tools / "clip.mp4").string();  // the output goes beside it
  const convertConfig settings = startConvertConfig();

  std::mutex mu;
  std::vector<dialogRequest> dialogs;  // guarded by mu
  bool secondDue = true;  // written on the first run's task before the second task exists
  std::atomic<bool> secondStarted{false};
  directConversion* engine = nullptr;
  // Each step runs at once on the thread that posts it. So the first run's final report,
  // which releases the busy flag, is followed by the second start before the first run's
  // task has gone on to clear its cancel function.
  const PostFunc post = [&](GuiStep step) {
    step();
    if (secondDue && !engine->convertBusy()) {
      secondDue = false;
      testing::InstallFakeTool(tools.path(), "ffmpeg", "sleep 30");
      ASSERT_TRUE(engine->startConvert(settings, &source));
      secondStarted = true;
    }
  };
  directConversion e(post, [&](const dialogRequest& d) {
    std::lock_guard lock(mu);
    dialogs.push_back(d);
  });
  engine = &e;

  ASSERT_TRUE(e.startConvert(settings, &source));
  ASSERT_TRUE(testing::Eventually([&] { return secondStarted && e.liveTasks() == 1; }));
  // The first run's task has ended; the second run still holds its own cancel function.
  EXPECT_TRUE(e.convertBusy());
  ASSERT_TRUE(e.canCancel());
  e.cancelConvert();
  ASSERT_TRUE(testing::Eventually([&] { return !e.convertBusy() && e.liveTasks() == 0; }));
  EXPECT_EQ(e.convertStatus(), StatusCancelled);
  EXPECT_FALSE(e.canCancel());
  EXPECT_TRUE(testing::ChildProcesses().empty());
  std::lock_guard lock(mu);
  EXPECT_EQ(dialogs, (std::vector<dialogRequest>{{dialogRequest::Kind::Error, "Conversion Failed",
                                                  "convert failed: exit status 1"}}));
}

TEST(DirectRunConcurrencyTest, DestroyingTheEngineEndsARunningConversion) {
  testing::TempDir tools;
  testing::InstallFakeTool(tools.path(), "ffmpeg", "ignore-term\nsleep 30");
  testing::ScopedPathPrepend path(tools.path());
  videoSource source;
  source.Path = (tools / "clip.mp4").string();  // the output goes beside it
  testing::GuiLoop loop;
  {
    directConversion e(loop.poster(), [](const dialogRequest&) {});
    ASSERT_TRUE(e.startConvert(startConvertConfig(), &source));
    ASSERT_TRUE(testing::Eventually([] { return !testing::ChildProcesses().empty(); }));
    EXPECT_EQ(testing::StagedFiles(tools.path()).size(), 1U);
  }
  EXPECT_TRUE(testing::ChildProcesses().empty());
  EXPECT_TRUE(testing::StagedFiles(tools.path()).empty());  // removed before the join ended
  loop.Drain();  // steps posted by the ended run do nothing now
}

}  // namespace
}  // namespace reelcraft
