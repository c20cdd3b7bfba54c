// Bringing videos into the convert screen and moving between them. Probes and preview
// captures run on background threads; every change of the state happens in a step posted to
// the GUI thread, state first, screen change after.

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/convert/job_creation.h"
#include "core/logging.h"
#include "core/media/parallel_loading.h"
#include "core/media/preview_frames.h"
#include "core/media/probe.h"
#include "core/utils.h"
#include "gui/shell/app_state.h"
#include "gui/shell/loading_dialog.h"
#include "gui/shell/main_window.h"

namespace reelcraft {
namespace {

// The last element of a path.
std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Go-style "%v" of a real number: the shortest text that reads back the same.
std::string realText(double value) {
  return fmt::format("{}", value);
}

}  // namespace

std::string outputBaseFor(const videoSource& src) {
  const std::string& name = src.DisplayName;
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? name.substr(0, dot) : name) + "-convert";
}

std::string sourceFieldsText(const videoSource& src) {
  return fmt::format(
      "&{{Path:{} DisplayName:{} Format:{} Width:{} Height:{} Duration:{} VideoCodec:{} "
      "AudioCodec:{} Bitrate:{} FrameRate:{} PixelFormat:{} AudioRate:{} Channels:{} "
      "FieldOrder:{} PreviewFrames:{} EmbeddedCoverArt:{}}}",
      src.Path, src.DisplayName, src.Format, src.Width, src.Height, realText(src.Duration),
      src.VideoCodec, src.AudioCodec, src.Bitrate, realText(src.FrameRate), src.PixelFormat,
      src.AudioRate, src.Channels, src.FieldOrder, utils::ListText(src.PreviewFrames),
      src.EmbeddedCoverArt);
}

void appState::applySourceSettings(const videoSource& src) {
  convert.OutputBase = outputBaseFor(src);
  convert.CoverArtPath = src.EmbeddedCoverArt;
  convert.AspectHandling = "Auto";
  applyInverseDefaults(convert, &src);
}

void appState::loadVideo(const std::string& path, const std::stop_token& stop) {
  post([this] { stopPlaySession(); });

  Expected<videoSource> probed = probeVideo(path, kProbeTimeout, stop);
  if (stop.stop_requested()) {
    logging::Debug(logging::MODULE, "loading cancelled: %s", path);
    return;
  }
  if (!probed) {
    const Error& cause = probed.error();
    logging::Debug(logging::FFMPEG, "ffprobe failed for %s: %s", path, cause.message);
    post([this, path, cause] {
      showError(QStringLiteral("Failed to Analyze Video"),
                Error::Wrap("failed to analyze " + baseName(path), cause));
    });
    return;
  }
  auto src = std::make_shared<videoSource>(std::move(probed).value());

  std::string frame;
  Expected<std::vector<std::string>> frames = capturePreviewFrames(src->Path, src->Duration, stop);
  if (stop.stop_requested()) {
    logging::Debug(logging::MODULE, "loading cancelled: %s", path);
    return;
  }
  if (frames) {
    src->PreviewFrames = std::move(frames).value();
    frame = src->PreviewFrames.empty() ? "" : src->PreviewFrames.front();
  } else {
    logging::Debug(logging::FFMPEG, "preview generation failed: %s", frames.error().message);
  }

  post([this, src, frame] {
    currentFrame = frame;
    applySourceSettings(*src);
    if (!src->EmbeddedCoverArt.empty()) {
      logging::Debug(logging::FFMPEG, "using embedded cover art from video: %s",
                     src->EmbeddedCoverArt);
    }
    playerPaused = true;
    const auto same = std::find_if(loadedVideos.begin(), loadedVideos.end(),
                                   [&](const auto& v) { return v->Path == src->Path; });
    if (same != loadedVideos.end()) {
      *same = src;
      currentIndex = static_cast<int>(same - loadedVideos.begin());
    } else {
      loadedVideos.push_back(src);
      currentIndex = static_cast<int>(loadedVideos.size()) - 1;
    }
    logging::Debug(logging::MODULE, "video loaded %s", sourceFieldsText(*src));
    showConvertView(src);
  });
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
  if (videos.empty()) {
    if (afterwards) {
      post(std::move(afterwards));
    }
    return;
  }
  startTask([this, videos = std::move(videos),
             afterwards = std::move(afterwards)](const std::stop_token& taskStop) mutable {
    // Stopped by the application's shutdown or by the dialog's Cancel.
    auto cancel = std::make_shared<std::stop_source>();
    const std::stop_callback onShutdown(taskStop, [cancel] { cancel->request_stop(); });
    const std::stop_token stop = cancel->get_token();

    const int total = static_cast<int>(videos.size());
    auto progress = std::make_shared<loadingDialog>();
    post([this, progress, total, cancel] {
      progress->Show(window, total, [cancel] {
        logging::Debug(logging::UI, "loading cancelled by the user");
        cancel->request_stop();
      });
    });
    // However the task ends, the dialog goes, and then what follows the load comes (posted
    // after every other step of the task).
    struct closeDialog {
      appState* state;
      std::shared_ptr<loadingDialog> progress;
      std::function<void()> afterwards;
      ~closeDialog() {
        state->post([progress = progress, afterwards = std::move(afterwards)] {
          progress->Close();
          if (afterwards) {
            afterwards();
          }
        });
      }
    } close{this, progress, std::move(afterwards)};

    // Each slot is written by the one worker that loads its video.
    std::vector<std::shared_ptr<videoSource>> results(videos.size());
    std::mutex countMu;
    int finished = 0;  // guarded by countMu
    forEachIndexInParallel(videos.size(), loaderCount(), stop, [&](size_t i) {
      videoToLoad& video = videos[i];
      std::shared_ptr<videoSource> result;
      if (video.loaded) {
        result = std::move(video.loaded);
      } else if (!video.failed) {
        Expected<videoSource> probed = video.probed
                                           ? Expected<videoSource>(std::move(*video.probed))
                                           : probeVideo(video.path, kProbeTimeout, stop);
        if (stop.stop_requested()) {
          return;
        }
        if (!probed) {
          logging::Debug(logging::FFMPEG, "ffprobe failed for %s: %s", video.path,
                         probed.error().message);
        } else {
          result = std::make_shared<videoSource>(std::move(probed).value());
          // A failed capture only leaves the video without preview.
          if (auto frames = capturePreviewFrames(result->Path, result->Duration, stop); frames) {
            result->PreviewFrames = std::move(frames).value();
          }
          if (stop.stop_requested()) {
            return;
          }
        }
      }
      int done = 0;
      {
        std::lock_guard lock(countMu);
        results[i] = std::move(result);
        done = ++finished;
      }
      post([progress, done, total] { progress->SetDone(done, total); });
    });
    if (stop.stop_requested()) {
      logging::Debug(logging::MODULE, "loading of %d videos cancelled", total);
      return;
    }

    std::vector<std::shared_ptr<videoSource>> loaded;
    for (std::shared_ptr<videoSource>& result : results) {
      if (result) {
        loaded.push_back(std::move(result));
      }
    }
    if (loaded.empty()) {
      post([this] {
        showError(QStringLiteral("Failed to Load Videos"), Error{"no valid videos to load"});
      });
      return;
    }
    post([this, loaded = std::move(loaded)] {
      loadedVideos = loaded;
      currentIndex = 0;
      switchToVideo(0);
    });
  });
}

