#include "gui/convert/snippet_generation.h"

#include <chrono>
#include <utility>

#include <QString>

#include "core/convert/snippet_args.h"
#include "core/convert/snippet_run.h"
#include "core/error.h"
#include "gui/shell/app_state.h"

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
  state.startTask([&state, command = std::move(command)](const std::stop_token& stop) {
    snippetOutcome outcome = runSnippet(command, stop);
    state.post([&state, outcome = std::move(outcome)] {
      std::optional<dialogRequest> dialog = snippetDialog(outcome);
      if (!dialog) {
        return;
      }
      if (dialog->kind == dialogRequest::Kind::Error) {
        state.showError(QString::fromStdString(dialog->title), Error{dialog->text});
      } else {
        state.showInformation(QString::fromStdString(dialog->title),
                              QString::fromStdString(dialog->text));
      }
    });
  });
}

}  // namespace reelcraft
