#include "core/convert/snippet_run.h"

#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/convert/ffmpeg_failure.h"
#include "core/convert/output_guard.h"
#include "core/logging.h"
#include "core/paths.h"

namespace reelcraft {

namespace {

snippetOutcome failed(std::string_view error) {
  return {.kind = snippetOutcome::Kind::Failed, .Error = "snippet failed: " + std::string(error)};
}

// The name of the n-th free try: the command's own, then "<name>-2.mp4", "<name>-3.mp4", ….
std::string numberedName(const std::string& outputPath, int number) {
  if (number <= 1) {
    return outputPath;
  }
  return fmt::format("{}-{}{}", paths::StripExtension(outputPath), number,
                     paths::Extension(outputPath));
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
  // ffmpeg writes a staged file of this run's own (told "-y", since the file is there, made
  // by us); it becomes the snippet only at the end. Every return below removes it otherwise.
  Expected<stagedOutput> staged = stagedOutput::Create(command.OutputPath);
  if (!staged) {
    return failed(staged.error().message);
  }
  std::vector<std::string> argv = {"ffmpeg", "-y"};
  argv.insert(argv.end(), command.Args.begin(), command.Args.end());
  if (!command.Args.empty()) {
    argv.back() = process::PathArg(staged->ToolPath());
  }
  const process::Result result = process::CombinedOutput(std::move(argv), stop, deadline);
  if (result.cancelled) {
    return {.kind = snippetOutcome::Kind::Cancelled};
  }
  if (!result.ok()) {
    logging::Debug(logging::FFMPEG, "snippet stderr: %s", result.out);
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
      "snippet", [&](int number) { return numberedName(command.OutputPath, number); });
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
