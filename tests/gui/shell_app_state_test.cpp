// The shell around the screens: the queue's change callback, the queue screen's actions, the
// error dialog, the storage directory at start, and what closing stops.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/convert/job_config.h"
#include "core/convert/job_creation.h"
#include "core/media/probe.h"
#include "gui/shell/app_storage.h"
#include "gui/ui/draggable_job_item.h"
#include "gui/ui/error_dialog.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::ShellLog;

// An executor whose runs last until they are cancelled.
struct HoldingExecutor {
  // The returned callable keeps a pointer to this object, so the holder must outlive every queue
  // that was given its executor.
  queue::JobExecutor executor() {
    return [this](std::stop_token stop, const queue::Job&, const queue::ProgressFunc& progress) {
      // Progress is reported before running is raised, so a test that sees running == 1 knows the
      // 42.5 has already been handed to the queue.
      progress(42.5);
      std::unique_lock lock(mu);
      ++running;
      // The predicate is constantly false, so neither a notification nor a spurious wakeup ends
      // the wait; only a stop request on the token does. The run then ends with an error, as a
      // killed tool's would.
      wake.wait(lock, std::move(stop), [] { return false; });
      return Status(Error{"killed"});
    };
  }
  // Guards running, which the queue's run writes while the test reads it.
  std::mutex mu;
  // The _any variant is needed because std::condition_variable has no wait that takes a stop
  // token.
  std::condition_variable_any wake;
  // Counts the runs begun and is not lowered when a run ends.
  int running = 0;
};

// Follows one job from pending to completed through the visible widgets, with a real clip and the
// queue's own executor, then checks that the convert screen reacts to queue changes as well.
TEST(ShellQueueTest, ARealJobIsFollowedByTheQueueScreenTheStatusBarAndTheQueueButton) {
  // Declared before the shell, so the folder is still there while the shell and its queue are
  // being torn down.
  TempDir dir;
  testing::MediaFixture spec;
  spec.duration = 0.5;
  const fs::path input = testing::MakeMediaFixture(dir.path(), "clip.mp4", spec);
  const Expected<videoSource> source = probeVideo(input.string());
  ASSERT_TRUE(source.ok()) << source.error().message;

  Shell shell;
  appState& state = *shell.state;
  convertScreenState& screen = *shell.screen;
  screen.convert().OutputBase = "clip-convert";
  Expected<std::string> id = addConvertToQueue(*state.jobQueue(), screen.convert(), &*source);
  ASSERT_TRUE(id.ok());
  state.showQueue();
  Settle();
  ui::QueueView* view = state.queueView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->card(*id), nullptr);
  EXPECT_EQ(
      view->card(*id)->statusLabel()->text().toStdString(),
      "Status: Pending | Priority: " + std::to_string(state.jobQueue()->List()[0].Priority()));

  QTest::mouseClick(testing::VisibleButton(shell.Body(), QStringLiteral("Start Queue")),
                    Qt::LeftButton);
  // The change notifications reach the screen and the bar after the queue has moved on.
  ASSERT_TRUE(RunUntil([&] {
    // The queue's count alone is not enough to go on: the card and the bar are updated by later
    // events, so all of them are awaited together. The null check keeps the lookup harmless should
    // the card be absent while the rows are being redrawn.
    return state.jobQueue()->Stats().completed == 1 && view->card(*id) != nullptr &&
           view->card(*id)->status() == queue::JobStatus::Completed &&
           state.statsBar()->text() == QStringLiteral("✓ 1 completed");
  }));
  // The same screen followed the job to its end.
  ASSERT_EQ(state.queueView(), view);
  // Looked up again instead of being kept from before the run, since a redraw may have replaced
  // the card.
  ui::jobCard* card = view->card(*id);
  ASSERT_NE(card, nullptr);
  // "Status: Completed" is 17 characters long (7 for "Status:", 1 space, 9 for "Completed"), so
  // whatever the label says after it is left unchecked.
  EXPECT_EQ(card->statusLabel()->text().left(17), QStringLiteral("Status: Completed"));
  EXPECT_EQ(card->progressBar()->value(), card->progressBar()->maximum());
  EXPECT_TRUE(fs::exists(dir / "clip-convert.mp4"));
  EXPECT_EQ(state.statsBar()->text(), QStringLiteral("✓ 1 completed"));

  // On the convert screen a queue change relabels the queue button and keeps the screen.
  state.jobQueue()->Stop();
  state.showConvertView(nullptr);
  Settle();
  ASSERT_NE(state.queueBtn(), nullptr);
  // Completed jobs over all jobs: one of one here, and one of two once the waiting job is added.
  EXPECT_EQ(state.queueBtn()->text(), QStringLiteral("View Queue 1/1"));
  // The queue was stopped above, so this job stays pending and the bar can settle on one queued
  // job.
  state.jobQueue()->Add(testing::PlainJob("Waiting"));
  ASSERT_TRUE(
      RunUntil([&] { return state.queueBtn()->text() == QStringLiteral("View Queue 1/2"); }));
  EXPECT_EQ(state.active(), screenKind::Convert);
  EXPECT_EQ(shell.Body()->objectName(), QStringLiteral("convertScreen"));
  EXPECT_EQ(state.statsBar()->text(), QStringLiteral("⏸ 1 queued"));
}

