// The application state's life, its screens (content switching, the queue screen, the status
// bar) and the close guard; its drops and videos are in app_state_videos.cpp.

#include "gui/shell/app_state.h"

#include <chrono>
#include <tuple>
#include <utility>

#include <QPoint>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "core/convert/queue_executor.h"
#include "core/logging.h"
#include "gui/shell/main_menu.h"
#include "gui/shell/main_window.h"
#include "gui/shell/modules_list.h"
#include "gui/shell/queue_actions.h"
#include "gui/ui/error_dialog.h"
#include "gui/ui/information_dialog.h"
#include "gui/ui/open_folder.h"
#include "gui/ui/padded.h"
#include "gui/ui/palette.h"
#include "gui/ui/post_to_gui.h"
#include "gui/ui/question_dialog.h"
#include "gui/ui/queue_view.h"
#include "gui/ui/stats_bar.h"
#include "gui/ui/theme.h"

namespace reelcraft {
appState::appState(MainWindow* w, queue::JobExecutor executor)
    : window_(w),
      // Its runs post from their own threads, so the step checks the state's life itself.
      direct_(
          [alive = alive_](GuiStep step) {
            ui::PostToGui([alive, step = std::move(step)] {
              if (*alive) {
                step();
              }
            });
          },
          [this](const dialogRequest& dialog) {
            notifyConversionEnd(dialog);
            showDialog(dialog);
          }) {
  statsBar_ = new ui::ConversionStatsBar([this] { showQueue(); }, window_);
  statsBar_->setObjectName(QStringLiteral("statsBar"));
  // The bar's Cancel is the convert screen's, for the screens that have none.
  statsBar_->setOnCancelRun([this] {
    if (direct_.canCancel()) {
      convertCancel();
    }
    updateStatsBar();
  });
  statsBar_->hide();

  if (!executor) {
    // The conversion executor sees this queue's jobs, so a job never writes over a file that
    // a job still waiting reads. It calls List on the worker, which shutdown() joins before
    // jobQueue goes.
    executor = queueJobExecutor(
        [this] { return jobQueue_->List(); },
        [this](const std::string& id, const std::string& note) { jobQueue_->SetNote(id, note); });
  }
  jobQueue_ = std::make_unique<queue::Queue>(std::move(executor));
  // Runs on the queue's notifier thread: everything it does is posted.
  jobQueue_->SetChangeCallback([this] { post([this] { onQueueChanged(); }); });

  window_->setDropHandler(
      [this](QPointF position, const QList<QUrl>& items) { handleDrop(position, items); });
  window_->setDropFilter([this](QPointF position, const QList<QUrl>& items) {
    return drops_.acceptsDrop(position, items);
  });
}

void appState::post(std::function<void()> step) const {
  ui::PostToGui([alive = alive_, step = std::move(step)] {
    if (*alive) {
      step();
    }
  });
}

std::function<void()> appState::whileAlive(std::function<void()> step) const {
  return [alive = alive_, step = std::move(step)] {
    if (*alive) {
      step();
    }
  };
}

void appState::startTask(std::function<void(std::stop_token)> task) {
  tasks_.Start(std::move(task));
}

void appState::notifyConversionEnd(const dialogRequest& dialog) {
  if (window_ == nullptr || window_->isActiveWindow()) {
    return;
  }
  notifier_.Notify(dialog.kind == dialogRequest::Kind::Error
                       ? QStringLiteral("Conversion failed")
                       : QStringLiteral("Conversion finished"),
                   QString::fromStdString(dialog.text));
}

void appState::onQueueChanged() {
  // One reading of the queue serves everything this change refreshes.
  queue::QueueSnapshot snapshot = jobQueue_->Snapshot();
  if (std::optional<std::string> summary = queueRuns_.Update(snapshot)) {
    logging::Debug(logging::UI, "%s", *summary);
    notifier_.Notify(QString::fromStdString(*summary), QString());
  }
  updateStatsBar(snapshot.totals);
  updateQueueButtonLabel(snapshot.totals);
  if (mainMenu_) {
    // The menu's queue tile counts like the status bar, not only as it was when built.
    const auto [completed, total] = progressCounts(snapshot.totals);
    mainMenu_->SetQueueCounts(completed, total);
  }
  if (active_ == screenKind::Queue) {
    showQueue(std::move(snapshot));
  }
}

void appState::setContent(QWidget* body) {
  ++coverChoices_;
  // The body waits, without a parent, for the posted step; a step that finds the state gone
  // deletes it instead.
  ui::PostToGui([this, alive = alive_, body] {
    if (!*alive || window_ == nullptr) {
      delete body;
      return;
    }
    window_->setContent(body, statsBar_);
  });
}

QWidget* appState::withStatsBar(const QString& name, QWidget* body) {
  auto* screen = new QWidget;
  screen->setObjectName(name);
  auto* layout = new QVBoxLayout(screen);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ui::Padded(body), 1);
  if (statsBar_) {
    layout->addWidget(statsBar_);
    statsBar_->show();
  }
  return screen;
}

