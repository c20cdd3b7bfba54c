/*
 * Loads videos away from the GUI thread and reports back through posted steps. A single load
 * probes the file, captures preview frames and posts one finished source. A many-file load runs as
 * a task in which the dialog's Cancel and the shutdown feed one stop source, and its last posted
 * step closes the dialog. A batch first adds jobs to the queue, then hands its probe results to
 * the many-file load, which goes on in the same dialog if there is one. The tasks capture the
 * loader's address, so it must outlive them.
 */
#include "gui/shell/video_loading.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/convert/job_creation.h"
#include "core/logging.h"
#include "core/media/parallel_loading.h"
#include "core/media/preview_frames.h"
#include "core/media/probe.h"
#include "core/paths.h"
#include "core/text.h"
#include "gui/shell/loading_dialog.h"

namespace reelcraft {
namespace {

// Go-style "%v" of a real number: the shortest text that reads back the same.
std::string realText(double value) {
  return fmt::format("{}", value);
}

}  // namespace

std::string sourceFieldsText(const videoSource& src) {
  // Doubled braces are fmt's escape for a literal brace, so the text starts with "&{" and ends
  // with "}".
  return fmt::format(
      "&{{Path:{} DisplayName:{} Format:{} Width:{} Height:{} Duration:{} VideoCodec:{} "
      "AudioCodec:{} Bitrate:{} FrameRate:{} PixelFormat:{} AudioRate:{} Channels:{} "
      "FieldOrder:{} PreviewFrames:{} EmbeddedCoverArt:{}}}",
      src.Path, src.DisplayName, src.Format, src.Width, src.Height, realText(src.Duration),
      src.VideoCodec, src.AudioCodec, src.Bitrate, realText(src.FrameRate), src.PixelFormat,
      src.AudioRate, src.Channels, src.FieldOrder, utils::ListText(src.PreviewFrames),
      src.EmbeddedCoverArt);
}

void videoLoader::loadVideo(const std::string& path, const std::stop_token& stop) {
  parts_.post([stopPlayback = parts_.stopPlayback] { stopPlayback(); });

  Expected<videoSource> probed = probeVideo(path, kProbeTimeout, stop);
  // Checked before the probe's result, so that a load stopped midway ends quietly instead of
  // showing an error dialog.
  if (stop.stop_requested()) {
    logging::Debug(logging::MODULE, "loading cancelled: %s", path);
    return;
  }
  if (!probed) {
    const Error& cause = probed.error();
    logging::Debug(logging::FFMPEG, "ffprobe failed for %s: %s", path, cause.message);
    parts_.post([showError = parts_.showError, path, cause] {
      showError(QStringLiteral("Failed to Analyze Video"),
                Error::Wrap("failed to analyze " + paths::Base(path), cause));
    });
    return;
  }
  // Shared because std::function needs a copyable callable, and so that the posted step keeps the
  // source alive after this function returns.
  auto src = std::make_shared<videoSource>(std::move(probed).value());

  std::string frame;
  Expected<std::vector<std::string>> frames = capturePreviewFrames(src->Path, src->Duration, stop);
  if (stop.stop_requested()) {
    logging::Debug(logging::MODULE, "loading cancelled: %s", path);
    return;
  }
  // Missing previews do not fail the load: the video is still delivered, with an empty frame.
  if (frames) {
    src->PreviewFrames = std::move(frames).value();
    frame = src->PreviewFrames.empty() ? "" : src->PreviewFrames.front();
  } else {
    logging::Debug(logging::FFMPEG, "preview generation failed: %s", frames.error().message);
  }

  parts_.post([loaded = parts_.videoLoaded, src, frame] { loaded(src, frame); });
}

loadingShown videoLoader::showLoading(int total, bool busy) const {
  // The Cancel callback holds its own reference to the stop source, so pressing it stays valid
  // however long the task keeps its copy.
  loadingShown shown{std::make_shared<loadingDialog>(), std::make_shared<std::stop_source>()};
  shown.dialog->Show(
      parts_.dialogParent(), total,
      [cancel = shown.cancel] {
        logging::Debug(logging::UI, "loading cancelled by the user");
        cancel->request_stop();
      },
      busy);
  return shown;
}

void videoLoader::loadKnownVideos(std::vector<videoToLoad> videos, std::function<void()> afterwards,
                                  std::optional<loadingShown> shown) {
  // Nothing to load still completes the sequence: a dialog already on screen is closed, and the
  // follow-up is posted rather than called, so it runs in a later step as it does after a real
  // load.
  if (videos.empty()) {
    if (shown) {
      shown->dialog->Close();
    }
    if (afterwards) {
      parts_.post(std::move(afterwards));
    }
    return;
  }
  // The lambda is mutable because its captures are moved on into loadInTask; without that they
  // would be const and get copied.
  parts_.startTask([this, videos = std::move(videos), afterwards = std::move(afterwards),
                    shown = std::move(shown)](const std::stop_token& taskStop) mutable {
    loadInTask(std::move(videos), std::move(afterwards), taskStop, std::move(shown));
  });
}

void videoLoader::loadInTask(std::vector<videoToLoad> videos, std::function<void()> afterwards,
                             const std::stop_token& taskStop, std::optional<loadingShown> shown) {
  const hooks& st = parts_;
  const int total = static_cast<int>(videos.size());
  // Stopped by the application's shutdown or by the dialog's Cancel.
  std::shared_ptr<loadingDialog> progress;
  std::shared_ptr<std::stop_source> cancel;
  if (shown) {
    progress = shown->dialog;
    cancel = shown->cancel;
    // The dialog handed over has counted the batch's paths, while this load may hold a different
    // number of videos, so the total is set again.
    st.post([progress, total] { progress->Count(total); });
  } else {
    progress = std::make_shared<loadingDialog>();
    cancel = std::make_shared<std::stop_source>();
    st.post([parent = st.dialogParent, progress, total, cancel] {
      progress->Show(parent(), total, [cancel] {
        logging::Debug(logging::UI, "loading cancelled by the user");
        cancel->request_stop();
      });
    });
  }
  // Forwards a shutdown into the dialog's stop source, so one token covers both reasons to stop.
  // If the stop was already requested, the callback runs right here in the constructor. It must
  // stay alive for the whole load, as its destructor unregisters it.
  const std::stop_callback onShutdown(taskStop, [cancel] { cancel->request_stop(); });
  const std::stop_token stop = cancel->get_token();

  // However the task ends, the dialog goes, and then what follows the load comes (posted
  // after every other step of the task).
  struct closeDialog {
    const hooks& state;
    std::shared_ptr<loadingDialog> progress;
    std::function<void()> afterwards;
    // Runs at each return below, after that path has posted its error or its videos, so the
    // follow-up finds the state already updated. Closing comes first within the step, so whatever
    // the follow-up shows is not covered.
    ~closeDialog() {
      state.post([progress = progress, afterwards = std::move(afterwards)] {
        progress->Close();
        if (afterwards) {
          afterwards();
        }
      });
    }
  } close{st, progress, std::move(afterwards)};
  std::vector<std::shared_ptr<videoSource>> results =
      loadVideosInParallel(std::move(videos), stop, [&st, progress](int done, int all) {
        // Progress is posted rather than set directly, because the dialog may be touched on the
        // GUI thread only.
        st.post([progress, done, all] { progress->SetDone(done, all); });
      });
  if (stop.stop_requested()) {
    logging::Debug(logging::MODULE, "loading of %d videos cancelled", total);
    return;
  }

  videoList::Videos loaded;
  // A null result stands for a video that did not load. Those are dropped and the rest keep their
  // order, so one bad file among five still delivers four.
  for (std::shared_ptr<videoSource>& result : results) {
    if (result) {
      loaded.push_back(std::move(result));
    }
  }
  if (loaded.empty()) {
    st.post([showError = st.showError] {
      showError(QStringLiteral("Failed to Load Videos"), Error{"no valid videos to load"});
    });
    return;
  }
  st.post([videosLoaded = st.videosLoaded, loaded = std::move(loaded)] { videosLoaded(loaded); });
}

std::vector<videoToLoad> videoLoader::batchVideosToLoad(
    const batchAddResult& result, const std::vector<std::string>& paths) const {
  std::vector<videoToLoad> videos;
  const videoList& loadedVideos = parts_.loadedVideos();
  // Already loaded videos are passed along with the new paths because the result replaces the
  // whole list; left out, they would vanish from the convert screen.
  for (std::string& path : batchLoadList(loadedVideos.paths(), paths)) {
    videoToLoad video;
    video.path = std::move(path);
    const auto given = std::find(paths.begin(), paths.end(), video.path);
    // A loaded video is reused as it is, which takes precedence over a probe result for the same
    // path.
    if (std::shared_ptr<videoSource> known = loadedVideos.find(video.path)) {
      video.loaded = std::move(known);
    } else if (given != paths.end() && result.sources.size() == paths.size()) {
      // Sources are matched to paths by position, so the third path takes sources[2]. The size
      // check above keeps this from reading past the end when the batch returned fewer sources.
      const std::optional<videoSource>& probed =
          result.sources[static_cast<size_t>(given - paths.begin())];
      video.probed = probed;
      video.failed = !probed;
    }
    videos.push_back(std::move(video));
  }
  return videos;
}

void videoLoader::queueBatch(convertConfig settings, std::vector<std::string> paths) {
  // The dialog is created before the task starts, as widgets belong to the GUI thread, and the
  // path count is read before the paths are moved away.
  loadingShown shown = showLoading(static_cast<int>(paths.size()), true);
  parts_.startTask([this, settings = std::move(settings), paths = std::move(paths),
                    shown = std::move(shown)](const std::stop_token& stop) {
    batchAddToQueue(settings, paths, stop, shown);
  });
}

void videoLoader::batchAddToQueue(const convertConfig& settings,
                                  const std::vector<std::string>& paths,
                                  const std::stop_token& stop, std::optional<loadingShown> shown) {
  const hooks& st = parts_;
  // The dialog's Cancel stops the batch as a shutdown does.
  std::optional<std::stop_callback<std::function<void()>>> onShutdown;
  // Without a dialog the task's own token is used; with one, the dialog's token replaces it and
  // the callback forwards a shutdown to it.
  std::stop_token batchStop = stop;
  if (shown) {
    onShutdown.emplace(stop, [cancel = shown->cancel] { cancel->request_stop(); });
    batchStop = shown->cancel->get_token();
  }
  const batchAddResult result =
      reelcraft::batchAddToQueue(st.jobQueue(), settings, paths, batchStop);
  // A stopped batch only closes its dialog: no result is shown and no loading follows.
  if (batchStop.stop_requested()) {
    if (shown) {
      st.post([dialog = shown->dialog] { dialog->Close(); });
    }
    return;
  }
  // The rest reads the loaded videos and touches widgets, so it moves to the GUI thread with its
  // own copies of the result and the paths.
  st.post([this, result, paths, shown = std::move(shown)] {
    const hooks& st = parts_;
    const dialogRequest dialog = result.Dialog();
    if (dialog.kind == dialogRequest::Kind::Error) {
      if (shown) {
        shown->dialog->Close();
      }
      st.showError(QString::fromStdString(dialog.title), Error{dialog.text});
      return;
    }
    // The result shows once the loading dialog is gone, so that dialog never covers it.
    loadKnownVideos(
        batchVideosToLoad(result, paths),
        [showInformation = st.showInformation, dialog] {
          showInformation(QString::fromStdString(dialog.title),
                          QString::fromStdString(dialog.text));
        },
        shown);
    // The load's own steps are queued behind this one, so the convert screen is up before the
    // videos or the result arrive.
    st.showConvertScreen();
  });
}

}  // namespace reelcraft