// The application's queue runs its jobs with an executor that sees the other jobs: the first
// job of x.mkv and x-converted.mp4 fails rather than replace the second one's source.
TEST(ShellQueueTest, AJobNeverWritesOverTheSourceOfAQueuedJob) {
  TempDir dir;
  testing::MediaFixture spec;
  spec.duration = 0.5;
  const fs::path first = testing::MakeMediaFixture(dir.path(), "x.mkv", spec);
  const fs::path shared = testing::MakeMediaFixture(dir.path(), "x-converted.mp4", spec);
  // Taken before any job runs, to compare the file byte for byte at the end.
  const std::string original = testing::ReadFile(shared);
  // Uses EXPECT because ASSERT returns without a value and so cannot stand in a lambda that
  // returns a job.
  auto jobFor = [](const fs::path& input, const fs::path& output) {
    const Expected<videoSource> source = probeVideo(input.string());
    EXPECT_TRUE(source.ok());
    return convertJob(input.string(), output.string(),
                      batchJobConfig(startConvertConfig(), *source, output.string(), "out"));
  };

  Shell shell;
  queue::Queue& jobs = *shell.state->jobQueue();
  // The first job's output is the second job's input. Both go in as one batch before the start, so
  // the second is already queued when the first one runs.
  const std::vector<std::string> ids =
      jobs.AddBatch({jobFor(first, shared), jobFor(shared, dir / "x-converted-converted.mp4")});
  jobs.Start();
  // Waits for the queue to run dry and not for two completed jobs, a count that is never reached
  // because the first job has to fail.
  ASSERT_TRUE(RunUntil([&] { return jobs.Stats().pending == 0 && jobs.Stats().running == 0; }));
  const std::vector<queue::JobRef> ended = jobs.List();
  EXPECT_EQ(ended[0]->Status, queue::JobStatus::Failed);
  EXPECT_EQ(ended[0]->Error,
            "output would overwrite the input of a queued job: " + shared.string());
  EXPECT_EQ(ended[1]->Status, queue::JobStatus::Completed);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole video files.
  EXPECT_TRUE(testing::ReadFile(shared) == original);
}

// Gives the queue an executor whose jobs stay running until cancelled, so the tests can act on a
// running job without racing its end.
class QueueScreenTest : public ::testing::Test {
 protected:
  QueueScreenTest() : shell(1280, 800, holder.executor()) {}

  // Must stay above shell: members are built in order and destroyed in reverse, and the shell's
  // queue calls an executor that points into holder.
  HoldingExecutor holder;
  ShellLog log;
  Shell shell;
};

