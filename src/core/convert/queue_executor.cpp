#include "core/convert/queue_executor.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/convert/convert_args.h"
#include "core/convert/job_config.h"
#include "core/convert/output_guard.h"
#include "core/convert/progress_reader.h"
#include "core/logging.h"
#include "core/process.h"

namespace reelcraft {

namespace {

// The job types the queue knows of but this executor does not carry out yet.
constexpr std::string_view kPendingTypes[] = {
    queue::JobTypeTrim,  queue::JobTypeAudio,  queue::JobTypeMerge,
    queue::JobTypeThumb, queue::JobTypeFilter, queue::JobTypeUpscale,
};

}  // namespace

Status jobExecutor(std::stop_token stop, const queue::Job& job,
                   const queue::ProgressFunc& progress) {
  logging::Debug(logging::SYS, "executing job %s: %s", job.ID, job.Title);
  if (job.Type == queue::JobTypeConvert) {
    return executeConvertJob(std::move(stop), job, progress);
  }
  for (std::string_view type : kPendingTypes) {
    if (job.Type == type) {
      return Error{job.Type + " jobs not yet implemented"};
    }
  }
  return Error{"unknown job type: " + job.Type};
}

Status executeConvertJob(std::stop_token stop, const queue::Job& job,
                         const queue::ProgressFunc& progress) {
  Expected<queuedConversion> conversion = readConvertJobConfig(job.Config);
  if (!conversion) {
    return conversion.error();
  }
  const std::vector<std::string> args = buildConvertArgs(conversion->settings, conversion->inputs);
  logging::Debug(logging::FFMPEG, "queue convert command: ffmpeg %s", commandLineText(args));
  const std::string& outputPath = conversion->inputs.OutputPath;
  if (Status refused = refuseOverwritingInputs(
          outputPath, convertInputPaths(conversion->settings, conversion->inputs));
      !refused) {
    return refused;
  }

  process::Command command;
  command.argv.reserve(args.size() + 1);
  command.argv.emplace_back("ffmpeg");
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.output = process::Output::Stream;
  command.errorOutput = process::ErrorOutput::Discard;

  process::Process ffmpeg = process::Process::Start(command);
  if (!ffmpeg.started()) {
    const process::Result failed = ffmpeg.Wait();
    if (failed.outputPipeFailed) {
      return Error{"failed to create stdout pipe: " + failed.error};
    }
    return Error{"failed to start ffmpeg: " + failed.error};
  }

  queuedProgressReader reader(conversion->duration);
  progressLineReader lines([&](std::string_view line) {
    if (const std::optional<double> percent = reader.Line(line); percent && progress) {
      progress(*percent);
    }
    return true;
  });
  // Pump keeps reading after the line reader has ended, so ffmpeg never blocks on its pipe.
  const process::Result result =
      ffmpeg.Pump([&lines](std::string_view chunk) { lines.Feed(chunk); }, std::move(stop));
  lines.Finish();
  if (!result.ok()) {
    return Error{"ffmpeg failed: " + result.error};
  }
  logging::Debug(logging::FFMPEG, "queue conversion completed: %s", outputPath);
  return {};
}

}  // namespace reelcraft
