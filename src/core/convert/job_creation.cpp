#include "core/convert/job_creation.h"

#include <set>
#include <utility>

#include <fmt/printf.h>

#include "core/convert/job_config.h"
#include "core/convert/lexical_path.h"
#include "core/logging.h"
#include "core/media/probe.h"

namespace reelcraft {

namespace {

std::string joinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      text += ", ";
    }
    text += names[i];
  }
  return text;
}

// A batch job's settings: deinterlacing follows the file, as when it is loaded, unless the
// user chose it on the form.
convertConfig settingsFor(const convertConfig& settings, const videoSource& source) {
  convertConfig own = settings;
  if (!settings.InverseTelecineChosen) {
    applyInverseDefaults(own, &source);
  }
  return own;
}

}  // namespace

queue::Job convertJob(const std::string& inputPath, const std::string& outputPath,
                      queue::ConfigMap config) {
  const std::string inputName = pathBase(inputPath);
  queue::Job job;
  job.Type = std::string(queue::JobTypeConvert);
  job.Title = "Convert " + inputName;
  job.Description = "Output: " + inputName + " \u2192 " + pathBase(outputPath);
  job.InputFile = inputPath;
  job.OutputFile = outputPath;
  job.Config = std::move(config);
  return job;
}

Expected<queue::Job> singleConvertJob(const convertConfig& settings, const videoSource* source) {
  if (source == nullptr) {
    return Error{"no video loaded"};
  }
  // The map holds copies of every value: later edits of the form cannot reach the job.
  const std::string outputPath = settings.OutputPath(source->Path);
  return convertJob(source->Path, outputPath, convertJobConfig(settings, *source, outputPath));
}

Expected<std::string> addConvertToQueue(queue::Queue& jobQueue, const convertConfig& settings,
                                        const videoSource* source) {
  Expected<queue::Job> job = singleConvertJob(settings, source);
  if (!job) {
    return job.error();
  }
  std::string id = jobQueue.Add(std::move(*job));
  logging::Debug(logging::SYS, "added convert job to queue: %s", id);
  return id;
}

dialogRequest batchAddResult::Dialog() const {
  const int failed = static_cast<int>(failedNames.size());
  if (added == 0) {
    return {.kind = dialogRequest::Kind::Error,
            .title = "Batch Add Failed",
            .text = fmt::sprintf("Failed to analyze %d file(s):\n%s", failed,
                                 joinedNames(failedNames))};
  }
  std::string message = fmt::sprintf("Added %d video(s) to the queue!", added);
  if (failed > 0) {
    message +=
        fmt::sprintf("\n\n%d file(s) failed to analyze:\n%s", failed, joinedNames(failedNames));
  }
  return {.kind = dialogRequest::Kind::Info, .title = "Batch Add", .text = std::move(message)};
}

batchAddResult batchAddToQueue(queue::Queue& jobQueue, const convertConfig& settings,
                               const std::vector<std::string>& paths, std::stop_token stop) {
  logging::Debug(logging::MODULE, "batch adding %d videos to queue", paths.size());
  batchAddResult result;
  batchOutputNamer outputs(paths);
  for (const std::string& path : paths) {
    const Expected<videoSource> source = probeVideo(path, kProbeTimeout, stop);
    if (stop.stop_requested()) {
      logging::Debug(logging::MODULE, "batch add cancelled at %s", path);
      break;
    }
    if (!source) {
      logging::Debug(logging::MODULE, "failed to parse metadata for %s: %s", path,
                     source.error().message);
      result.failedNames.push_back(pathBase(path));
      continue;
    }
    const batchOutput output = outputs.Next(path, settings.SelectedFormat.Ext);
    jobQueue.Add(convertJob(
        path, output.path,
        batchJobConfig(settingsFor(settings, *source), *source, output.path, output.base)));
    ++result.added;
  }
  return result;
}

std::vector<std::string> batchLoadList(const std::vector<std::string>& loaded,
                                       const std::vector<std::string>& paths) {
  std::vector<std::string> list;
  std::set<std::string_view> seen;
  list.reserve(loaded.size() + paths.size());
  for (const std::vector<std::string>* group : {&loaded, &paths}) {
    for (const std::string& path : *group) {
      if (seen.insert(path).second) {
        list.push_back(path);
      }
    }
  }
  return list;
}

}  // namespace reelcraft