void appState::showMainMenu() {
  stopPlayer();
  active_ = screenKind::MainMenu;

  std::vector<ui::ModuleInfo> infos;
  for (const Module& m : modulesList()) {
    infos.push_back({m.ID, m.Label, m.Color, m.ID == "convert"});
  }
  int completed = 0;
  int total = 0;
  if (jobQueue_) {
    std::tie(completed, total) = queueProgressCounts();
  }
  ui::MainMenu* menu = ui::BuildMainMenu(
      infos,
      {.onModuleClick = [this](const std::string& id) { showModule(id); },
       .onModuleDrop = [this](const std::string& id,
                              const QList<QUrl>& items) { handleModuleDrop(id, items); },
       .onQueueClick = [this] { showQueue(); }},
      utils::MustHex(kTitleColor), ui::queueColor, ui::textColor, completed, total);

  updateStatsBar();
  QWidget* screen = withStatsBar(QStringLiteral("mainMenuScreen"), menu);
  mainMenu_ = menu;
  queueView_ = nullptr;
  setContent(screen);
}

void appState::showConvertView(std::shared_ptr<videoSource> file) {
  stopPlaySession();
  if (file) {
    source_ = std::move(file);
  }
  if (!source_ && parts_.forgetSourceSettings) {
    parts_.forgetSourceSettings(false);
  }
  active_ = screenKind::Convert;
  mainMenu_ = nullptr;
  queueView_ = nullptr;
  // Built in a posted step, once for every run of requests: a load that shows its video and
  // the module that opens after it build one screen between them.
  if (convertBuildPending_) {
    return;
  }
  convertBuildPending_ = true;
  post([this] {
    convertBuildPending_ = false;
    if (active_ != screenKind::Convert) {
      return;
    }
    // The playback drew into the screen being replaced.
    stopPlaySession();
    QWidget* screen = parts_.buildConvertScreen ? parts_.buildConvertScreen() : nullptr;
    updateStatsBar();
    updateQueueButtonLabel();
    setContent(screen);
  });
}

void appState::showQueue() {
  showQueue(jobQueue_ ? jobQueue_->Snapshot() : queue::QueueSnapshot{});
}

void appState::showQueue(queue::QueueSnapshot snapshot) {
  stopPlayer();
  active_ = screenKind::Queue;
  if (queueView_) {
    // Already the queue screen (shown or about to be): it follows the new snapshot in place.
    queueView_->Update(std::move(snapshot), std::chrono::system_clock::now());
    return;
  }

  ui::QueueCallbacks callbacks = queueActions(
      *jobQueue_, [this] { showQueue(); }, [this] { clearLoadedVideos(); },
      [this] { showMainMenu(); }, window_);
  ui::QueueView* view = ui::BuildQueueView(snapshot, std::move(callbacks),
                                           utils::MustHex(kTitleColor), ui::gridColor);
  view->setObjectName(QStringLiteral("queueView"));
  queueView_ = view;
  mainMenu_ = nullptr;
  // The status bar runs along the bottom here too: a direct conversion shows and stops there
  // while the user looks at the queue.
  updateStatsBar(snapshot.totals);
  setContent(withStatsBar(QStringLiteral("queueScreen"), view));
}

void appState::showModule(const std::string& id) {
  if (id == "convert") {
    showConvertView(nullptr);
    return;
  }
  logging::Debug(logging::UI, "UI module %s not wired yet", id);
}

void appState::showError(const QString& title, const Error& err) {
  showErrorWithCopy(window_, title, err);
}

void appState::showInformation(const QString& title, const QString& text) {
  showInformationDialog(window_, title, text);
}

void appState::showDialog(const dialogRequest& dialog) {
  const QString title = QString::fromStdString(dialog.title);
  if (dialog.kind == dialogRequest::Kind::Error) {
    showError(title, Error{dialog.text});
  } else if (!dialog.savedFile.empty()) {
    showInformationDialog(window_, title, QString::fromStdString(dialog.text),
                          {ui::OpenFolderAction(dialog.savedFile)});
  } else {
    showInformation(title, QString::fromStdString(dialog.text));
  }
}

void appState::updateStatsBar() {
  if (!statsBar_ || !jobQueue_) {
    return;
  }
  updateStatsBar(jobQueue_->Totals());
}

void appState::updateStatsBar(const queue::QueueTotals& totals) {
  if (!statsBar_) {
    return;
  }
  const queue::QueueStats& stats = totals.stats;
  // The first running job from the top.
  std::string title;
  double progress = 0;
  if (stats.running > 0 && totals.firstRunning) {
    title = totals.firstRunning->Title;
    progress = totals.firstRunning->Progress;
  }
  statsBar_->UpdateStats(stats.running, stats.pending, stats.completed, stats.failed, progress,
                         title);
  // A direct conversion is shown while it runs, whatever video shows, on the screens without
  // a line of their own for it: the convert screen has its status line and Cancel.
  const bool busy = convertBusy() && active_ != screenKind::Convert;
  statsBar_->ShowRun(busy ? QString::fromStdString(convertStatus()) : QString(),
                     busy && direct_.canCancel());
}

