#include "gui/convert/snippet_generation.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "core/convert/size_estimate.h"
#include "core/convert/snippet_args.h"
#include "core/convert/snippet_quality.h"
#include "core/convert/snippet_run.h"
#include "core/logging.h"
#include "core/media/probe.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/convert/size_estimate_label.h"
#include "gui/convert/snippet_progress_dialog.h"
#include "gui/shell/main_window.h"
#include "gui/ui/information_dialog.h"
#include "gui/ui/open_folder.h"

namespace reelcraft {
namespace {

// What measuring a written snippet gives: the sample the estimate scales up, and the frame
// size its quality is compared at.
struct measuredSnippet {
  snippetSample sample;
  int width = 0;
  int height = 0;
};

// The written snippet's size, length and frame size; none when it cannot be measured.
std::optional<measuredSnippet> measureSnippet(snippetSample sample, const std::string& path,
                                              const std::stop_token& stop) {
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
  if (ec) {
    return std::nullopt;
  }
  Expected<videoSource> probed = probeVideo(path, kProbeTimeout, stop, coverExtraction::Skip);
  if (!probed) {
    return std::nullopt;
  }
  sample.bytes = static_cast<std::int64_t>(bytes);
  sample.seconds = probed->Duration;
  return measuredSnippet{.sample = std::move(sample),
                         .width = static_cast<int>(probed->Width),
                         .height = static_cast<int>(probed->Height)};
}

// "Snippet Created", with "Play" (the snippet in the outside player's window) and "Open Folder"
// beside "OK".
void showSnippetCreated(convertScreenState& state, const dialogRequest& dialog) {
  const std::string path = dialog.savedFile;
  showInformationDialog(
      state.app().window(), QString::fromStdString(dialog.title),
      QString::fromStdString(dialog.text),
      {{.label = QStringLiteral("Play"),
        .objectName = QStringLiteral("playSnippetButton"),
        .run = state.app().whileAlive([&state, path] {
          logging::Debug(logging::UI, "playing snippet %s", path);
          if (const Status played = state.playback().playOutside(path); !played) {
            logging::Debug(logging::UI, "snippet playback failed: %s", played.error().message);
            state.app().showError(QStringLiteral("Playback Failed"), played.error());
          }
        })},
       ui::OpenFolderAction(path)});
}

// One snippet's run, handed to its background task.
struct snippetRun {
  std::shared_ptr<std::stop_source> stop;
  QPointer<QDialog> progress;
  snippetCommand command;
  snippetSample sample;
  snippetComparison comparison;
};

// Shows a run's outcome on the GUI thread: the sample and the estimate, then the dialog.
// `number` receives the snippet's number when one was saved.
void showSnippetOutcome(convertScreenState& state, const QPointer<QDialog>& progress,
                        const snippetOutcome& outcome, bool saved,
                        const std::optional<measuredSnippet>& made, std::atomic<int>& number) {
  state.snippetEnded();
  if (made) {
    state.setLastSnippet(made->sample);
    updateSizeEstimate(state);
  }
  // A snippet written is the last one, measured or not: an earlier snippet's score goes.
  if (saved) {
    number.store(state.snippetMade());
    updateSnippetQuality(state);
  }
  closeSnippetProgressDialog(progress);
  if (const std::optional<dialogRequest> dialog = snippetDialog(outcome)) {
    if (!dialog->savedFile.empty()) {
      showSnippetCreated(state, *dialog);
    } else {
      state.app().showDialog(*dialog);
    }
  }
}

// The background task of one snippet: the run, its measurement and outcome, then, after a
// re-encode, its quality score.
void runSnippetTask(convertScreenState& state, snippetRun run, const std::stop_token& shutdown) {
  const std::shared_ptr<std::stop_source> stop = run.stop;
  const std::stop_callback forwardShutdown(shutdown, [stop] { stop->request_stop(); });
  snippetOutcome outcome = runSnippet(run.command, stop->get_token());
  std::optional<measuredSnippet> made;
  if (outcome.kind == snippetOutcome::Kind::Saved) {
    made = measureSnippet(std::move(run.sample), outcome.OutputPath, stop->get_token());
  }
  const bool saved = outcome.kind == snippetOutcome::Kind::Saved;
  // Only a re-encode can lose anything, and only a picture is scored: a stream copy and a
  // snippet of sound alone get no score. A snippet that could not be probed gets one that says
  // so.
  const bool pictured = made && made->width > 0 && made->height > 0;
  const bool scored = saved && run.command.ReEncode && (pictured || !made);
  if (scored && pictured) {
    run.comparison.snippetPath = outcome.OutputPath;
    run.comparison.width = made->width;
    run.comparison.height = made->height;
  }
  // The snippet's number, given on the GUI thread when its outcome shows.
  auto number = std::make_shared<std::atomic<int>>(0);
  // The dialog is only ever looked at on the GUI thread.
  state.app().post([&state, progress = std::move(run.progress), outcome = std::move(outcome),
                    made = std::move(made), saved, number] {
    showSnippetOutcome(state, progress, outcome, saved, made, *number);
  });
  if (!scored) {
    return;
  }
  // After the dialog: the score follows on this task, and shows when it is ready.
  Expected<double> score = pictured ? measureSnippetSSIM(run.comparison, stop->get_token())
                                    : Expected<double>(Error{"the snippet could not be probed"});
  if (!score) {
    if (stop->stop_requested()) {
      return;  // cancelled with the application: nobody reads the line any more
    }
    logging::Debug(logging::FFMPEG, "snippet quality not measured: %s", score.error().message);
  }
  state.app().post([&state, number, score = std::move(score)]() mutable {
    state.setSnippetScore(number->load(), std::move(score));
    updateSnippetQuality(state);
  });
}

}  // namespace

void generateSnippet(convertScreenState& state) {
  if (!state.app().source()) {
    logging::Debug(logging::FFMPEG, "snippet refused: no video loaded");
    state.app().showInformation(QStringLiteral("Snippet"), QStringLiteral("Load a video first."));
    return;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // A folder that cannot take the snippet is refused before anything runs.
  if (const Status folder = state.convert().CheckOutputFolder(); !folder) {
    logging::Debug(logging::FFMPEG, "snippet refused: %s", folder.error().message);
    state.app().showError(QStringLiteral("Error"),
                          Error{"snippet failed: " + folder.error().message});
    return;
  }
  snippetCommand command = buildSnippetCommand(*state.app().source(), state.convert(), now);
  // What the quality check compares the snippet with: the same stretch of the source.
  snippetComparison comparison = snippetComparisonFor(*state.app().source());
  // What the snippet will tell about the full conversion's size, once written.
  snippetSample sample{.sourcePath = state.app().source()->Path,
                       .settingsKey = snippetSettingsKey(state.convert()),
                       .reEncoded = command.ReEncode};

  // This run's own stop, so that a Cancel stops this snippet alone; the application's
  // shutdown (the task's token) is forwarded to it.
  auto stop = std::make_shared<std::stop_source>();
  QPointer<QDialog> progress;
  if (command.ReEncode) {
    progress = showSnippetProgressDialog(state.app().window(), [stop] { stop->request_stop(); });
  }
  state.snippetStarted();
  state.app().startTask([&state, run = snippetRun{.stop = std::move(stop),
                                                  .progress = std::move(progress),
                                                  .command = std::move(command),
                                                  .sample = std::move(sample),
                                                  .comparison = std::move(comparison)}](
                            const std::stop_token& shutdown) mutable {
    runSnippetTask(state, std::move(run), shutdown);
  });
}

}  // namespace reelcraft
