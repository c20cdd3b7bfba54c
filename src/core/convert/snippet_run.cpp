#include "core/convert/snippet_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "core/convert/ffmpeg_failure.h"
#include "core/convert/output_guard.h"
#include "core/logging.h"

namespace reelcraft {

namespace {

bool pathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

snippetOutcome failed(std::string_view error) {
  return {.kind = snippetOutcome::Kind::Failed, .Error = "snippet failed: " + std::string(error)};
}

}  // namespace

snippetOutcome runSnippet(const snippetCommand& command, const std::stop_token& stop,
                          process::Deadline deadline) {
  if (!deadline) {
    deadline = process::DeadlineIn(snippetTimeout);
  }
  if (stop.stop_requested()) {
    return {.kind = snippetOutcome::Kind::Cancelled};
  }
  // The file system as it is now decides: a source renamed or linked since the command was
  // built is still caught.
  if (const Status refused = refuseOverwritingInputs(command.OutputPath, command.Inputs);
      !refused) {
    return failed(refused.error().message);
  }
  // The list has no overwrite flag, so ffmpeg leaves an existing file alone; so must a cancel.
  const bool existedBefore = pathExists(command.OutputPath);

  std::vector<std::string> argv = {"ffmpeg"};
  argv.insert(argv.end(), command.Args.begin(), command.Args.end());
  const process::Result result = process::CombinedOutput(std::move(argv), stop, deadline);
  if (result.ok()) {
    return {.kind = snippetOutcome::Kind::Saved, .OutputPath = command.OutputPath};
  }
  if (result.cancelled) {
    // ffmpeg is dead and reaped: nothing writes the file any more.
    if (!existedBefore) {
      ::unlink(command.OutputPath.c_str());
    }
    return {.kind = snippetOutcome::Kind::Cancelled};
  }
  logging::Debug(logging::FFMPEG, "snippet stderr: %s", result.out);
  return failed(ffmpegFailureText(result.error, result.out));
}

std::optional<dialogRequest> snippetDialog(const snippetOutcome& outcome) {
  switch (outcome.kind) {
    case snippetOutcome::Kind::Saved:
      return dialogRequest{.kind = dialogRequest::Kind::Info,
                           .title = "Snippet Created",
                           .text = "Saved " + outcome.OutputPath};
    case snippetOutcome::Kind::Failed:
      return dialogRequest{
          .kind = dialogRequest::Kind::Error, .title = "Error", .text = outcome.Error};
    case snippetOutcome::Kind::Cancelled:
      break;
  }
  return std::nullopt;
}

}  // namespace reelcraft
