// The application state's life, its screens (content switching, the queue screen, the status
// bar), the moves between loaded videos, and what it hands to its parts.

#include "gui/shell/app_state.h"

#include <utility>

#include <QPoint>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "core/convert/queue_executor.h"
#include "core/logging.h"
#include "core/playback/player_window_sync.h"
#include "gui/convert/convert_view.h"
#include "gui/playback/session_picture.h"
#include "gui/shell/main_menu.h"
#include "gui/shell/main_window.h"
#include "gui/shell/modules_list.h"
#include "gui/shell/queue_actions.h"
#include "gui/ui/error_dialog.h"
#include "gui/ui/information_dialog.h"
#include "gui/ui/padded.h"
#include "gui/ui/palette.h"
#include "gui/ui/post_to_gui.h"
#include "gui/ui/question_dialog.h"
#include "gui/ui/queue_view.h"
#include "gui/ui/stats_bar.h"
#include "gui/ui/theme.h"

namespace reelcraft {
appState::appState(MainWindow* w, queue::JobExecutor executor)
    : window(w),
      convert(startConvertConfig()),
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
  statsBar = new ui::ConversionStatsBar([this] { showQueue(); }, window);
  statsBar->setObjectName(QStringLiteral("statsBar"));
  statsBar->hide();

  if (!executor) {
    // The conversion executor sees this queue's jobs, so a job never writes over a file that
    // a job still waiting reads. It calls List on the worker, which shutdown() joins before
    // jobQueue goes.
    executor = queueJobExecutor([this] { return jobQueue->List(); });
  }
  jobQueue = std::make_unique<queue::Queue>(std::move(executor));
  // Runs on the queue's notifier thread: everything it does is posted.
  jobQueue->SetChangeCallback([this] { post([this] { onQueueChanged(); }); });

  window->setDropHandler(
      [this](QPointF position, const QList<QUrl>& items) { handleDrop(position, items); });
  window->setDropFilter(
      [this](QPointF position, const QList<QUrl>& items) { return acceptsDrop(position, items); });
}

appState::~appState() {
  shutdown();
  if (window) {
    window->setDropHandler({});
    window->setDropFilter({});
  }
  jobQueue.reset();  // no change callback runs after this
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
  if (window == nullptr || window->isActiveWindow()) {
    return;
  }
  notifier_.Notify(dialog.kind == dialogRequest::Kind::Error
                       ? QStringLiteral("Conversion failed")
                       : QStringLiteral("Conversion finished"),
                   QString::fromStdString(dialog.text));
}

std::string_view screenName(screenKind screen) {
  switch (screen) {
    case screenKind::Convert:
      return "convert";
    case screenKind::Queue:
      return "queue";
    case screenKind::MainMenu:
      break;
  }
  return "";
}

void appState::onQueueChanged() {
  if (std::optional<std::string> summary = queueRuns_.Update(jobQueue->List())) {
    logging::Debug(logging::UI, "%s", *summary);
    notifier_.Notify(QString::fromStdString(*summary), QString());
  }
  updateStatsBar();
  updateQueueButtonLabel();
  if (active == screenKind::Queue) {
    showQueue();
  }
}

void appState::setContent(QWidget* body) {
  ++coverChoices;
  // The body waits, without a parent, for the posted step; a step that finds the state gone
  // deletes it instead.
  ui::PostToGui([this, alive = alive_, body] {
    if (!*alive || window == nullptr) {
      delete body;
      return;
    }
    window->setContent(body, statsBar);
  });
}

void appState::showMainMenu() {
  stopPlayer();
  active = screenKind::MainMenu;

  std::vector<ui::ModuleInfo> infos;
  for (const Module& m : modulesList()) {
    infos.push_back({m.ID, m.Label, m.Color, m.ID == "convert"});
  }
  int completed = 0;
  int total = 0;
  if (jobQueue) {
    completed = jobQueue->Stats().completed;
    total = static_cast<int>(jobQueue->List().size());
  }
  ui::MainMenu* menu = ui::BuildMainMenu(
      infos,
      {.onModuleClick = [this](const std::string& id) { showModule(id); },
       .onModuleDrop = [this](const std::string& id,
                              const QList<QUrl>& items) { handleModuleDrop(id, items); },
       .onQueueClick = [this] { showQueue(); }},
      utils::MustHex(kTitleColor), ui::queueColor, ui::textColor, completed, total);

  updateStatsBar();
  auto* screen = new QWidget;
  screen->setObjectName(QStringLiteral("mainMenuScreen"));
  auto* layout = new QVBoxLayout(screen);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ui::Padded(menu), 1);
  if (statsBar) {
    layout->addWidget(statsBar);
    statsBar->show();
  }
  mainMenu_ = menu;
  queueView_ = nullptr;
  setContent(screen);
}

