#pragma once

// Turning conversion settings into convert jobs: one for the shown source, or one per
// probed file of a batch. What the GUI shows afterwards (a dialog, the loading of the batch)
// comes back as values for it to post.
//
// Thread contract: the functions keep no state. addConvertToQueue belongs on the GUI thread
// only because its caller reads the live settings there; batchAddToQueue runs on a background
// task with its own copy of the settings, its probes on threads of their own. Both add through
// the queue, which takes its own lock.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/convert/batch_outputs.h"
#include "core/convert/convert_config.h"
#include "core/convert/dialog_request.h"
#include "core/error.h"
#include "core/media/parallel_loading.h"
#include "core/media/video_source.h"
#include "core/queue/job.h"
#include "core/queue/queue.h"

namespace reelcraft {

// A convert job for inputPath: "Convert <input name>", "Output: <input name> → <output name>",
// both full paths, and the map. ID, status, creation time and priority are left to Add.
queue::Job convertJob(const std::string& inputPath, const std::string& outputPath,
                      queue::ConfigMap config);

// The job for the shown source with a copy of the form's settings: the output is the
// settings' OutputPath beside the source. Fails with "no video loaded" without a source, and
// with CheckOutput's error for an output name that is a path or an output folder that cannot
// take it; a refusal is logged under [SYS] as "convert job refused: <why>".
Expected<queue::Job> singleConvertJob(const convertConfig& settings, const videoSource* source);

// Adds a job made by singleConvertJob and logs "added convert job to queue: <id>" under
// [SYS]. Returns the new job's ID. Does not start the queue.
std::string addConvertJob(queue::Queue& jobQueue, queue::Job job);

// singleConvertJob, added with addConvertJob. Does not start the queue.
Expected<std::string> addConvertToQueue(queue::Queue& jobQueue, const convertConfig& settings,
                                        const videoSource* source);

// What a batch did, and what the GUI shows for it.
struct batchAddResult {
  int added = 0;
  std::vector<std::string> failedNames;  // file names of the paths that could not be probed
  // One per path given: its probed record, or none where probing failed. The loading that
  // follows the batch reuses them rather than probing every file again.
  std::vector<std::optional<videoSource>> sources;
  // Why nothing was even probed (an output folder that cannot take the outputs), or empty.
  std::string refusal = {};

  // "Batch Add Failed" (error) with the refusal or when nothing was added, else "Batch Add"
  // (information) with the count and, when some failed, their names.
  dialogRequest Dialog() const;
  // At least one job was added: the GUI loads the batch into the convert screen.
  bool LoadsVideos() const { return added > 0; }
};

// Probes the paths, up to `workers` at a time (each text once), and then adds, in one step and
// in path order, a job for every file that probed, all with `settings` (the copy taken when
// the batch started), each writing where batchOutputNamer puts it among all the paths, the
// outputs of the queue's waiting jobs and the names claimed by conversions and snippets under
// way (outputClaims): beside an existing output it takes the next free name ("-converted-2",
// …) and never asks.
// Deinterlacing follows each file's own default (applyInverseDefaults) unless
// settings.InverseTelecineChosen. Logs "batch adding %d videos to queue" and then, in path
// order, every failed probe under [MODULE]. Does not start the queue. A stop request kills the
// running probes and ends the batch: nothing is added, and the result is empty. An output
// folder that is missing or not writable (CheckOutputFolder) refuses the batch before any
// probe: nothing is added, and the result carries the refusal.
batchAddResult batchAddToQueue(queue::Queue& jobQueue, const convertConfig& settings,
                               const std::vector<std::string>& paths, std::stop_token stop = {},
                               int workers = loaderCount());

// The list the GUI hands to the video loading after a batch: the already loaded paths, then
// every batch path (failed ones included), each text once, first occurrence kept.
std::vector<std::string> batchLoadList(const std::vector<std::string>& loaded,
                                       const std::vector<std::string>& paths);

}  // namespace reelcraft
