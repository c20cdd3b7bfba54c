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

// The command's OutputPath is claimed (outputClaims) while the run lasts. Just before ffmpeg
// starts, an output that is the same file as one of the command's inputs fails the run
// ("snippet failed: output would overwrite the input: <path>"), and so does a name the final
// rename could not make ("snippet failed: cannot rename <staged> to <path>: File name too
// long"); neither starts anything. ffmpeg writes a staged file beside the output in place of the
// command's last argument (stagedOutput); once ffmpeg succeeded and the file probes, it is renamed
// onto the command's OutputPath, or, when a file of that name is there by then (another snippet of
// the same second), onto "<name>-2.mp4", "<name>-3.mp4", …, never replacing one; the outcome names
// the file made ("snippet: renamed <staged> to <snippet>" in the log). Under [FFMPEG]: a run that
// starts no ffmpeg logs "snippet refused: <why>"; ffmpeg's start logs "snippet command: ffmpeg -y
// <args>" with the staged file it really writes; a failed run logs "snippet stderr: <what ffmpeg
// wrote>". A stop request kills ffmpeg and gives Cancelled, which shows no dialog. Whatever the
// end, nothing is left of the staged file, and no file that was there before is touched. Without
// a deadline given, the run is killed after snippetTimeout.
snippetOutcome runSnippet(const snippetCommand& command, const std::stop_token& stop = {},
                          process::Deadline deadline = std::nullopt);

// The dialog for an outcome: "Snippet Created" with "Saved <path>", the error dialog with
// the failure text, none after a cancel.
std::optional<dialogRequest> snippetDialog(const snippetOutcome& outcome);

}  // namespace reelcraft