TEST_F(QueueScreenTest, RefusedActionsAreLoggedAndTheScreenRedrawn) {
  appState& state = *shell.state;
  const std::string running = state.jobQueue()->Add(testing::PlainJob("Running"));
  const std::string waiting = state.jobQueue()->Add(testing::PlainJob("Waiting"));
  state.jobQueue()->Start();
  ASSERT_TRUE(RunUntil([&] {
    // The count is raised on the thread that runs the job, so it is read under the same mutex.
    std::lock_guard lock(holder.mu);
    return holder.running == 1;
  }));
  state.showQueue();
  ASSERT_TRUE(RunUntil(
      [&] { return state.statsBar()->text() == QStringLiteral("▶ Running • 42.5% • 1 pending"); }));
  ui::QueueView* view = state.queueView();
  ASSERT_NE(view, nullptr);

  // A drag of the running row (pressed on its title) is refused by the queue; the order stays.
  ui::draggableJobItem* row = view->rows()[0];
  ASSERT_EQ(row->jobID(), running);
  QWidget* grip = view->card(running)->titleLabel();
  // Two moves of 15 pixels each, from y = 40 through 25 to 10, make an upward drag, which is why
  // the refusal logged below is about moving up.
  QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(5, 40));
  QTest::mouseMove(grip, QPoint(5, 25));
  QTest::mouseMove(grip, QPoint(5, 10));
  QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(5, 10));
  Settle();
  EXPECT_TRUE(log.Has("[SYS] failed to move job up: job must be pending or paused to reorder"));
  EXPECT_EQ(state.jobQueue()->List()[0]->ID, running);

  // A job that left the queue behind the screen's back: its button's action is refused.
  QPushButton* cancel = testing::VisibleButton(view->card(waiting), QStringLiteral("Cancel"));
  ASSERT_NE(cancel, nullptr);
  // Removed directly on the queue after the button was looked up. Events are settled only after
  // the click, so the click still lands on a card whose job is gone.
  ASSERT_TRUE(state.jobQueue()->Remove(waiting).ok());
  QTest::mouseClick(cancel, Qt::LeftButton);
  Settle();
  EXPECT_TRUE(log.Has("[SYS] failed to cancel job: job not found: " + waiting));
  // The refused action also redraws the rows: the stale card is gone while the view object stays
  // the same.
  EXPECT_EQ(view->card(waiting), nullptr);
  EXPECT_EQ(state.queueView(), view);
}

TEST_F(QueueScreenTest, ClearingStaysOnTheQueueScreenAndForgetsTheVideos) {
  appState& state = *shell.state;
  convertScreenState& screen = *shell.screen;
  // Each round loads the video and sets the output name again, because the clearing before it has
  // wiped both.
  for (const QString& action : {QStringLiteral("Clear Completed"), QStringLiteral("Clear All")}) {
    SCOPED_TRACE(action.toStdString());
    auto video = std::make_shared<videoSource>();
    video->Path = "/videos/clip.mkv";
    video->DisplayName = "clip.mkv";
    state.loadedVideos() = {video};
    state.setSource(video);
    screen.convert().OutputBase = "clip-convert";
    state.jobQueue()->Add(testing::PlainJob("Waiting"));
    state.showQueue();
    Settle();
    QTest::mouseClick(testing::VisibleButton(shell.Body(), action), Qt::LeftButton);
    Settle();
    if (action == QStringLiteral("Clear All")) {
      // Jobs still waiting: the question comes first.
      const auto asked = testing::OpenDialogs("clearAllQuestion");
      ASSERT_EQ(asked.size(), 1U);
      QTest::mouseClick(testing::VisibleButton(asked.front(), QStringLiteral("Clear All")),
                        Qt::LeftButton);
      Settle();
    }
    EXPECT_EQ(state.active(), screenKind::Queue);
    ASSERT_NE(state.queueView(), nullptr);
    EXPECT_EQ(shell.Body()->findChild<ui::QueueView*>(), state.queueView());
    EXPECT_EQ(state.source(), nullptr);
    EXPECT_TRUE(state.loadedVideos().empty());
    // The name is back at its default, so nothing of the cleared video's "clip-convert" carries
    // over to the next one.
    EXPECT_EQ(screen.convert().OutputBase, "converted");
  }
  EXPECT_TRUE(state.jobQueue()->List().empty());  // Clear All emptied it
  EXPECT_TRUE(state.queueView()->emptyLabel()->isVisible());

  // Back leads to the main menu.
  QTest::mouseClick(testing::VisibleButton(shell.Body(), QStringLiteral("← Back")), Qt::LeftButton);
  Settle();
  EXPECT_EQ(state.active(), screenKind::MainMenu);
  EXPECT_NE(state.mainMenu(), nullptr);
}

