// The application state's drops and videos: the hook records it hands its loader and drop
// router, and the loads, moves and clearing of the loaded videos.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/logging.h"
#include "gui/shell/app_state.h"
#include "gui/shell/main_window.h"

namespace reelcraft {

// Videos load through loader_, which calls back through these lambdas: showLoadedVideo takes a
// single video with its preview frame, replaceLoadedVideos takes a whole set. The drop router
// answers a drop by calling loadThenShow or queueBatch. The selected source, its frame and the
// loaded list are shared by the methods below, and a change of video ends in showConvertView.
// Since the lambdas capture the state itself, they must not be called once it is gone.
videoLoader::hooks appState::loaderHooks() {
  return {
      .post = [this](std::function<void()> step) { post(std::move(step)); },
      .startTask =
          [this](std::function<void(std::stop_token)> task) { startTask(std::move(task)); },
      .showError = [this](const QString& title, const Error& err) { showError(title, err); },
      .showInformation = [this](const QString& title,
                                const QString& text) { showInformation(title, text); },
      .dialogParent = [this]() -> QWidget* { return window_; },
      .jobQueue = [this]() -> queue::Queue& { return *jobQueue_; },
      .loadedVideos = [this]() -> const videoList& { return loadedVideos_; },
      .stopPlayback = [this] { stopPlaySession(); },
      .videoLoaded = [this](
                         std::shared_ptr<videoSource> src,
                         std::string frame) { showLoadedVideo(std::move(src), std::move(frame)); },
      .videosLoaded = [this](videoList::Videos videos) { replaceLoadedVideos(std::move(videos)); },
      .showConvertScreen = [this] { showModule("convert"); },
  };
}

dropRouter::hooks appState::dropHooks() {
  return {
      .active = [this] { return active_; },
      .tileAt = [this](QPointF position, bool quiet) -> std::string {
        // The quiet path goes straight to the menu, because detectModuleTileAtPosition logs when
        // no menu is on screen.
        if (quiet) {
          return mainMenu_ == nullptr ? "" : mainMenu_->moduleAt(position, window_.data(), true);
        }
        return detectModuleTileAtPosition(position);
      },
      .loadOne = [this](const std::string& path,
                        const std::string& moduleID) { loadThenShow(path, moduleID); },
      .queueBatch = [this](std::vector<std::string> paths) { queueBatch(std::move(paths)); },
      .tellSkipped =
          [this](const std::string& notice) {
            // An empty notice is passed on as well, when a drop left no file out.
            if (statsBar_) {
              statsBar_->ShowNotice(QString::fromStdString(notice));
            }
          },
  };
}

appState::~appState() {
  shutdown();
  // The window may be gone by now, hence the check. If it still stands, both handlers are emptied
  // so that a later drop finds none to call.
  if (window_) {
    window_->setDropHandler({});
    window_->setDropFilter({});
  }
  jobQueue_.reset();  // no change callback runs after this
}

void appState::handleDrop(QPointF position, const QList<QUrl>& items) {
  drops_.handleDrop(position, items);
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
  return mainMenu_->moduleAt(position, window_.data());
}

void appState::loadVideo(const std::string& path, const std::stop_token& stop) {
  loader_.loadVideo(path, stop);
}

void appState::loadThenShow(const std::string& path, const std::string& moduleID) {
  // The id and path are captured by value because the task runs after this call has returned.
  startTask([this, moduleID, path](const std::stop_token& stop) {
    if (!moduleID.empty()) {
      logging::Debug(logging::MODULE, "loading %s for module %s on a background task", path,
                     moduleID);
    }
    loader_.loadVideo(path, stop);
    // Without a module id the load is the whole job. After a stop request nothing more is posted.
    // The result of the load is not looked at, so the module shows after a failed load too.
    if (moduleID.empty() || stop.stop_requested()) {
      return;
    }
    post([this, moduleID] {
      logging::Debug(logging::MODULE, "showing module %s after load", moduleID);
      showModule(moduleID);
    });
  });
}

void appState::queueBatch(std::vector<std::string> paths) {
  // The settings hook is optional; without it the batch takes the start configuration.
  loader_.queueBatch(parts_.settings ? parts_.settings() : startConvertConfig(), std::move(paths));
}

// The source must not be null, as it is dereferenced here. It is copied into the list and moved
// only in the last call, because the log line before that still reads it.
void appState::showLoadedVideo(std::shared_ptr<videoSource> src, std::string frame) {
  currentFrame_ = std::move(frame);
  if (parts_.applySourceSettings) {
    parts_.applySourceSettings(*src);
  }
  if (!src->EmbeddedCoverArt.empty()) {
    logging::Debug(logging::FFMPEG, "using embedded cover art from video: %s",
                   src->EmbeddedCoverArt);
  }
  loadedVideos_.put(src);
  logging::Debug(logging::MODULE, "video loaded %s", sourceFieldsText(*src));
  showConvertView(std::move(src));
}

void appState::replaceLoadedVideos(videoList::Videos videos) {
  loadedVideos_ = std::move(videos);
  // Going through switchToVideo stops playback and applies the source settings for the first video
  // of the new set, just as for a manual switch.
  switchToVideo(0);
}

void appState::loadVideos(std::vector<std::string> paths) {
  if (paths.empty()) {
    return;
  }
  std::vector<videoToLoad> videos;
  videos.reserve(paths.size());
  for (std::string& path : paths) {
    // Only the path of each entry is filled in; the loader gets the other fields at their
    // defaults.
    videos.emplace_back().path = std::move(path);
  }
  loader_.loadKnownVideos(std::move(videos), {});
}

void appState::batchAddToQueue(const convertConfig& settings, const std::vector<std::string>& paths,
                               const std::stop_token& stop) {
  loader_.batchAddToQueue(settings, paths, stop);
}

void appState::switchToVideo(int index) {
  if (!loadedVideos_.holds(index)) {
    return;
  }
  // Playback stops before source_ changes, so the session never runs on while another video is
  // selected.
  stopPlaySession();
  source_ = loadedVideos_.select(index);
  // A video may have no preview frames, and front() on an empty vector is undefined.
  currentFrame_ = source_->PreviewFrames.empty() ? "" : source_->PreviewFrames.front();
  if (parts_.applySourceSettings) {
    parts_.applySourceSettings(*source_);
  }
  // The step holds its own shared pointer, so it shows this video even if source_ is switched or
  // reset before it runs.
  post([this, src = source_] { showConvertView(src); });
}

void appState::prevVideo() {
  // The neighbouring index is asked for only while something is loaded.
  if (!loadedVideos_.empty()) {
    switchToVideo(loadedVideos_.prevIndex());
  }
}

void appState::nextVideo() {
  if (!loadedVideos_.empty()) {
    switchToVideo(loadedVideos_.nextIndex());
  }
}

void appState::clearLoadedVideos() {
  logging::Debug(logging::MODULE, "clearing loaded video");
  // The player stops before the source and the list are let go. The screen is not touched here;
  // clearVideo adds that step.
  stopPlayer();
  source_.reset();
  loadedVideos_.clear();
  currentFrame_.clear();
  direct_.resetStatus();
  if (parts_.forgetSourceSettings) {
    parts_.forgetSourceSettings(true);
  }
}

void appState::clearVideo() {
  clearLoadedVideos();
  post([this] { showConvertView(nullptr); });
}

}  // namespace reelcraft
