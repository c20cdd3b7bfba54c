#pragma once

// Bringing videos into the convert screen: one file at once, many behind the "Loading
// Videos" dialog, or a batch for the queue. Probes and captures run on background threads (the
// many-file load through loadVideosInParallel); every change of the state happens in a step
// posted to the GUI thread, state first, screen change after.
//
// Thread contract: as the application state's operations of the same names (see app_state.h).
// The hooks run on the GUI thread, except post, startTask and jobQueue, which any thread calls.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QString>

#include "core/convert/convert_config.h"
#include "core/error.h"
#include "core/media/parallel_loading.h"
#include "core/media/video_source.h"
#include "core/queue/queue.h"
#include "gui/shell/video_list.h"

class QWidget;

namespace reelcraft {

struct batchAddResult;
class loadingDialog;

// A "Loading Videos" dialog put on screen before its task started, with the stop its Cancel
// requests. Made on the GUI thread; the task takes both over.
struct loadingShown {
  std::shared_ptr<loadingDialog> dialog;
  std::shared_ptr<std::stop_source> cancel;
};

class videoLoader {
 public:
  // What the loader needs of the application.
  struct hooks {
    // Queues a step for the GUI thread (dropped after shutdown); runs a background task.
    std::function<void(std::function<void()>)> post;
    std::function<void(std::function<void(std::stop_token)>)> startTask;
    std::function<void(const QString& title, const Error& err)> showError;
    std::function<void(const QString& title, const QString& text)> showInformation;
    // The window the loading dialog shows over.
    std::function<QWidget*()> dialogParent;
    // The queue a batch's jobs go to.
    std::function<queue::Queue&()> jobQueue;
    // The loaded videos now.
    std::function<const videoList&()> loadedVideos;
    // A load starts: the embedded playback stops.
    std::function<void()> stopPlayback;
    // One video was loaded, with its first preview frame (or ""): it becomes the current
    // video and the convert screen shows it.
    std::function<void(std::shared_ptr<videoSource> src, std::string frame)> videoLoaded;
    // Many videos were loaded: they become the loaded list, the first one shown.
    std::function<void(videoList::Videos videos)> videosLoaded;
    // A batch was queued: the convert screen shows.
    std::function<void()> showConvertScreen;
  };

  explicit videoLoader(hooks parts) : parts_(std::move(parts)) {}

  void loadVideo(const std::string& path, const std::stop_token& stop);
  // With `shown`, the load counts on in that dialog rather than opening one of its own.
  void loadKnownVideos(std::vector<videoToLoad> videos, std::function<void()> afterwards,
                       std::optional<loadingShown> shown = std::nullopt);
  // With `shown`, the batch runs behind that dialog (its Cancel ends the batch, nothing
  // queued) and the loading that follows counts on in it.
  void batchAddToQueue(const convertConfig& settings, const std::vector<std::string>& paths,
                       const std::stop_token& stop,
                       std::optional<loadingShown> shown = std::nullopt);
  // GUI thread: puts the "Loading Videos" dialog on screen at once, busy, at "Loading
  // 0/<count>", and starts the batch on a background task behind it. Probing many files takes
  // seconds before anything can be counted; the dialog says from the drop on that work runs.
  void queueBatch(convertConfig settings, std::vector<std::string> paths);

 private:
  // The body of loadKnownVideos' task.
  void loadInTask(std::vector<videoToLoad> videos, std::function<void()> afterwards,
                  const std::stop_token& taskStop, std::optional<loadingShown> shown);
  // GUI thread: a new dialog over the window, at "Loading 0/<total>".
  loadingShown showLoading(int total, bool busy) const;
  // What the loading after a batch gets: the loaded videos, then the batch's paths, each once,
  // with the batch's probe results.
  std::vector<videoToLoad> batchVideosToLoad(const batchAddResult& result,
                                             const std::vector<std::string>& paths) const;

  hooks parts_;
};

// A source record with its field names: &{Path:/a.mp4 DisplayName:a.mp4 …}.
std::string sourceFieldsText(const videoSource& src);

}  // namespace reelcraft
