#include "core/convert/queue_executor.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/convert/convert_args.h"
#include "core/convert/ffmpeg_failure.h"
#include "core/convert/ffmpeg_run.h"
#include "core/convert/job_config.h"
#include "core/convert/output_guard.h"
#include "core/convert/output_target.h"
#include "core/convert/own_output.h"
#include "core/convert/progress_reader.h"
#include "core/logging.h"
#include "core/media/probe.h"
#include "core/process.h"
#include "core/text.h"

namespace reelcraft {

namespace {

// The job types the queue knows of but this executor does not carry out yet.
constexpr std::string_view kPendingTypes[] = {
    queue::JobTypeTrim,  queue::JobTypeAudio,  queue::JobTypeMerge,
    queue::JobTypeThumb, queue::JobTypeFilter, queue::JobTypeUpscale,
};

// The files the other jobs of the queue will still read: the source and cover picture of
// every job pending, paused or running besides `self`. Both the job's own input field and its
// map's entry count, since either may be what a later run is given.
std::vector<std::string> queuedInputPaths(const std::vector<queue::JobRef>& jobs,
                                          const queue::Job& self) {
  std::vector<std::string> paths;
  for (const queue::JobRef& other : jobs) {
    if (!jobStillToRun(other) || other->ID == self.ID) {
      continue;
    }
    paths.push_back(other->InputFile);
    for (const char* key : {"inputPath", "coverArtPath"}) {
      if (std::optional<std::string> path = other->Config.Text(key)) {
        paths.push_back(std::move(*path));
      }
    }
  }
  return paths;
}

// A job that starts no ffmpeg: the queue records the error as the job's, and the log says why.
Error refusedJob(Error why) {
  logging::Debug(logging::FFMPEG, "queue convert refused: %s", why.message);
  return why;
}

Status dispatchJob(const std::stop_token& stop, const queue::Job& job,
                   const queue::ProgressFunc& progress, const QueuedJobsFunc& queuedJobs,
                   const JobNoteFunc& note) {
  logging::Debug(logging::SYS, "executing job %s: %s", job.ID, job.Title);
  if (job.Type == queue::JobTypeConvert) {
    return executeConvertJob(stop, job, progress, queuedJobs, note);
  }
  for (std::string_view type : kPendingTypes) {
    if (job.Type == type) {
      return Error{job.Type + " jobs not yet implemented"};
    }
  }
  return Error{"unknown job type: " + job.Type};
}

}  // namespace

Status jobExecutor(const std::stop_token& stop, const queue::Job& job,
                   const queue::ProgressFunc& progress) {
  return dispatchJob(stop, job, progress, {}, {});
}

queue::JobExecutor queueJobExecutor(QueuedJobsFunc queuedJobs, JobNoteFunc note) {
  return
      [queuedJobs = std::move(queuedJobs), note = std::move(note)](
          const std::stop_token& stop, const queue::Job& job, const queue::ProgressFunc& progress) {
        return dispatchJob(stop, job, progress, queuedJobs, note);
      };
}

Expected<queuedConversion> prepareConvertJob(const queue::ConfigMap& config,
                                             const std::stop_token& stop) {
  Expected<queuedConversion> conversion = readConvertJobConfig(config);
  if (conversion && conversion->inputs.DVDRules) {
    const Expected<videoSource> source =
        probeVideo(conversion->inputs.SourcePath, kProbeTimeout, stop, coverExtraction::Skip);
    conversion->inputs.SourceHasAudio = !source || !source->AudioCodec.empty();
  }
  return conversion;
}

Status executeConvertJob(const std::stop_token& stop, const queue::Job& job,
                         const queue::ProgressFunc& progress, const QueuedJobsFunc& queuedJobs,
                         const JobNoteFunc& note) {
  Expected<queuedConversion> conversion = prepareConvertJob(job.Config, stop);
  if (!conversion) {
    return refusedJob(conversion.error());
  }
  const std::string& outputPath = conversion->inputs.OutputPath;
  if (Status refused = refuseOverwritingInputs(
          outputPath, convertInputPaths(conversion->settings, conversion->inputs));
      !refused) {
    return refusedJob(refused.error());
  }
  // Listed now, just before ffmpeg starts: a job added, resumed or removed meanwhile counts.
  if (queuedJobs && sameFileAs(outputPath, queuedInputPaths(queuedJobs(), job))) {
    return refusedJob(Error{"output would overwrite the input of a queued job: " + outputPath});
  }

  // ffmpeg writes a staged file of this run's own; the output is replaced only at the end,
  // by a rename, once the staged file probes. Every return below removes it unless renamed.
  Expected<stagedOutput> staged = stagedOutput::Create(outputPath);
  if (!staged) {
    return refusedJob(staged.error());
  }
  // A name the final rename could never make is refused now, not after the whole conversion.
  if (Status unfit = checkRenameTarget(staged->Path(), outputPath); !unfit) {
    return refusedJob(unfit.error());
  }
  convertInputs runInputs = conversion->inputs;
  runInputs.WritePath = staged->ToolPath();
  queuedProgressReader reader(conversion->duration);
  const process::Result result = runFfmpegConversion(
      "queue convert command:", buildConvertArgs(conversion->settings, runInputs),
      [&](std::string_view line) {
        if (const std::optional<double> percent = reader.Line(line); percent && progress) {
          progress(*percent);
        }
        return true;
      },
      stop);
  if (result.startFailed) {
    if (result.outputPipeFailed) {
      return Error{"failed to create stdout pipe: " + result.error};
    }
    return Error{"failed to start ffmpeg: " + result.error};
  }
  if (!result.ok()) {
    const std::string_view said = utils::TrimSpace(result.err);
    if (!result.cancelled) {
      logging::Debug(logging::FFMPEG, "queue convert stderr: %s", said);
    }
    return Error{.message = "ffmpeg failed: " + ffmpegFailureText(result.error, said),
                 .detail = std::string(said)};
  }
  // ffmpeg's exit status alone is not believed: it exits 0 after failing to write the trailer.
  if (const Status probed = probeOutput(staged->ToolPath(), stop); !probed) {
    logging::Debug(logging::FFMPEG, "queue convert probe failed: %s", probed.error().message);
    return invalidOutputError(probed.error());
  }
  if (stop.stop_requested()) {
    // The queue counts the job as stopped whatever is returned: the output stays as it was.
    return Error{"cancelled"};
  }
  const Expected<committedOutput> saved =
      commitOwnOutput(*staged, "queue convert", replaceableOutput(job.Config));
  if (!saved) {
    return saved.error();
  }
  if (saved->renamed) {
    const std::string said = "output existed when the job ended; saved as " + saved->path;
    logging::Debug(logging::FFMPEG, "%s", said);
    if (note) {
      note(job.ID, said);
    }
  }
  logging::Debug(logging::FFMPEG, "queue conversion completed: %s", saved->path);
  return {};
}

}  // namespace reelcraft
