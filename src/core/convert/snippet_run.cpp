#include "core/convert/snippet_run.h"

#include <string_view>
#include <utility>
#include <vector>

#include "core/convert/ffmpeg_failure.h"
#include "core/convert/output_claims.h"
#include "core/convert/output_guard.h"
#include "core/convert/output_target.h"
#include "core/convert/own_output.h"
#include "core/logging.h"
#include "core/text.h"

namespace reelcraft {

namespace {

snippetOutcome failed(std::string_view error) {
  return {.kind = snippetOutcome::Kind::Failed, .Error = "snippet failed: " + std::string(error)};
}

// A run that starts no ffmpeg: logged with its reason, and shown as a failure.
snippetOutcome refusedRun(std::string_view why) {
  logging::Debug(logging::FFMPEG, "snippet refused: %s", why);
  return failed(why);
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
    return refusedRun(refused.error().message);
  }
  // The snippet's name is this run's until it has ended: questions asked meanwhile see it.
  const outputClaims::claim claim = outputClaims::Shared().Claim(command.OutputPath);
  // ffmpeg writes a staged file of this run's own (told "-y", since the file is there, made
  // by us); it becomes the snippet only at the end. Every return below removes it otherwise.
  Expected<stagedOutput> staged = stagedOutput::Create(command.OutputPath);
  if (!staged) {
    return refusedRun(staged.error().message);
  }
  if (const Status unfit = checkRenameTarget(staged->Path(), command.OutputPath); !unfit) {
    return refusedRun(unfit.error().message);
  }
  process::Command ffmpeg{.argv = {"ffmpeg", "-y"},
                          .output = process::Output::Capture,
                          .errorOutput = process::ErrorOutput::MergeWithOutput,
                          .logLabel = "snippet command:"};
  ffmpeg.argv.insert(ffmpeg.argv.end(), command.Args.begin(), command.Args.end());
  if (!command.Args.empty()) {
    ffmpeg.argv.back() = process::PathArg(staged->ToolPath());
  }
  const process::Result result = process::Run(ffmpeg, stop, deadline);
  if (result.cancelled) {
    return {.kind = snippetOutcome::Kind::Cancelled};
  }
  if (!result.ok()) {
    logging::Debug(logging::FFMPEG, "snippet stderr: %s", utils::TrimSpace(result.out));
    return failed(ffmpegFailureText(result.error, result.out));
  }
  if (const Status probed = probeOutput(staged->ToolPath(), stop); !probed) {
    if (stop.stop_requested()) {
      return {.kind = snippetOutcome::Kind::Cancelled};
    }
    logging::Debug(logging::FFMPEG, "snippet probe failed: %s", probed.error().message);
    return failed(invalidOutputError(probed.error()).message);
  }
  // Snippets started within the same second share a name: each takes the first one free
  // when it is done, and none ever replaces a file.
  Expected<std::string> saved = staged->CommitToFreeName(
      "snippet", [&](int number) { return numberedOutputName(command.OutputPath, number); });
  if (!saved) {
    return failed(saved.error().message);
  }
  return {.kind = snippetOutcome::Kind::Saved, .OutputPath = std::move(*saved)};
}

std::optional<dialogRequest> snippetDialog(const snippetOutcome& outcome) {
  switch (outcome.kind) {
    case snippetOutcome::Kind::Saved:
      return dialogRequest{.kind = dialogRequest::Kind::Info,
                           .title = "Snippet Created",
                           .text = "Saved " + outcome.OutputPath,
                           .savedFile = outcome.OutputPath};
    case snippetOutcome::Kind::Failed:
      return dialogRequest{
          .kind = dialogRequest::Kind::Error, .title = "Error", .text = outcome.Error};
    case snippetOutcome::Kind::Cancelled:
      break;
  }
  return std::nullopt;
}

}  // namespace reelcraft
