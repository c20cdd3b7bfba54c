/*
 * Builds convert jobs from settings and probed sources, and hands them to the queue. A single
 * conversion is checked first, then turned into a job whose map is filled at once, then added. A
 * batch runs in stages that depend on their order: check the folder, probe each distinct path in
 * parallel, gather the names already taken, then build the jobs one after another in path order
 * and add them together. Refusals and failures come back as values, which the batch result turns
 * into the text of a dialog.
 */
#include "core/convert/job_creation.h"

#include <map>
#include <set>
#include <utility>

#include <fmt/printf.h>

#include "core/convert/job_config.h"
#include "core/convert/output_claims.h"
#include "core/convert/output_guard.h"
#include "core/logging.h"
#include "core/media/probe.h"
#include "core/paths.h"
#include "core/text.h"

namespace reelcraft {

namespace {

// A batch job's settings: deinterlacing follows the file, as when it is loaded, unless the
// user chose it on the form.
convertConfig settingsFor(const convertConfig& settings, const videoSource& source) {
  convertConfig own = settings;
  // The change goes into a copy because the same settings serve every file of the batch; one
  // file's default must not carry over to the next.
  if (!settings.InverseTelecineChosen) {
    applyInverseDefaults(own, &source);
  }
  return own;
}

}  // namespace

queue::Job convertJob(const std::string& inputPath, const std::string& outputPath,
                      queue::ConfigMap config) {
  const std::string inputName = paths::Base(inputPath);
  queue::Job job;
  job.Type = std::string(queue::JobTypeConvert);
  job.Title = "Convert " + inputName;
  job.Description = "Output: " + inputName + " \u2192 " + paths::Base(outputPath);
  job.InputFile = inputPath;
  job.OutputFile = outputPath;
  job.Config = std::move(config);
  return job;
}

Expected<queue::Job> singleConvertJob(const convertConfig& settings, const videoSource* source) {
  // Tested before anything else, since the steps below dereference the source.
  if (source == nullptr) {
    logging::Debug(logging::SYS, "convert job refused: no video loaded");
    return Error{"no video loaded"};
  }
  if (const Status output = settings.CheckOutput(); !output) {
    logging::Debug(logging::SYS, "convert job refused: %s", output.error().message);
    return output.error();
  }
  // The map holds copies of every value: later edits of the form cannot reach the job.
  const std::string outputPath = settings.OutputPath(source->Path);
  // The same path goes into the job's OutputFile and into its map, so the name seen by checks on
  // queued outputs is the one the run reads back.
  return convertJob(source->Path, outputPath, convertJobConfig(settings, *source, outputPath));
}

Expected<std::string> addConvertToQueue(queue::Queue& jobQueue, const convertConfig& settings,
                                        const videoSource* source) {
  Expected<queue::Job> job = singleConvertJob(settings, source);
  if (!job) {
    return job.error();
  }
  return addConvertJob(jobQueue, std::move(*job));
}

std::string addConvertJob(queue::Queue& jobQueue, queue::Job job) {
  std::string id = jobQueue.Add(std::move(job));
  logging::Debug(logging::SYS, "added convert job to queue: %s", id);
  return id;
}

dialogRequest batchAddResult::Dialog() const {
  // Tested first because a refused batch also has added == 0 and would otherwise report "Failed to
  // analyze 0 file(s)".
  if (!refusal.empty()) {
    return {.kind = dialogRequest::Kind::Error, .title = "Batch Add Failed", .text = refusal};
  }
  const int failed = static_cast<int>(failedNames.size());
  if (added == 0) {
    return {.kind = dialogRequest::Kind::Error,
            .title = "Batch Add Failed",
            .text = fmt::sprintf("Failed to analyze %d file(s):\n%s", failed,
                                 utils::JoinTexts(failedNames, ", "))};
  }
  std::string message = fmt::sprintf("Added %d video(s) to the queue!", added);
  if (failed > 0) {
    message += fmt::sprintf("\n\n%d file(s) failed to analyze:\n%s", failed,
                            utils::JoinTexts(failedNames, ", "));
  }
  return {.kind = dialogRequest::Kind::Info, .title = "Batch Add", .text = std::move(message)};
}

batchAddResult batchAddToQueue(queue::Queue& jobQueue, const convertConfig& settings,
                               const std::vector<std::string>& paths, std::stop_token stop,
                               int workers) {
  logging::Debug(logging::MODULE, "batch adding %d videos to queue", paths.size());
  // Only the folder is checked, not the typed output name, which a batch never uses. A refused
  // result leaves sources empty instead of holding one entry per path.
  if (const Status folder = settings.CheckOutputFolder(); !folder) {
    logging::Debug(logging::MODULE, "batch refused: %s", folder.error().message);
    batchAddResult refused;
    refused.refusal = folder.error().message;
    return refused;
  }
  // A path given twice is probed once.
  std::vector<std::string> unique;
  std::vector<std::size_t> probeOf(paths.size());
  {
    std::map<std::string_view, std::size_t> seen;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // The size is taken before the push below, so it is the index the new path will get. For
      // paths {a, b, a}, unique becomes {a, b} and probeOf {0, 1, 0}.
      const auto [at, added] = seen.try_emplace(paths[i], unique.size());
      if (added) {
        unique.push_back(paths[i]);
      }
      probeOf[i] = at->second;
    }
  }
  // Each slot is written by the one thread that probes its path.
  std::vector<std::optional<Expected<videoSource>>> probes(unique.size());
  forEachIndexInParallel(unique.size(), workers, stop, [&](std::size_t i) {
    probes[i] = probeVideo(unique[i], kProbeTimeout, stop);
  });
  // Must come before the loop below, which dereferences every slot it reads; a cancelled run may
  // have left some unfilled.
  if (stop.stop_requested()) {
    logging::Debug(logging::MODULE, "batch add of %d videos cancelled", paths.size());
    return {};
  }

