// Closing the window while work runs asks "A conversion is running. Quit and stop it?" first,
// with jobs waiting in a stopped queue "N jobs are waiting in the queue. Quit and discard
// them?", and the question follows the work while it shows; "Clear All" asks before it removes
// jobs still to run. Signals close at once.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <qpa/qwindowsysteminterface.h>

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/convert/direct_run.h"
#include "gui/convert/snippet_generation.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

using testing::RunUntil;
using testing::Settle;
using testing::Shell;
using testing::ShellLog;
using testing::TempDir;

// Each test drives a shell window in this process over a job queue whose runs end only when
// cancelled, so queued work stays under way for as long as a test needs it. A close request passes
// through the guard, which asks the state; once a close goes ahead, the handler records it and
// shuts the state down. The tests start work, wait until it really runs, send the request or click
// "Clear All", then answer the question and compare window, queue and run count with that answer.
constexpr const char* kCloseQuestion = "A conversion is running. Quit and stop it?";

// An executor whose runs last until they are cancelled.
struct HoldingExecutor {
  // The returned function keeps a pointer to this object, so the holder must outlive the queue
  // that calls it.
  queue::JobExecutor executor() {
    return [this](std::stop_token stop, const queue::Job&, const queue::ProgressFunc&) {
      std::unique_lock lock(mu);
      ++running;
      // The predicate is always false, so neither a notification nor a spurious wakeup ends the
      // wait; only a stop request does. The wait releases `mu`, which lets runs() read the count
      // meanwhile.
      wake.wait(lock, std::move(stop), [] { return false; });
      // The wait has taken `mu` again by now, even when it was stopped, so the count changes under
      // the lock.
      --running;
      return Status(Error{"killed"});
    };
  }
  int runs() {
    std::lock_guard lock(mu);
    return running;
  }
  std::mutex mu;
  std::condition_variable_any wake;
  // Runs now held in the wait, guarded by `mu`; it falls again as they are cancelled, so it is no
  // total.
  int running = 0;
};

// The window as the application wires it: the close guard asks the state, the close action
// shuts the state down.
struct ClosingShell {
  // Declared before `shell`: the executor is taken from it while `shell` is built, and it is
  // destroyed only after `shell` is gone.
  HoldingExecutor holder;
  Shell shell{1280, 800, holder.executor()};
  bool closed = false;
  ClosingShell() {
    shell.window->setCloseHandler([this] {
      closed = true;
      shell.state->shutdown();
    });
    shell.window->setCloseGuard([this] { return shell.state->mayCloseWindow(); });
  }
  // The window manager's close request, delivered as the platform delivers it.
  void requestClose() {
    // Synchronous delivery handles the event before the call returns, so Settle() only has to deal
    // with what the close set off.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        shell.window->windowHandle());
    Settle();
  }
};

// The kinds of work that make the close ask, each started on the state; returns whether it
// still runs.
struct Work {
  const char* name;
  std::function<void(Shell&)> start;
  // Takes the whole ClosingShell, since a queued job is counted by the holder and not by the
  // shell.
  std::function<bool(ClosingShell&)> stillRunning;
};

