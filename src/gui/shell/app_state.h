#pragma once

// The application state: the one record every screen, callback and background task of the
// GUI works on, with the operations that switch screens, route drops, load videos and follow
// the job queue. It owns focused parts and delegates to them: the loaded videos (videoList),
// the loader (videoLoader), the drop routing (dropRouter), the main menu's hit-testing and the
// direct conversion (directConversion, the one owner of its busy flag, status and cancel).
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
#include "core/convert/size_estimate.h"
#include "core/error.h"
#include "core/media/parallel_loading.h"
#include "core/media/video_source.h"
#include "core/playback/external_player.h"
#include "core/playback/play_session.h"
#include "core/queue/queue.h"
#include "core/queue/queue_run_watch.h"
#include "gui/shell/background_tasks.h"
#include "gui/shell/desktop_notifier.h"
#include "gui/shell/drop_routing.h"
#include "gui/shell/encoder_availability.h"
#include "gui/shell/main_menu.h"
#include "gui/shell/video_list.h"
#include "gui/shell/video_loading.h"
#include "gui/ui/queue_view.h"
#include "gui/ui/stats_bar.h"

class QLabel;
class QPushButton;
class QWidget;

namespace reelcraft {

class MainWindow;
class sessionPicture;

// Where a player window would be placed: the convert screen's video stage (its position on
// screen) and the size of the area, in pixels.
struct playerSurface {
  QPointer<QWidget> obj;
  int width = 0;
  int height = 0;
};

// The screen that fills the window.
enum class screenKind { MainMenu, Convert, Queue };
// "" (the main menu), "convert", "queue": the name the log gives a screen.
std::string_view screenName(screenKind screen);

// The title colour of the main menu and the queue screen.
inline constexpr std::string_view kTitleColor = "#4CE870";

struct appState {
  // Builds the state for `window`: the start settings, the status bar (tapping it opens the
  // queue), an empty stopped queue running jobs with `executor` (the queued conversion
  // executor when empty) and its change callback, and the window's drop handler. Shows no
  // screen yet. SetColors must have run.
  explicit appState(MainWindow* window, queue::JobExecutor executor = {});
  // Runs shutdown() unless it ran already.
  ~appState();
  appState(const appState&) = delete;
  appState& operator=(const appState&) = delete;

  QPointer<MainWindow> window;
  // The screen on show.
  screenKind active = screenKind::MainMenu;
  // The video of the convert screen, one of loadedVideos, or null.
  std::shared_ptr<videoSource> source;
  // The loaded videos, in load order, and which of them is current.
  videoList loadedVideos;
  int currentIndex() const { return loadedVideos.currentIndex(); }
  convertConfig convert;
  // The preview frame on show: the first of the source's frames, or empty.
  std::string currentFrame;
  // The outside player, idle for the state's whole life: it only follows the player surface,
  // is asked to stop with every playback and is closed at shutdown.
  std::unique_ptr<player::Controller> player = player::New();
  double playerVolume = 100;
  bool playerMuted = false;
  double lastVolume = 100;
  bool playerPaused = true;
  // The video stage of the convert screen on show, recorded by its video pane.
  playerSurface playerSurf;
  // Records the area a player window is placed on, and hands it to the outside player.
  void setPlayerSurface(QWidget* obj, int width, int height);
  // The outside player's window target follows the player surface's place in the window.
  void syncPlayerWindow();

  // The direct conversion ("CONVERT NOW"), which owns its busy flag, status and cancel; its
  // dialogs show over the window. The three names below read it.
  directConversion& directConvert() { return direct_; }
  bool convertBusy() const { return direct_.convertBusy(); }
  std::string convertStatus() const { return direct_.convertStatus(); }
  // Stops the running direct conversion, if one runs.
  void convertCancel() { direct_.cancelConvert(); }
  // The embedded playback session of the convert screen's source, made by its video pane on
  // first use, and the picture target it draws through (the pane's picture, and the last
  // frame shown). Both go together, whenever playback stops.
  std::unique_ptr<player::playSession> playSess;
  std::shared_ptr<sessionPicture> playPicture;
  std::unique_ptr<queue::Queue> jobQueue;
  // Owned by the window (moved between screens, never deleted with one).
  QPointer<ui::ConversionStatsBar> statsBar;
  // The convert screen's "View Queue" button while that screen shows.
  QPointer<QPushButton> queueBtn;
  // The convert screen's size estimate line while that screen shows, and the last snippet
  // made, which the estimate scales up when it matches the source and settings.
  QPointer<QLabel> sizeEstimate;
  std::optional<snippetSample> lastSnippet;
  // What this machine can encode with, once the start-up check has told (startEncoderCheck).
  encoderAvailability encoders;
  // Counts cover choices and screen changes: a cover imported on a background task is taken
  // only while the count is the one its import started with, so a later choice or another
  // screen is never overwritten by an older import's result.
  std::uint64_t coverChoices = 0;
  // Snippets being made: counted up when one starts and down when its outcome arrives.
  int snippetsRunning = 0;

  // --- screens ---------------------------------------------------------------------------

  // Queues the replacement of the window's content by `body` (null: the background alone).
  void setContent(QWidget* body);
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
  // A dialog the core asks for: its Error kind in the error dialog, Info in the other.
  void showDialog(const dialogRequest& dialog);
  // Refreshes the status bar and the queue button from the queue.
  void updateStatsBar();
  void updateQueueButtonLabel();
  // (completed jobs, all jobs) of the queue.
  std::pair<int, int> queueProgressCounts() const;

  // --- drops -----------------------------------------------------------------------------

  // The window's drop handler: position in window coordinates.
  void handleDrop(QPointF position, const QList<QUrl>& items);
  // Whether that drop would do something (see dropRouter::acceptsDrop).
  bool acceptsDrop(QPointF position, const QList<QUrl>& items) const;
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
  // The settings that follow a newly current video: output name, cover art, aspect handling
  // and the codec defaults of its format.
  void applySourceSettings(const videoSource& src);
  // The same for paths of which some are known already (see videoToLoad); `afterwards` runs
  // on the GUI thread once the dialog is gone, however the loading ended (not after shutdown).
  void loadKnownVideos(std::vector<videoToLoad> videos, std::function<void()> afterwards = {});
  void switchToVideo(int index);
  void prevVideo();
  void nextVideo();
  // Forgets the loaded videos and resets what follows them, then shows the empty convert
  // screen; clearLoadedVideos does the same without changing the screen.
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
  // The window's close guard. With nothing under way the window may close. Otherwise it stays
  // open and the question "A conversion is running. Quit and stop it?" shows (brought to the
  // front when it shows already); its "Quit" closes the window without asking again, its
  // "Keep Running" (the default) leaves everything as it is.
  bool mayCloseWindow();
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
  // Stops and drops the embedded playback session; stopPlayer also asks the outside player to
  // stop and leaves the player paused.
  void stopPlaySession();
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
  // A direct conversion that ended while the user looked elsewhere is told on the desktop.
  void notifyConversionEnd(const dialogRequest& dialog);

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
  videoLoader loader_{*this};
  dropRouter drops_{*this};
  // After alive_: a run still going when the state goes posts through it until joined.
  directConversion direct_;
};

}  // namespace reelcraft
