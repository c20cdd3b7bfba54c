#pragma once

// The application state: the window, the screen on show, the loaded videos, the job queue and
// its status bar, the direct conversion, the background tasks and the close guard, with the
// operations that switch screens, route drops, load videos and follow the job queue. It owns
// focused parts and delegates to them: the loaded videos (videoList), the loader (videoLoader),
// the drop routing (dropRouter), the main menu's hit-testing and the direct conversion
// (directConversion, the one owner of its busy flag, status and cancel). What lives above the
// shell (the convert screen with its settings, playback) it reaches only through the
// `appStateParts` the start-up wiring lends it.
//
// Thread contract: the record belongs to the GUI thread. Every field is read and written
// there only; background tasks get copies of what they need when they start and hand their
// results back with post(), which queues a step for the GUI thread (a step that comes due
// after shutdown, or after the record is gone, does nothing). The job queue is the exception: it
// locks itself, so tasks may call its operations directly. Operations are GUI-thread only unless
// they say otherwise.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QDialog>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "core/convert/convert_config.h"
#include "core/convert/dialog_request.h"
#include "core/convert/direct_run.h"
#include "core/error.h"
#include "core/media/parallel_loading.h"
#include "core/media/video_source.h"
#include "core/queue/queue.h"
#include "core/queue/queue_run_watch.h"
#include "gui/shell/background_tasks.h"
#include "gui/shell/desktop_notifier.h"
#include "gui/shell/drop_routing.h"
#include "gui/shell/main_menu.h"
#include "gui/shell/screen_kind.h"
#include "gui/shell/video_list.h"
#include "gui/shell/video_loading.h"
#include "gui/ui/question_dialog.h"
#include "gui/ui/queue_view.h"
#include "gui/ui/stats_bar.h"

class QPushButton;
class QWidget;

namespace reelcraft {

class MainWindow;

// The title colour of the main menu and the queue screen.
inline constexpr std::string_view kTitleColor = "#4CE870";

// What the floors above the shell lend the state; set once by the start-up wiring, before any
// screen shows. Every member is called on the GUI thread.
struct appStateParts {
  // The convert screen for the current source (none: the empty screen).
  std::function<QWidget*()> buildConvertScreen;
  // Playback: the embedded session stops (and its picture target goes); stopPlayer also asks
  // the outside player to stop; closePlayer, at shutdown, closes it as well.
  std::function<void()> stopPlaySession;
  std::function<void()> stopPlayer;
  std::function<void()> closePlayer;
  // The settings on show, of which a batch takes a copy.
  std::function<convertConfig()> settings;
  // The settings follow a newly current video (output name, cover art, aspect handling, the
  // codec defaults of its format); with no video they go back to their source-less values
  // ("converted", no cover, "Auto", and the target aspect "Source" when asked).
  std::function<void(const videoSource& src)> applySourceSettings;
  std::function<void(bool targetAspectToo)> forgetSourceSettings;
  // Whether a snippet is being made.
  std::function<bool()> snippetsRunning;
};

struct appState {
  // Builds the state for `window`: the status bar (tapping it opens the queue), an empty
  // stopped queue running jobs with `executor` (the queued conversion executor when empty) and
  // its change callback, and the window's drop handler. Shows no screen yet. SetColors must
  // have run.
  explicit appState(MainWindow* window, queue::JobExecutor executor = {});
  // Runs shutdown() unless it ran already.
  ~appState();
  appState(const appState&) = delete;
  appState& operator=(const appState&) = delete;

  // Lends the state what lives above the shell (see appStateParts).
  void setParts(appStateParts parts) { parts_ = std::move(parts); }

  MainWindow* window() const;
  // The screen on show.
  screenKind active() const { return active_; }
  // The video of the convert screen, one of loadedVideos, or null.
  const std::shared_ptr<videoSource>& source() const { return source_; }
  // Makes `src` the source without showing it (showConvertView and the moves between loaded
  // videos set it as they show it).
  void setSource(std::shared_ptr<videoSource> src) { source_ = std::move(src); }
  // The loaded videos, in load order, and which of them is current.
  videoList& loadedVideos() { return loadedVideos_; }
  const videoList& loadedVideos() const { return loadedVideos_; }
  int currentIndex() const { return loadedVideos_.currentIndex(); }
  // The preview frame on show: the first of the source's frames, or empty.
  const std::string& currentFrame() const { return currentFrame_; }
  void setCurrentFrame(std::string frame) { currentFrame_ = std::move(frame); }
  queue::Queue* jobQueue() const { return jobQueue_.get(); }
  // Owned by the window (moved between screens, never deleted with one).
  ui::ConversionStatsBar* statsBar() const { return statsBar_; }
  // The convert screen's "View Queue" button while that screen shows; it follows the queue.
  QPushButton* queueBtn() const;
  void setQueueButton(QPushButton* button);