// The source sits in a folder of its own: the runs write their output beside it.
std::vector<Work> works(const std::string& folder) {
  const std::string input = folder + "/input.mp4";
  return {
      {"queued job",
       [](Shell& shell) {
         appState& state = *shell.state;
         state.jobQueue()->Add(testing::PlainJob("Long"));
         state.jobQueue()->Start();
       },
       [](ClosingShell& s) { return s.holder.runs() == 1; }},
      {"direct conversion",
       [input](Shell& shell) {
         appState& state = *shell.state;
         convertScreenState& screen = *shell.screen;
         // Static because startConvert() is given its address and the conversion goes on after
         // this lambda returns.
         static videoSource src;
         src.Path = input;
         src.DisplayName = "input.mp4";
         src.Duration = 10;
         // A failed assertion leaves only this lambda; the test itself then stops at its wait for
         // stillRunning.
         ASSERT_TRUE(state.directConvert().startConvert(screen.convert(), &src));
       },
       [](ClosingShell& s) { return s.shell.state->convertBusy(); }},
      {"snippet",
       [input](Shell& shell) {
         appState& state = *shell.state;
         convertScreenState& screen = *shell.screen;
         auto src = std::make_shared<videoSource>();
         src->Path = input;
         src->DisplayName = "input.mp4";
         src->Width = 320;
         src->Height = 240;
         src->Duration = 60;
         // Has to come before generateSnippet(), which is handed the screen but no source.
         state.setSource(src);
         generateSnippet(screen);
       },
       [](ClosingShell& s) { return s.shell.screen->snippetsRunning() == 1; }},
  };
}

TEST(CloseQuestionTest, WhileWorkRunsTheCloseAsksAndTheAnswerDecides) {
  // An ffmpeg that runs until it is killed, for the direct conversion and the snippet.
  TempDir fakes;
  testing::InstallFakeTool(fakes.path(), "ffmpeg", "sleep 60\n");
  testing::ScopedPathPrepend path(fakes.path());
  TempDir videos;
  for (const Work& work : works(videos.path().string())) {
    for (const bool quit : {false, true}) {
      SCOPED_TRACE(std::string(work.name) + (quit ? ", Quit" : ", Keep Running"));
      // A fresh log for each pass: the Keep Running pass ends with a shutdown of its own, which
      // must not count for the Quit pass after it.
      ShellLog log;
      ClosingShell s;
      work.start(s.shell);
      // Starting may return before the work is under way, and a close request sent too early could
      // find nothing to ask about.
      ASSERT_TRUE(RunUntil([&] { return work.stillRunning(s); }));

      s.requestClose();
      auto asked = testing::OpenDialogs("closeQuestion");
      ASSERT_EQ(asked.size(), 1U);
      // Turns null if the dialog is deleted, so the check after the click holds whether the answer
      // hides the dialog or destroys it.
      const QPointer<QDialog> question = asked.front();
      EXPECT_EQ(testing::DialogText(question).toStdString(), kCloseQuestion);
      EXPECT_EQ(question->windowTitle(), QStringLiteral("Quit"));
      ASSERT_NE(testing::VisibleButton(question, QStringLiteral("Keep Running")), nullptr);
      EXPECT_TRUE(testing::VisibleButton(question, QStringLiteral("Keep Running"))->isDefault());
      EXPECT_FALSE(testing::VisibleButton(question, QStringLiteral("Quit"))->isDefault());
      EXPECT_TRUE(s.shell.window->isVisible());
      EXPECT_FALSE(s.closed);

      // A second request while it asks brings up the same question.
      s.requestClose();
      EXPECT_EQ(testing::OpenDialogs("closeQuestion").size(), 1U);

      QTest::mouseClick(testing::VisibleButton(question, quit ? QStringLiteral("Quit")
                                                              : QStringLiteral("Keep Running")),
                        Qt::LeftButton);
      Settle();
      EXPECT_TRUE(question.isNull() || !question->isVisible());
      // `quit` is itself the expected value: with Keep Running the handler has not run, the window
      // still shows and no shutdown is logged.
      EXPECT_EQ(s.closed, quit);
      EXPECT_EQ(s.shell.window->isVisible(), !quit);
      EXPECT_EQ(log.Has("[UI] shutting down"), quit);
      if (quit) {
        // The killed tasks may need a moment to end after the shutdown, so the child process check
        // waits for them.
        ASSERT_TRUE(RunUntil([&] { return s.shell.state->directConvert().liveTasks() == 0; }));
        EXPECT_EQ(s.shell.state->runningTasks(), 0);
        EXPECT_TRUE(testing::ChildProcesses().empty());
      } else {
        EXPECT_TRUE(work.stillRunning(s));
        s.shell.state->shutdown();
      }
    }
  }
}