void appState::showConvertView(std::shared_ptr<videoSource> file) {
  stopPlaySession();
  playerPaused = true;
  if (file) {
    source = std::move(file);
  }
  if (!source) {
    convert.OutputBase = "converted";
    convert.CoverArtPath.clear();
    convert.AspectHandling = "Auto";
  }
  active = screenKind::Convert;
  mainMenu_ = nullptr;
  queueView_ = nullptr;
  QWidget* screen = buildConvertView(*this);
  updateStatsBar();
  updateQueueButtonLabel();
  setContent(screen);
}

void appState::showQueue() {
  stopPlayer();
  active = screenKind::Queue;
  std::vector<queue::JobRef> jobs = jobQueue ? jobQueue->List() : std::vector<queue::JobRef>{};
  if (queueView_) {
    // Already the queue screen (shown or about to be): it follows the new snapshot in place.
    queueView_->Update(std::move(jobs));
    return;
  }

  ui::QueueCallbacks callbacks = queueActions(
      *jobQueue, [this] { showQueue(); }, [this] { clearLoadedVideos(); },
      [this] { showMainMenu(); }, window);
  ui::QueueView* view =
      ui::BuildQueueView(jobs, std::move(callbacks), utils::MustHex(kTitleColor), ui::gridColor);
  view->setObjectName(QStringLiteral("queueView"));
  queueView_ = view;
  mainMenu_ = nullptr;
  setContent(ui::Padded(view));
}

void appState::showModule(const std::string& id) {
  if (id == "convert") {
    showConvertView(nullptr);
    return;
  }
  logging::Debug(logging::UI, "UI module %s not wired yet", id);
}

void appState::showError(const QString& title, const Error& err) {
  showErrorWithCopy(window, title, err);
}

void appState::showInformation(const QString& title, const QString& text) {
  showInformationDialog(window, title, text);
}

void appState::showDialog(const dialogRequest& dialog) {
  const QString title = QString::fromStdString(dialog.title);
  if (dialog.kind == dialogRequest::Kind::Error) {
    showError(title, Error{dialog.text});
  } else {
    showInformation(title, QString::fromStdString(dialog.text));
  }
}

void appState::updateStatsBar() {
  if (!statsBar || !jobQueue) {
    return;
  }
  const queue::QueueStats stats = jobQueue->Stats();
  std::string title;
  double progress = 0;
  if (stats.running > 0) {
    for (const queue::JobRef& job : jobQueue->List()) {
      if (job->Status == queue::JobStatus::Running) {
        title = job->Title;
        progress = job->Progress;
        break;
      }
    }
  }
  statsBar->UpdateStats(stats.running, stats.pending, stats.completed, stats.failed, progress,
                        title);
}

std::pair<int, int> appState::queueProgressCounts() const {
  if (!jobQueue) {
    return {0, 0};
  }
  return {jobQueue->Stats().completed, static_cast<int>(jobQueue->List().size())};
}

void appState::updateQueueButtonLabel() {
  if (!queueBtn) {
    return;
  }
  const auto [completed, total] = queueProgressCounts();
  queueBtn->setText(total > 0
                        ? QString::fromStdString(fmt::sprintf("View Queue %d/%d", completed, total))
                        : QStringLiteral("View Queue"));
  queueBtn->update();
}

void appState::setPlayerSurface(QWidget* obj, int width, int height) {
  playerSurf = playerSurface{obj, width, height};
  syncPlayerWindow();
}

void appState::syncPlayerWindow() {
  QWidget* surface = playerSurf.obj;
  if (!player || surface == nullptr) {
    return;
  }
  const QPoint position = surface->mapTo(surface->window(), QPoint(0, 0));
  player::SyncPlayerWindow(player.get(), position.x(), position.y(), playerSurf.width,
                           playerSurf.height);
}

void appState::stopPlaySession() {
  if (playSess) {
    playSess->Stop();
    playSess.reset();
  }
  playPicture.reset();
}

void appState::stopPlayer() {
  stopPlaySession();
  if (player) {
    // Nothing runs in normal use, so "not running" is the usual answer.
    (void)player->Stop();
  }
  playerPaused = true;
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
  if (jobQueue) {
    // Stops the worker and cancels the running job, so its ffmpeg ends with the window.
    jobQueue->Shutdown();
  }
  convertCancel();
  stopPlayer();
  if (player) {
    player->Close();
  }
  tasks_.Stop();
}

