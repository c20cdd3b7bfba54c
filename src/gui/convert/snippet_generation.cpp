#include "gui/convert/snippet_generation.h"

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
#include "core/convert/snippet_run.h"
#include "core/media/probe.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/convert/size_estimate_label.h"
#include "gui/convert/snippet_progress_dialog.h"
#include "gui/shell/main_window.h"

namespace reelcraft {
namespace {

// The written snippet's size and length; none when it cannot be measured.
std::optional<snippetSample> measureSnippet(snippetSample sample, const std::string& path,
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
  return sample;
}

}  // namespace

void generateSnippet(convertScreenState& state) {
  if (!state.app().source()) {
    state.app().showInformation(QStringLiteral("Snippet"), QStringLiteral("Load a video first."));
    return;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  snippetCommand command = buildSnippetCommand(*state.app().source(), state.convert(), now);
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
  state.app().startTask([&state, stop, progress = std::move(progress), command = std::move(command),
                         sample = std::move(sample)](const std::stop_token& shutdown) mutable {
    const std::stop_callback forwardShutdown(shutdown, [stop] { stop->request_stop(); });
    snippetOutcome outcome = runSnippet(command, stop->get_token());
    std::optional<snippetSample> made;
    if (outcome.kind == snippetOutcome::Kind::Saved) {
      made = measureSnippet(std::move(sample), outcome.OutputPath, stop->get_token());
    }
    // The dialog is only ever looked at on the GUI thread.
    state.app().post([&state, progress = std::move(progress), outcome = std::move(outcome),
                      made = std::move(made)] {
      state.snippetEnded();
      if (made) {
        state.setLastSnippet(*made);
        updateSizeEstimate(state);
      }
      closeSnippetProgressDialog(progress);
      if (const std::optional<dialogRequest> dialog = snippetDialog(outcome)) {
        state.app().showDialog(*dialog);
      }
    });
  });
}

}  // namespace reelcraft
