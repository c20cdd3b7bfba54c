/*
 * Carries out the cover and open buttons, each taking what it needs from the convert screen's
 * state. Both cover routes, taking the current picture and importing a file, end in handOver,
 * which either reports the failure or passes the new file's path on. They also share the state's
 * cover choice counter: each advances it when it begins, and a finished import compares its own
 * number with the counter before it counts. The open routes go through a file dialog, then either
 * load one video in a task or merge several paths into the loaded list for the loader.
 */
#include "gui/convert/video_pane_actions.h"

#include <cmath>
#include <cstdint>
#include <stop_token>
#include <utility>

#include <QImage>
#include <QImageWriter>
#include <QString>

#include "core/convert/job_creation.h"
#include "core/logging.h"
#include "core/media/cover_art.h"
#include "core/media/temp_paths.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/convert/pane_file_dialogs.h"
#include "gui/playback/session_picture.h"
#include "gui/shell/main_window.h"

namespace reelcraft {
namespace {

// The size of the dialogs that open videos.
constexpr QSize kOpenDialogSize(600, 400);

// A new cover file goes to onCover; a failure is logged and shown, and the setting stays.
void handOver(const Expected<std::string>& cover, convertScreenState& state,
              const QString& failureTitle, const coverChangedFunc& onCover) {
  // A failed cover ends here, so onCover never hears of it and the caller's present cover stays in
  // force.
  if (!cover) {
    logging::Debug(logging::UI, "%s: %s", failureTitle.toLower().toStdString(),
                   cover.error().message);
    state.app().showError(failureTitle, cover.error());
    return;
  }
  // An empty callback is allowed, and calling an empty std::function would throw.
  if (onCover) {
    onCover(*cover);
  }
}

// The frame encoded as PNG into a new snapshot cover file, in the source's shape: playback
// decodes to the pane's fixed size, whose shape is not the source's.
Expected<std::string> saveFrameAsCover(const QImage& frame, const videoSource* source) {
  QImage shaped = frame;
  // The source's width is the divisor below, so a missing source or a size of zero leaves the
  // frame in the shape it was decoded in.
  if (source != nullptr && source->Width > 0 && source->Height > 0 && frame.width() > 0) {
    // The width is kept and the height follows the source: a 432x220 frame of a 1920x1080 source
    // gets 432 * 1080 / 1920 = 243 and is stretched to 432x243.
    const auto height = static_cast<int>(
        std::lround(static_cast<double>(frame.width()) * static_cast<double>(source->Height) /
                    static_cast<double>(source->Width)));
    // A height that already matches skips the resampling, and one that rounds to 0, from an
    // extremely wide source, would give an empty image.
    if (height > 0 && height != frame.height()) {
      shaped = frame.scaled(frame.width(), height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
  }
  const std::string path = snapshotCoverPath();
  QImageWriter writer(QString::fromStdString(path), "png");
  // Recorded before the write, so that a file left half written is already known as temporary; the
  // failure branch then removes it.
  RecordTemporaryFile(path);
  if (!writer.write(shaped)) {
    RemoveTemporaryFile(path);
    return Error{"cannot save cover picture " + path + ": " + writer.errorString().toStdString()};
  }
  return path;
}

}  // namespace

void coverFromCurrentPicture(convertScreenState& state, const coverChangedFunc& onCover) {
  // Before anything has played, the picture on show is the preview frame; once the playback
  // session has drawn a frame, that frame (at the decoding size) is the picture on show, also
  // while paused.
  state.app().nextCoverChoice();  // an import still running is overtaken
  // All three are needed: a session can exist, held, before it has drawn anything, and its last
  // picture is then null, so the preview frame is used.
  const bool sessionFrame = state.playback().playSess() && state.playback().playPicture() &&
                            !state.playback().playPicture()->lastShown().isNull();
  // Only the chosen branch of the conditional runs, so one press makes at most one cover file.
  handOver(sessionFrame ? saveFrameAsCover(state.playback().playPicture()->lastShown(),
                                           state.app().source().get())
                        : captureCoverFromFrameFile(state.app().currentFrame()),
           state, QStringLiteral("Cover Capture Failed"), onCover);
}

void importCoverFromDialog(convertScreenState& state, coverChangedFunc onCover) {
  openFileDialog(state.app().window(),
                 {.objectName = QStringLiteral("coverImportDialog"),
                  .title = QStringLiteral("Import Cover Art"),
                  .mode = QFileDialog::ExistingFile,
                  .nameFilter = QStringLiteral("Images (*.png *.jpg *.jpeg)"),
                  .size = {}},
                 [&state, onCover = std::move(onCover)](const std::vector<std::string>& paths) {
                   // Taking the front relies on the dialog calling back with at least one path.
                   importCoverFile(state, paths.front(), onCover);
                 });
}

void importCoverFile(convertScreenState& state, const std::string& path, coverChangedFunc onCover) {
  // Taken before the task starts, so that later choices get a different number. If this import
  // holds 5 and a capture then moves the counter to 6, the import finds 5 != 6 on its return and
  // is dropped.
  const std::uint64_t choice = state.app().nextCoverChoice();
  logging::Debug(logging::UI, "importing cover picture %s", path);
  // The path and callback are captured by value because the caller's may be gone when the task
  // runs; the lambda is mutable so that it can move the callback onward.
  state.app().startTask(
      [&state, path, choice, onCover = std::move(onCover)](const std::stop_token& stop) mutable {
        Expected<std::string> imported = importCoverImage(path, stop);
        // The comparison and the callback are posted back to the GUI thread, where the counter is
        // also advanced, so no new choice can slip in between the two.
        state.app().post(
            [&state, choice, imported = std::move(imported), onCover = std::move(onCover)] {
              if (choice != state.app().coverChoices()) {
                logging::Debug(logging::UI, "cover import of an earlier choice dropped");
                // Only a successful import has left a copy to delete; a stale failure is dropped
                // without a dialog.
                if (imported) {
                  RemoveTemporaryFile(*imported);
                }
                return;
              }
              handOver(imported, state, QStringLiteral("Cover Import Failed"), onCover);
            });
      });
}

void openVideoFromDialog(convertScreenState& state) {
  logging::Debug(logging::UI, "convert open file dialog requested");
  openFileDialog(state.app().window(),
                 {.objectName = QStringLiteral("openFileDialog"),
                  .title = QStringLiteral("Open File"),
                  .mode = QFileDialog::ExistingFile,
                  .nameFilter = {},
                  .size = kOpenDialogSize},
                 [&state](std::vector<std::string> paths) {
                   // The list arrives by value, so its first path can be moved into the task,
                   // which then owns it after the dialog's callback has returned.
                   state.app().startTask(
                       [&state, path = std::move(paths.front())](const std::stop_token& stop) {
                         state.app().loadVideo(path, stop);
                       });
                 });
}

void addVideosFromDialog(convertScreenState& state) {
  logging::Debug(logging::UI, "convert add multiple files dialog requested");
  openFileDialog(
      state.app().window(),
      {.objectName = QStringLiteral("addMultipleDialog"),
       .title = QStringLiteral("Add Multiple Files"),
       .mode = QFileDialog::ExistingFiles,
       .nameFilter = {},
       .size = kOpenDialogSize},
      [&state](const std::vector<std::string>& paths) { addToLoadedVideos(state, paths); });
}

void addToLoadedVideos(convertScreenState& state, const std::vector<std::string>& paths) {
  std::vector<videoToLoad> videos;
  // With a and b loaded and b and c chosen, the list is a, b, c: b keeps its first place and is
  // not loaded twice.
  for (std::string& path : batchLoadList(state.app().loadedVideos().paths(), paths)) {
    videoToLoad& video = videos.emplace_back();
    // The lookup has to come before the move on the next line, which empties the path it searches
    // by.
    video.loaded = state.app().loadedVideos().find(path);
    video.path = std::move(path);
  }
  state.app().loader().loadKnownVideos(std::move(videos), {});
}

}  // namespace reelcraft