TEST(CloseQuestionTest, NothingRunningOrASignalClosesWithoutAsking) {
  TempDir fakes;
  testing::InstallFakeTool(fakes.path(), "ffmpeg", "sleep 60\n");
  testing::ScopedPathPrepend path(fakes.path());
  for (const bool working : {false, true}) {
    SCOPED_TRACE(working ? "a job runs, closed by a signal" : "nothing runs");
    ClosingShell s;
    // Jobs that are over are no work under way (jobs waiting are: see below).
    const std::string over = s.shell.state->jobQueue()->Add(testing::PlainJob("Over"));
    ASSERT_TRUE(s.shell.state->jobQueue()->Cancel(over).ok());
    if (working) {
      s.shell.state->jobQueue()->Add(testing::PlainJob("Running"));
      s.shell.state->jobQueue()->Add(testing::PlainJob("Waiting"));
      s.shell.state->jobQueue()->Start();
      ASSERT_TRUE(RunUntil([&] { return s.holder.runs() == 1; }));
      s.shell.window->closeNow();  // what SIGTERM, SIGINT and SIGHUP do
      Settle();
    } else {
      EXPECT_FALSE(s.shell.state->workRunning());
      s.requestClose();
    }
    EXPECT_TRUE(testing::OpenDialogs("closeQuestion").empty());
    EXPECT_TRUE(s.closed);
    EXPECT_FALSE(s.shell.window->isVisible());
    EXPECT_EQ(s.holder.runs(), 0);
  }
}

// The close question on show, if exactly one shows.
QDialog* closeQuestion() {
  const std::vector<QDialog*> asked = testing::OpenDialogs("closeQuestion");
  return asked.size() == 1 ? asked.front() : nullptr;
}

// "<message>|<keep button>" of the close question on show, or "" when none shows.
std::string closeQuestionSaid() {
  QDialog* question = closeQuestion();
  if (question == nullptr) {
    return {};
  }
  const auto* keep = question->findChild<QPushButton*>(QStringLiteral("questionCancel"));
  const QString said =
      testing::DialogText(question) + u'|' + (keep == nullptr ? QString() : keep->text());
  return said.toStdString();
}

// A queue that is not running holds jobs still to run: Ctrl+Q asks before they go, as the queue
// lives only in memory; "Keep Jobs", the default, keeps them and the window.
TEST(WaitingJobsQuestionTest, CtrlQAsksBeforeTheWaitingJobsGo) {
  struct Case {
    const char* name;
    bool paused;  // a job paused and the queue stopped, before the waiting ones are added
    int pending;
    const char* question;
  };
  const std::vector<Case> cases = {
      {"one waiting job", false, 1, "1 job is waiting in the queue. Quit and discard it?"},
      {"two waiting jobs", false, 2, "2 jobs are waiting in the queue. Quit and discard them?"},
      {"a paused job and a waiting one", true, 1,
       "2 jobs are waiting in the queue. Quit and discard them?"},
  };
  for (const Case& c : cases) {
    for (const bool quit : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (quit ? ", Quit" : ", Keep Jobs"));
      ClosingShell s;
      queue::Queue& jobs = *s.shell.state->jobQueue();
      if (c.paused) {
        const std::string id = jobs.Add(testing::PlainJob("Paused"));
        jobs.Start();
        ASSERT_TRUE(RunUntil([&] { return s.holder.runs() == 1; }));
        ASSERT_TRUE(jobs.Pause(id).ok());
        jobs.Stop();
        ASSERT_TRUE(RunUntil([&] { return s.holder.runs() == 0; }));
      }
      for (int i = 0; i < c.pending; ++i) {
        jobs.Add(testing::PlainJob("Waiting"));
      }
      const size_t queued = jobs.List().size();

      s.shell.window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(s.shell.window.get()));
      QTest::keyClick(s.shell.window.get(), Qt::Key_Q, Qt::ControlModifier);
      Settle();
      ASSERT_FALSE(s.closed) << "quit without asking";
      const QPointer<QDialog> question = closeQuestion();
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->windowTitle(), QStringLiteral("Quit"));
      EXPECT_EQ(closeQuestionSaid(), std::string(c.question) + "|Keep Jobs");
      EXPECT_TRUE(testing::VisibleButton(question, QStringLiteral("Keep Jobs"))->isDefault());
      ASSERT_NE(testing::VisibleButton(question, QStringLiteral("Quit")), nullptr);

      QTest::mouseClick(testing::VisibleButton(
                            question, quit ? QStringLiteral("Quit") : QStringLiteral("Keep Jobs")),
                        Qt::LeftButton);
      Settle();
      EXPECT_TRUE(question.isNull() || !question->isVisible());
      EXPECT_EQ(s.closed, quit);
      EXPECT_EQ(s.shell.window->isVisible(), !quit);
      if (!quit) {
        EXPECT_EQ(jobs.List().size(), queued);
        EXPECT_FALSE(jobs.IsRunning());
      }
    }
  }
}

