#pragma once

// Runs a snippet command (buildSnippetCommand) to its end: ffmpeg with standard output and
// standard error collected together, under the snippet deadline, stoppable. Blocks the
// calling task for the run; keeps no state, so several snippets may run at once. The GUI
// shows the dialog that snippetDialog gives for the outcome.

#include <optional>
#include <stop_token>
#include <string>

#include "core/convert/dialog_request.h"
#include "core/convert/snippet_args.h"
#include "core/process.h"

namespace reelcraft {

struct snippetOutcome {
  enum class Kind { Saved, Failed, Cancelled };

  Kind kind = Kind::Failed;
  std::string OutputPath = {};  // the snippet written (Saved)
  std::string Error = {};       // "snippet failed: <the run's error>" (Failed)
};

// Just before ffmpeg starts, an output that is the same file as one of the command's inputs
// fails the run ("snippet failed: output would overwrite the input: <path>") and starts
// nothing. A failed run logs "snippet stderr: <what ffmpeg wrote>" under [FFMPEG] and keeps
// whatever ffmpeg left. A stop request kills ffmpeg and removes the partial snippet file (one
// that existed before the run is never touched) and gives Cancelled, which shows no dialog.
// Without a deadline given, the run is killed after snippetTimeout.
snippetOutcome runSnippet(const snippetCommand& command, const std::stop_token& stop = {},
                          process::Deadline deadline = std::nullopt);

// The dialog for an outcome: "Snippet Created" with "Saved <path>", the error dialog with
// the failure text, none after a cancel.
std::optional<dialogRequest> snippetDialog(const snippetOutcome& outcome);

}  // namespace reelcraft