  // The direct conversion ("CONVERT NOW"), which owns its busy flag, status and cancel; its
  // dialogs show over the window. The three names below read it.
  directConversion& directConvert() { return direct_; }
  bool convertBusy() const { return direct_.convertBusy(); }
  std::string convertStatus() const { return direct_.convertStatus(); }
  // Stops the running direct conversion, if one runs.
  void convertCancel() { direct_.cancelConvert(); }

  // Counts cover choices and screen changes: a cover imported on a background task is taken
  // only while the count is the one its import started with, so a later choice or another
  // screen is never overwritten by an older import's result. nextCoverChoice counts one up.
  std::uint64_t coverChoices() const { return coverChoices_; }
  std::uint64_t nextCoverChoice() { return ++coverChoices_; }

  // --- screens ---------------------------------------------------------------------------

  // Queues the replacement of the window's content by `body` (null: the background alone).
  void setContent(QWidget* body);
  // A screen named `name` with `body` padded above the status bar, which runs along its bottom.
  QWidget* withStatsBar(const QString& name, QWidget* body);
  void showMainMenu();
  // A given file becomes the source. With no source then, the output name, cover art and
  // aspect handling go back to "converted", "" and "Auto". The screen is built anew, so the
  // embedded playback, which draws into the old screen's picture, stops first.
  void showConvertView(std::shared_ptr<videoSource> file);
  void showQueue();
  // "convert" opens the convert screen on the current source; other modules are not wired.
  void showModule(const std::string& id);
  // The error dialog over the window, and the information dialog.
  void showError(const QString& title, const Error& err);
  void showInformation(const QString& title, const QString& text);
  // A dialog the core asks for: its Error kind in the error dialog, Info in the other (with
  // "Open Folder" beside "OK" when it reports a file it made).
  void showDialog(const dialogRequest& dialog);
  // Refreshes the status bar from the queue and, off the convert screen, from a running
  // direct conversion (its line, and a Cancel that stops it); the queue button from the queue.
  void updateStatsBar();
  void updateQueueButtonLabel();
  // (completed jobs, all jobs) of the queue.
  std::pair<int, int> queueProgressCounts() const;

  // --- drops -----------------------------------------------------------------------------

  // The window's drop handler: position in window coordinates. The window's drop filter asks
  // drops().acceptsDrop.
  void handleDrop(QPointF position, const QList<QUrl>& items);
  const dropRouter& drops() const { return drops_; }
  // The id of the enabled module whose tile lies under the point, or "" (asks the main menu).
  std::string detectModuleTileAtPosition(QPointF position) const;
  void handleModuleDrop(const std::string& moduleID, const QList<QUrl>& items);

  // --- videos ----------------------------------------------------------------------------

  // Probes and loads one file on the calling (background) thread, then posts the state
  // change and the convert screen, or the "Failed to Analyze Video" dialog. A stop request
  // kills the running probe or capture, and the load then posts nothing. Any thread.
  void loadVideo(const std::string& path, const std::stop_token& stop = {});
  // Loads the files in parallel behind the "Loading Videos" dialog and replaces the loaded
  // list with those that probe, in input order. The dialog's Cancel stops the loading (its
  // running probes and captures killed) and leaves the list as it was. Returns at once; any
  // thread.
  void loadVideos(std::vector<std::string> paths);
  // The loader behind loadVideo, loadVideos and batchAddToQueue; its loadKnownVideos takes
  // paths of which some are known already.
  videoLoader& loader() { return loader_; }
  void switchToVideo(int index);
  void prevVideo();
  void nextVideo();
  // Forgets the loaded videos and resets what follows them, then shows the empty convert
  // screen; clearLoadedVideos does the same without changing the screen. A direct conversion
  // still running is not the videos': it goes on, shown and cancellable, and only the line of
  // one that has ended is cleared.
  void clearVideo();
  void clearLoadedVideos();
  // Probes the files (a few at a time) on behalf of the calling (background) thread, queues a
  // job for each with `settings`, then posts the loading of the batch, which reuses the
  // batch's probes, and its result dialog, which shows once the loading dialog is gone. A stop
  // request kills the running probes and ends the batch, and then nothing is posted. Any thread.
  void batchAddToQueue(const convertConfig& settings, const std::vector<std::string>& paths,
                       const std::stop_token& stop = {});

  // --- life ------------------------------------------------------------------------------