void appState::switchToVideo(int index) {
  if (index < 0 || index >= static_cast<int>(loadedVideos.size())) {
    return;
  }
  stopPlaySession();
  currentIndex = index;
  source = loadedVideos[static_cast<size_t>(index)];
  currentFrame = source->PreviewFrames.empty() ? "" : source->PreviewFrames.front();
  applySourceSettings(*source);
  playerPaused = true;
  post([this, src = source] { showConvertView(src); });
}

void appState::prevVideo() {
  if (loadedVideos.empty()) {
    return;
  }
  switchToVideo(currentIndex - 1 < 0 ? static_cast<int>(loadedVideos.size()) - 1
                                     : currentIndex - 1);
}

void appState::nextVideo() {
  if (loadedVideos.empty()) {
    return;
  }
  switchToVideo((currentIndex + 1) % static_cast<int>(loadedVideos.size()));
}

void appState::clearLoadedVideos() {
  logging::Debug(logging::MODULE, "clearing loaded video");
  stopPlayer();
  source.reset();
  loadedVideos.clear();
  currentIndex = 0;
  currentFrame.clear();
  convertBusy = false;
  convertStatus.clear();
  convert.OutputBase = "converted";
  convert.CoverArtPath.clear();
  convert.AspectHandling = "Auto";
  convert.OutputAspect = "Source";
}

void appState::clearVideo() {
  clearLoadedVideos();
  post([this] { showConvertView(nullptr); });
}

std::vector<videoToLoad> appState::batchVideosToLoad(const batchAddResult& result,
                                                     const std::vector<std::string>& paths) const {
  std::vector<std::string> loadedPaths;
  for (const auto& video : loadedVideos) {
    loadedPaths.push_back(video->Path);
  }
  std::vector<videoToLoad> videos;
  for (std::string& path : batchLoadList(loadedPaths, paths)) {
    videoToLoad video;
    video.path = std::move(path);
    const auto known = std::find_if(loadedVideos.begin(), loadedVideos.end(),
                                    [&](const auto& v) { return v->Path == video.path; });
    const auto given = std::find(paths.begin(), paths.end(), video.path);
    if (known != loadedVideos.end()) {
      video.loaded = *known;
    } else if (given != paths.end() && result.sources.size() == paths.size()) {
      const std::optional<videoSource>& probed =
          result.sources[static_cast<size_t>(given - paths.begin())];
      video.probed = probed;
      video.failed = !probed;
    }
    videos.push_back(std::move(video));
  }
  return videos;
}

void appState::batchAddToQueue(const convertConfig& settings, const std::vector<std::string>& paths,
                               const std::stop_token& stop) {
  const batchAddResult result = reelcraft::batchAddToQueue(*jobQueue, settings, paths, stop);
  if (stop.stop_requested()) {
    return;
  }
  post([this, result, paths] {
    const dialogRequest dialog = result.Dialog();
    if (dialog.kind == dialogRequest::Kind::Error) {
      showError(QString::fromStdString(dialog.title), Error{dialog.text});
      return;
    }
    // The result shows once the loading dialog is gone, so that dialog never covers it.
    loadKnownVideos(batchVideosToLoad(result, paths), [this, dialog] {
      showInformation(QString::fromStdString(dialog.title), QString::fromStdString(dialog.text));
    });
    showModule("convert");
  });
}

}  // namespace reelcraft