// What the close question says follows the work while it shows: it goes when nothing is left
// to lose, and says what is left when that changes.
TEST(CloseQuestionTest, TheQuestionFollowsTheWorkWhileItShows) {
  TempDir fakes;
  testing::InstallFakeTool(fakes.path(), "ffmpeg", "sleep 60\n");
  testing::ScopedPathPrepend path(fakes.path());
  TempDir videos;
  const Work direct = works(videos.path().string())[1];
  const std::string running = std::string(kCloseQuestion) + "|Keep Running";
  struct Case {
    const char* name;
    bool conversion;  // a direct conversion runs when the close is asked
    int waiting;      // jobs waiting in the stopped queue
    std::function<void(ClosingShell&)> change;
    std::string before;
    std::string after;  // "": the question has gone
  };
  const std::vector<Case> cases = {
      {"the conversion is cancelled", true, 0,
       [](ClosingShell& s) { s.shell.state->convertCancel(); }, running, ""},
      {"the conversion is cancelled, a job waits", true, 1,
       [](ClosingShell& s) { s.shell.state->convertCancel(); }, running,
       "1 job is waiting in the queue. Quit and discard it?|Keep Jobs"},
      {"the waiting jobs start", false, 2,
       [](ClosingShell& s) { s.shell.state->jobQueue()->Start(); },
       "2 jobs are waiting in the queue. Quit and discard them?|Keep Jobs", running},
      {"the waiting jobs are cleared", false, 2,
       [](ClosingShell& s) { s.shell.state->jobQueue()->ClearAll(); },
       "2 jobs are waiting in the queue. Quit and discard them?|Keep Jobs", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosingShell s;
    if (c.conversion) {
      direct.start(s.shell);
      ASSERT_TRUE(RunUntil([&] { return direct.stillRunning(s); }));
    }
    for (int i = 0; i < c.waiting; ++i) {
      s.shell.state->jobQueue()->Add(testing::PlainJob("Waiting"));
    }
    s.requestClose();
    ASSERT_EQ(closeQuestionSaid(), c.before);

    c.change(s);
    ASSERT_TRUE(RunUntil([&] { return closeQuestionSaid() == c.after; }))
        << "still asks: " << closeQuestionSaid();
    EXPECT_FALSE(s.closed);
    EXPECT_TRUE(s.shell.window->isVisible());
    if (c.after.empty()) {
      // Nothing left to lose: the next close closes at once.
      s.requestClose();
      EXPECT_TRUE(testing::OpenDialogs("closeQuestion").empty());
      EXPECT_TRUE(s.closed);
    }
    s.shell.state->shutdown();
  }
}

TEST(ClearAllQuestionTest, JobsStillToRunAreRemovedOnlyOnTheUsersWord) {
  struct Case {
    const char* name;
    std::vector<queue::JobStatus> statuses;  // of the jobs before "Clear All"
    const char* question;                    // nullptr: cleared without asking
    // Picks the button to click; not read when `question` is nullptr.
    bool proceed;
  };
  using S = queue::JobStatus;
  // The number counts every job in the list, finished ones too: one paused and one cancelled job
  // give "all 2 jobs". A single job is named without a number, and the sentence about stopping
  // appears only for a running job, not for a paused one.
  const std::vector<Case> cases = {
      {"one waiting job, kept", {S::Pending}, "Remove the job from the queue?", false},
      {"a paused job, kept", {S::Paused, S::Cancelled}, "Remove all 2 jobs from the queue?", false},
      {"a running job and a waiting one, removed",
       {S::Running, S::Pending},
       "Remove all 2 jobs from the queue? The running job will be stopped.",
       true},
      {"only jobs that are over", {S::Cancelled, S::Cancelled}, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosingShell s;
    appState& state = *s.shell.state;
    // Runs the holder should have once each job is in place. For {Running, Pending} it becomes 1
    // with the first job and stays 1 with the second, which waits behind it in the started queue.
    int running = 0;
    for (const S status : c.statuses) {
      const std::string id = state.jobQueue()->Add(testing::PlainJob("Job"));
      // A job to be paused has to run first, so it shares the start with the running case.
      if (status == S::Running || status == S::Paused) {
        state.jobQueue()->Start();
        ASSERT_TRUE(RunUntil([&] { return s.holder.runs() == running + 1; }));
      }
      if (status == S::Running) {
        ++running;
      } else if (status == S::Paused) {
        ASSERT_TRUE(state.jobQueue()->Pause(id).ok());
        // Stopped so that the queue does not start the next job of the case before that one is
        // cancelled.
        state.jobQueue()->Stop();
      } else if (status == S::Cancelled) {
        ASSERT_TRUE(state.jobQueue()->Cancel(id).ok());
      }
      ASSERT_TRUE(RunUntil([&] { return s.holder.runs() == running; }));
      // The job just added is last in the list; this proves the setup before the question is
      // tested.
      ASSERT_EQ(state.jobQueue()->List().back()->Status, status);
    }
    const size_t before = state.jobQueue()->List().size();
    state.showQueue();
    Settle();
    QTest::mouseClick(testing::VisibleButton(s.shell.Body(), QStringLiteral("Clear All")),
                      Qt::LeftButton);
    Settle();
    auto asked = testing::OpenDialogs("clearAllQuestion");
    if (c.question == nullptr) {
      EXPECT_TRUE(asked.empty());
      EXPECT_TRUE(state.jobQueue()->List().empty());
      continue;
    }
    ASSERT_EQ(asked.size(), 1U);
    const QPointer<QDialog> question = asked.front();
    EXPECT_EQ(testing::DialogText(question).toStdString(), c.question);
    EXPECT_TRUE(testing::VisibleButton(question, QStringLiteral("Keep Jobs"))->isDefault());
    EXPECT_EQ(state.jobQueue()->List().size(), before);  // nothing gone while it asks
    QTest::mouseClick(testing::VisibleButton(question, c.proceed ? QStringLiteral("Clear All")
                                                                 : QStringLiteral("Keep Jobs")),
                      Qt::LeftButton);
    Settle();
    EXPECT_TRUE(question.isNull() || !question->isVisible());
    EXPECT_EQ(state.jobQueue()->List().size(), c.proceed ? 0U : before);
    // With jobs kept this is true at once; with jobs removed it waits until the stopped job has
    // left the holder.
    ASSERT_TRUE(RunUntil([&] { return s.holder.runs() == 0 || !c.proceed; }));
    state.shutdown();
  }
}

}  // namespace
}  // namespace reelcraft