  // A direct conversion, a snippet or a queued job is under way (a job runs, or the worker
  // runs with a pending job).
  bool workRunning() const;
  // Jobs of the queue still to run that are not running (pending or paused).
  int jobsWaiting() const;
  // The window's close guard. With nothing under way and no job waiting the window may close.
  // Otherwise it stays open and the question shows (brought to the front when it shows
  // already): "A conversion is running. Quit and stop it?" ("Keep Running") while work runs,
  // else "N jobs are waiting in the queue. Quit and discard them?" ("Keep Jobs"; "1 job is
  // waiting in the queue. Quit and discard it?" for one). Its "Quit" closes the window without
  // asking again; the other answer, the default, leaves everything as it is. While it shows it
  // follows the work every closeQuestionFollowMilliseconds: its text changes with what a close
  // would lose, and it goes when that is nothing.
  bool mayCloseWindow();
  static constexpr int closeQuestionFollowMilliseconds = 200;
  // The close question while it shows.
  QDialog* closeQuestion() const { return closeQuestion_; }

  // Runs `task` on a background thread that shutdown stops and waits for.
  void startTask(std::function<void(std::stop_token)> task);
  // Background tasks that have not finished yet.
  int runningTasks() const { return tasks_.Running(); }
  // Queues `step` for the GUI thread; dropped if the state has shut down or is gone by then.
  // Any thread.
  void post(std::function<void()> step) const;
  // `step`, to be run later on the GUI thread by a widget that may outlive the state (a
  // dialog's button): it does nothing once the state has shut down or is gone.
  std::function<void()> whileAlive(std::function<void()> step) const;
  // Stops the embedded playback and asks the outside player to stop; playback is held.
  void stopPlayer();
  // Closing: asks the background tasks to stop (which kills their probes and captures),
  // stops the queue worker and cancels its running job, cancels a running direct
  // conversion, stops playback, and waits for the background tasks. From then on posted
  // steps are dropped, so a cancelled task changes nothing and shows no dialog. Runs once.
  void shutdown();

  // The main menu or queue screen on show, if any (for drop routing and refreshes).
  ui::MainMenu* mainMenu() const { return mainMenu_; }
  ui::QueueView* queueView() const { return queueView_; }

 private:
  void onQueueChanged();
  // The queue screen, the status bar and the queue button from one reading of the queue.
  void showQueue(queue::QueueSnapshot snapshot);
  void updateStatsBar(const queue::QueueTotals& totals);
  void updateQueueButtonLabel(const queue::QueueTotals& totals);
  static std::pair<int, int> progressCounts(const queue::QueueTotals& totals);
  // A loaded video becomes the source with `frame` on show, and the convert screen shows it.
  void showLoadedVideo(std::shared_ptr<videoSource> src, std::string frame);
  // The loaded videos become `videos`, the first one current.
  void replaceLoadedVideos(videoList::Videos videos);
  // Loads `path` on a background task; with `moduleID` set, that module shows afterwards
  // whether or not the load succeeded (see dropRouter::hooks::loadOne).
  void loadThenShow(const std::string& path, const std::string& moduleID);
  void stopPlaySession();
  // Puts the "Loading Videos" dialog on screen at once and starts a background task behind it
  // that probes `paths` and queues a job for each (batchAddToQueue) with a copy of the settings
  // on show, then loads them.
  void queueBatch(std::vector<std::string> paths);
  videoLoader::hooks loaderHooks();
  dropRouter::hooks dropHooks();
  // The close question for what a close would lose now, or none.
  std::optional<questionText> closeQuestionText() const;
  // The close question on show follows the work (see mayCloseWindow).
  void followCloseQuestion();
  // A direct conversion that ended while the user looked elsewhere is told on the desktop.
  void notifyConversionEnd(const dialogRequest& dialog);

  appStateParts parts_;
  QPointer<MainWindow> window_;
  screenKind active_ = screenKind::MainMenu;
  std::shared_ptr<videoSource> source_;
  videoList loadedVideos_;
  std::string currentFrame_;
  std::unique_ptr<queue::Queue> jobQueue_;
  QPointer<ui::ConversionStatsBar> statsBar_;
  QPointer<QPushButton> queueBtn_;
  std::uint64_t coverChoices_ = 0;
  // A convert screen build is posted and has not run yet.
  bool convertBuildPending_ = false;
  BackgroundTasks tasks_;
  // Cleared at shutdown: posted steps check it on the GUI thread and run only while it holds.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The queue's run-dry summary goes to the desktop, once per run.
  desktopNotifier notifier_;
  queue::queueRunWatch queueRuns_{std::chrono::system_clock::now()};
  QPointer<ui::MainMenu> mainMenu_;
  QPointer<ui::QueueView> queueView_;
  QPointer<QDialog> closeQuestion_;
  bool shutDown_ = false;
  videoLoader loader_{loaderHooks()};
  dropRouter drops_{dropHooks()};
  // After alive_: a run still going when the state goes posts through it until joined.
  directConversion direct_;
};

}  // namespace reelcraft