std::pair<int, int> appState::queueProgressCounts() const {
  if (!jobQueue_) {
    return {0, 0};
  }
  return progressCounts(jobQueue_->Totals());
}

std::pair<int, int> appState::progressCounts(const queue::QueueTotals& totals) {
  return {totals.stats.completed, static_cast<int>(totals.jobs)};
}

void appState::updateQueueButtonLabel() {
  if (!queueBtn_) {
    return;
  }
  updateQueueButtonLabel(jobQueue_ ? jobQueue_->Totals() : queue::QueueTotals{});
}

void appState::updateQueueButtonLabel(const queue::QueueTotals& totals) {
  if (!queueBtn_) {
    return;
  }
  const auto [completed, total] = progressCounts(totals);
  queueBtn_->setText(
      total > 0 ? QString::fromStdString(fmt::sprintf("View Queue %d/%d", completed, total))
                : QStringLiteral("View Queue"));
  queueBtn_->update();
}

MainWindow* appState::window() const {
  return window_;
}

QPushButton* appState::queueBtn() const {
  return queueBtn_;
}

void appState::setQueueButton(QPushButton* button) {
  queueBtn_ = button;
  updateQueueButtonLabel();
}

void appState::stopPlaySession() {
  if (parts_.stopPlaySession) {
    parts_.stopPlaySession();
  }
}

void appState::stopPlayer() {
  if (parts_.stopPlayer) {
    parts_.stopPlayer();
  }
}

void appState::shutdown() {
  if (shutDown_) {
    return;
  }
  shutDown_ = true;
  logging::Debug(logging::UI, "shutting down");
  // Nothing a task or the queue posts from now on may change the state or open a dialog.
  *alive_ = false;
  // The tasks' probes and captures are killed while the queue winds down.
  tasks_.RequestStop();
  if (jobQueue_) {
    // Stops the worker and cancels the running job, so its ffmpeg ends with the window.
    jobQueue_->Shutdown();
  }
  convertCancel();
  if (parts_.closePlayer) {
    parts_.closePlayer();
  }
  tasks_.Stop();
}

bool appState::workRunning() const {
  if (convertBusy() || (parts_.snippetsRunning && parts_.snippetsRunning())) {
    return true;
  }
  if (!jobQueue_) {
    return false;
  }
  const bool working = jobQueue_->IsRunning();
  for (const queue::JobRef& job : jobQueue_->List()) {
    if (job->Status == queue::JobStatus::Running ||
        (working && job->Status == queue::JobStatus::Pending)) {
      return true;
    }
  }
  return false;
}

int appState::jobsWaiting() const {
  // The queue keeps this count as it goes (pending and paused jobs together).
  return jobQueue_ ? jobQueue_->Stats().pending : 0;
}

std::optional<questionText> appState::closeQuestionText() const {
  if (workRunning()) {
    return questionText{.title = QStringLiteral("Quit"),
                        .message = QStringLiteral("A conversion is running. Quit and stop it?"),
                        .proceed = QStringLiteral("Quit"),
                        .keep = QStringLiteral("Keep Running")};
  }
  // The queue lives only in memory: a close would discard what waits in it.
  const int waiting = jobsWaiting();
  if (waiting == 0) {
    return std::nullopt;
  }
  return questionText{
      .title = QStringLiteral("Quit"),
      .message = waiting == 1
                     ? QStringLiteral("1 job is waiting in the queue. Quit and discard it?")
                     : QStringLiteral("%1 jobs are waiting in the queue. Quit and discard them?")
                           .arg(waiting),
      .proceed = QStringLiteral("Quit"),
      .keep = QStringLiteral("Keep Jobs")};
}

bool appState::mayCloseWindow() {
  if (shutDown_) {
    return true;
  }
  const std::optional<questionText> question = closeQuestionText();
  if (!question) {
    return true;
  }
  if (closeQuestion_) {
    setQuestionText(closeQuestion_, *question);
    closeQuestion_->raise();
    closeQuestion_->activateWindow();
    return false;
  }
  logging::Debug(logging::UI, workRunning() ? "close asked while work runs"
                                            : "close asked while jobs wait in the queue");
  closeQuestion_ =
      showQuestionDialog(window_, QStringLiteral("closeQuestion"), *question, [window = window_] {
        if (window) {
          window->closeNow();
        }
      });
  // While it shows, the question follows the work: the work may end, or the queue start.
  auto* follow = new QTimer(closeQuestion_);
  follow->setInterval(closeQuestionFollowMilliseconds);
  QObject::connect(follow, &QTimer::timeout, closeQuestion_,
                   whileAlive([this] { followCloseQuestion(); }));
  follow->start();
  return false;
}

void appState::followCloseQuestion() {
  if (!closeQuestion_) {
    return;
  }
  if (const std::optional<questionText> question = closeQuestionText()) {
    setQuestionText(closeQuestion_, *question);
    return;
  }
  // Nothing left that a close would lose: the question would only stand in the way.
  logging::Debug(logging::UI, "close question withdrawn: nothing runs or waits any more");
  closeQuestion_->close();
}

}  // namespace reelcraft
