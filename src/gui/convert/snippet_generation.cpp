#include "gui/convert/snippet_generation.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "core/convert/snippet_args.h"
#include "core/convert/snippet_run.h"
#include "gui/convert/snippet_progress_dialog.h"
#include "gui/shell/app_state.h"
#include "gui/shell/main_window.h"

namespace reelcraft {

void generateSnippet(appState& state) {
  if (!state.source) {
    state.showInformation(QStringLiteral("Snippet"), QStringLiteral("Load a video first."));
    return;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  snippetCommand command = buildSnippetCommand(*state.source, state.convert, now);

  // This run's own stop, so that a Cancel stops this snippet alone; the application's
  // shutdown (the task's token) is forwarded to it.
  auto stop = std::make_shared<std::stop_source>();
  QPointer<QDialog> progress;
  if (command.ReEncode) {
    progress = showSnippetProgressDialog(state.window, [stop] { stop->request_stop(); });
  }
  state.startTask([&state, stop, progress = std::move(progress),
                   command = std::move(command)](const std::stop_token& shutdown) mutable {
    const std::stop_callback forwardShutdown(shutdown, [stop] { stop->request_stop(); });
    snippetOutcome outcome = runSnippet(command, stop->get_token());
    // The dialog is only ever looked at on the GUI thread.
    state.post([&state, progress = std::move(progress), outcome = std::move(outcome)] {
      closeSnippetProgressDialog(progress);
      if (const std::optional<dialogRequest> dialog = snippetDialog(outcome)) {
        state.showDialog(*dialog);
      }
    });
  });
}

}  // namespace reelcraft