bool appState::workRunning() const {
  if (convertBusy() || snippetsRunning > 0) {
    return true;
  }
  if (!jobQueue) {
    return false;
  }
  const bool working = jobQueue->IsRunning();
  for (const queue::JobRef& job : jobQueue->List()) {
    if (job->Status == queue::JobStatus::Running ||
        (working && job->Status == queue::JobStatus::Pending)) {
      return true;
    }
  }
  return false;
}

bool appState::mayCloseWindow() {
  if (shutDown_ || !workRunning()) {
    return true;
  }
  if (closeQuestion_) {
    closeQuestion_->raise();
    closeQuestion_->activateWindow();
    return false;
  }
  logging::Debug(logging::UI, "close asked while work runs");
  closeQuestion_ =
      showQuestionDialog(window, QStringLiteral("closeQuestion"),
                         {.title = QStringLiteral("Quit"),
                          .message = QStringLiteral("A conversion is running. Quit and stop it?"),
                          .proceed = QStringLiteral("Quit"),
                          .keep = QStringLiteral("Keep Running")},
                         [window = window] {
                           if (window) {
                             window->closeNow();
                           }
                         });
  return false;
}

// --- drops and videos: delegated to the parts -------------------------------------------

void appState::handleDrop(QPointF position, const QList<QUrl>& items) {
  drops_.handleDrop(position, items);
}

bool appState::acceptsDrop(QPointF position, const QList<QUrl>& items) const {
  return drops_.acceptsDrop(position, items);
}

void appState::handleModuleDrop(const std::string& moduleID, const QList<QUrl>& items) {
  drops_.handleModuleDrop(moduleID, items);
}

std::string appState::detectModuleTileAtPosition(QPointF position) const {
  if (mainMenu_ == nullptr) {
    logging::Debug(logging::UI, "detecting module tile at position x=%.1f y=%.1f",
                   static_cast<float>(position.x()), static_cast<float>(position.y()));
    logging::Debug(logging::UI, "main menu is not on screen");
    return "";
  }
  return mainMenu_->moduleAt(position, window.data());
}

void appState::loadVideo(const std::string& path, const std::stop_token& stop) {
  loader_.loadVideo(path, stop);
}

void appState::loadVideos(std::vector<std::string> paths) {
  if (paths.empty()) {
    return;
  }
  std::vector<videoToLoad> videos;
  videos.reserve(paths.size());
  for (std::string& path : paths) {
    videos.emplace_back().path = std::move(path);
  }
  loadKnownVideos(std::move(videos));
}

void appState::loadKnownVideos(std::vector<videoToLoad> videos, std::function<void()> afterwards) {
  loader_.loadKnownVideos(std::move(videos), std::move(afterwards));
}

void appState::batchAddToQueue(const convertConfig& settings, const std::vector<std::string>& paths,
                               const std::stop_token& stop) {
  loader_.batchAddToQueue(settings, paths, stop);
}

void appState::applySourceSettings(const videoSource& src) {
  convert.OutputBase = outputBaseFor(src);
  convert.CoverArtPath = src.EmbeddedCoverArt;
  convert.AspectHandling = "Auto";
  applyInverseDefaults(convert, &src);
}

void appState::switchToVideo(int index) {
  if (!loadedVideos.holds(index)) {
    return;
  }
  stopPlaySession();
  source = loadedVideos.select(index);
  currentFrame = source->PreviewFrames.empty() ? "" : source->PreviewFrames.front();
  applySourceSettings(*source);
  playerPaused = true;
  post([this, src = source] { showConvertView(src); });
}

void appState::prevVideo() {
  if (!loadedVideos.empty()) {
    switchToVideo(loadedVideos.prevIndex());
  }
}

void appState::nextVideo() {
  if (!loadedVideos.empty()) {
    switchToVideo(loadedVideos.nextIndex());
  }
}

void appState::clearLoadedVideos() {
  logging::Debug(logging::MODULE, "clearing loaded video");
  stopPlayer();
  source.reset();
  loadedVideos.clear();
  currentFrame.clear();
  direct_.resetStatus();
  convert.OutputBase = "converted";
  convert.CoverArtPath.clear();
  convert.AspectHandling = "Auto";
  convert.OutputAspect = "Source";
}

void appState::clearVideo() {
  clearLoadedVideos();
  post([this] { showConvertView(nullptr); });
}

}  // namespace reelcraft