TEST_F(QueueScreenTest, ClosingCancelsTheRunningJobAndADirectConversion) {
  appState& state = *shell.state;
  convertScreenState& screen = *shell.screen;
  const std::string id = state.jobQueue()->Add(testing::PlainJob("Long"));
  state.jobQueue()->Start();
  ASSERT_TRUE(RunUntil([&] {
    std::lock_guard lock(holder.mu);
    return holder.running == 1;
  }));
  // A direct conversion whose ffmpeg would run for a minute.
  TempDir fakes;
  // Found before the real ffmpeg through the PATH entry added below. It only sleeps, so the input
  // file need not exist.
  testing::InstallFakeTool(fakes.path(), "ffmpeg", "sleep 60\n");
  testing::ScopedPathPrepend path(fakes.path());
  videoSource src;
  src.Path = (fakes / "input.mp4").string();
  src.DisplayName = "input.mp4";
  src.Duration = 10;
  ASSERT_TRUE(state.directConvert().startConvert(screen.convert(), &src));
  // The queued job runs inside the holding executor and starts no process, so a child seen here
  // belongs to the direct conversion.
  ASSERT_TRUE(RunUntil([] { return !testing::ChildProcesses().empty(); }));
  state.shutdown();
  // Checked without running events first: shutdown returns only once the queue's job has ended.
  // The direct conversion is merely cancelling at this point, and its task is awaited below.
  EXPECT_EQ(state.jobQueue()->List()[0]->Status, queue::JobStatus::Cancelled);
  EXPECT_FALSE(state.jobQueue()->IsRunning());
  EXPECT_EQ(state.convertStatus(), StatusCancelling);
  ASSERT_TRUE(RunUntil([&] { return state.directConvert().liveTasks() == 0; }));
  EXPECT_TRUE(testing::ChildProcesses().empty());
  EXPECT_TRUE(log.Has("[UI] shutting down"));
  // A second shutdown (the destructor's) does nothing more.
  log.Mark();
  state.shutdown();
  EXPECT_TRUE(log.Since().empty());
}

// Unlike the fixture's tests, this shell has the default executor, so the queue itself starts the
// child. Shutdown has to have ended it by the time it returns, as no events are run before the
// check.
TEST(ShellShutdownTest, NoFfmpegOutlivesTheWindow) {
  TempDir fakes;
  testing::InstallFakeTool(fakes.path(), "ffmpeg", "sleep 60\n");
  testing::ScopedPathPrepend path(fakes.path());
  Shell shell;
  videoSource src;
  src.Path = (fakes / "input.mp4").string();
  src.DisplayName = "input.mp4";
  // Filled in by hand, since there is no file to probe.
  src.Width = 320;
  src.Height = 240;
  src.Duration = 10;
  ASSERT_TRUE(addConvertToQueue(*shell.state->jobQueue(), shell.screen->convert(), &src).ok());
  shell.state->jobQueue()->Start();
  ASSERT_TRUE(RunUntil([] { return !testing::ChildProcesses().empty(); }));
  shell.state->shutdown();
  EXPECT_TRUE(testing::ChildProcesses().empty());
  EXPECT_EQ(shell.state->jobQueue()->List()[0]->Status, queue::JobStatus::Cancelled);
}

TEST(ShellScreensTest, UnwiredModulesOnlyLog) {
  ShellLog log;
  Shell shell;
  shell.state->showMainMenu();
  Settle();
  QWidget* menu = shell.Body();
  shell.state->showModule("trim");
  Settle();
  EXPECT_TRUE(log.Has("[UI] UI module trim not wired yet"));
  EXPECT_EQ(shell.state->active(), screenKind::MainMenu);
  // The same widget, so the screen was left alone and not rebuilt.
  EXPECT_EQ(shell.Body(), menu);

  shell.state->setContent(nullptr);
  Settle();
  EXPECT_EQ(shell.Body(), nullptr);
  EXPECT_TRUE(shell.window->background()->isVisible());
}