  batchAddResult result;
  // The outputs of jobs still to run and of the conversions and snippets under way are as good
  // as there: a batch job never takes one.
  std::vector<std::string> claimed = outputsOfJobsStillToRun(jobQueue.List());
  // Paths() returns a copy, so moving its strings out leaves the registry intact.
  for (std::string& running : outputClaims::Shared().Paths()) {
    claimed.push_back(std::move(running));
  }
  batchOutputNamer outputs(paths, claimed);
  std::vector<queue::Job> jobs;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const Expected<videoSource>& source = *probes[probeOf[i]];
    if (!source) {
      logging::Debug(logging::MODULE, "failed to parse metadata for %s: %s", path,
                     source.error().message);
      result.failedNames.push_back(paths::Base(path));
      // An empty entry keeps sources aligned with paths. A failing path given twice is listed
      // twice in failedNames, though probed once.
      result.sources.emplace_back();
      continue;
    }
    const batchOutput output =
        outputs.Next(path, settings.SelectedFormat.Ext, settings.OutputFolder);
    jobs.push_back(convertJob(
        path, output.path,
        batchJobConfig(settingsFor(settings, *source), *source, output.path, output.base)));
    // Copied, not moved: a repeated path shares this probe and reads it again on its later turn.
    result.sources.emplace_back(*source);
  }
  // Counted before the list is moved away on the next line.
  result.added = static_cast<int>(jobs.size());
  jobQueue.AddBatch(std::move(jobs));
  return result;
}

std::vector<std::string> batchLoadList(const std::vector<std::string>& loaded,
                                       const std::vector<std::string>& paths) {
  std::vector<std::string> list;
  std::set<std::string_view> seen;
  list.reserve(loaded.size() + paths.size());
  for (const std::vector<std::string>* group : {&loaded, &paths}) {
    for (const std::string& path : *group) {
      // Compares text only, so "a.mkv" and "./a.mkv" both stay. Loaded {a, b} with paths {b, c, c}
      // gives {a, b, c}. The views point into the two arguments, which outlive the set.
      if (seen.insert(path).second) {
        list.push_back(path);
      }
    }
  }
  return list;
}

}  // namespace reelcraft