TEST(ErrorDialogTest, CopyPutsTheMessageOnTheClipboardAndKeepsTheDialog) {
  QWidget parent;
  parent.show();
  const std::string message =
      "failed to analyze clip.mkv: exit status 1 and a long explanation that needs wrapping "
      "across the width of the dialog";
  QDialog* dialog =
      showErrorWithCopy(&parent, QStringLiteral("Failed to Analyze Video"), Error{message});
  // Becomes null when the dialog is destroyed, so the end of the test can ask about it without
  // touching a dangling pointer.
  QPointer<QDialog> alive = dialog;
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Failed to Analyze Video"));
  EXPECT_EQ(dialog->size(), QSize(500, 200));
  auto* label = dialog->findChild<QLabel*>(QStringLiteral("errorMessage"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), message);
  EXPECT_TRUE(label->wordWrap());

  // Puts other text there first, so that finding the message proves the button copied it.
  QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
  // The second round shows that the dialog is still usable after a copy.
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(testing::VisibleButton(dialog, QStringLiteral("Copy Error")), Qt::LeftButton);
    Settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), message);
    ASSERT_TRUE(alive && dialog->isVisible());
  }
  QTest::mouseClick(testing::VisibleButton(dialog, QStringLiteral("Close")), Qt::LeftButton);
  Settle();
  // Close has to destroy the dialog, not just hide it.
  EXPECT_TRUE(alive.isNull());
}

TEST(AppStorageTest, OnlyTheApplicationsOwnFolderInTheDataLocationIsRemoved) {
  TempDir home;
  const std::string root = (home / "share").string();
  const std::string own = root + "/" + std::string(kAppID);
  struct Case {
    const char* name;
    std::string dir;
    std::string dataRoot;
    StorageRemoval want;
  };
  // Removal is expected only for a folder named kAppID directly inside an absolute data location
  // other than "/"; a trailing slash on either path changes nothing. The case with ".." resolves
  // to the folder of the same name beside "share", which exists and must survive.
  const std::vector<Case> cases = {
      {"own folder", own, root, StorageRemoval::Removed},
      {"own folder with a trailing slash", own + "/", root + "/", StorageRemoval::Removed},
      {"nothing there yet", own, root, StorageRemoval::Absent},
      {"empty path", "", root, StorageRemoval::Refused},
      {"relative path", std::string(kAppID), "share", StorageRemoval::Refused},
      {"another name", root + "/other.app", root, StorageRemoval::Refused},
      {"outside the data location", (home / kAppID.data()).string(), root, StorageRemoval::Refused},
      {"deeper inside", root + "/x/" + std::string(kAppID), root, StorageRemoval::Refused},
      {"escaping with ..", root + "/../" + std::string(kAppID), root, StorageRemoval::Refused},
      {"data location is the root", "/" + std::string(kAppID), "/", StorageRemoval::Refused},
      {"no data location", own, "", StorageRemoval::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with the folders filled.
    for (const std::string& d : {own, root + "/other.app", (home / kAppID.data()).string(),
                                 root + "/x/" + std::string(kAppID)}) {
      fs::create_directories(d + "/sub");
      testing::WriteFile(d + "/sub/file", "kept?");
    }
    // The setup above has just created the folder, so this case takes it away again.
    if (c.want == StorageRemoval::Absent) {
      fs::remove_all(own);
    }
    EXPECT_EQ(removeAppStorage(c.dir, c.dataRoot, kAppID), c.want);
    // After Removed or Absent the folder is missing; after a refusal it must still be there.
    EXPECT_EQ(fs::exists(own),
              c.want != StorageRemoval::Removed && c.want != StorageRemoval::Absent);
    // The neighbours are checked in every case, including those where the removal succeeds.
    EXPECT_TRUE(fs::exists(root + "/other.app/sub/file"));
    EXPECT_TRUE(fs::exists(home / kAppID.data() / "sub" / "file"));
  }

  // A link in its place is removed itself; what it points to stays.
  fs::remove_all(own);
  fs::create_directory_symlink(home / kAppID.data(), own);
  EXPECT_EQ(removeAppStorage(own, root, kAppID), StorageRemoval::Removed);
  // symlink_status looks at the link itself; a plain exists would follow it and report on the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(own)));
  EXPECT_TRUE(fs::exists(home / kAppID.data() / "sub" / "file"));
}

}  // namespace
}  // namespace reelcraft
