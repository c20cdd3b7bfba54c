#pragma once

// The executor the job queue hands each job to. It dispatches by job type; convert jobs are
// the only kind it carries out: it rebuilds the conversion from the job's configuration map
// alone (never from the live settings), runs ffmpeg and reports progress from ffmpeg's
// progress lines.
//
// Thread contract: stateless. It runs on the queue worker, one job at a time; the progress
// callback is the queue's and is called on that thread. Cancelling the stop token kills
// ffmpeg, so the call returns at once; a killed run returns "ffmpeg failed: signal: killed"
// and the queue decides from the token whether that was a cancellation or a pause.

#include <stop_token>

#include "core/error.h"
#include "core/queue/job.h"
#include "core/queue/queue.h"

namespace reelcraft {

// Logs "executing job <id>: <title>" under [SYS], then runs a "convert" job, or fails with
// "<type> jobs not yet implemented" for the other known types and "unknown job type: <type>"
// for anything else. Has the signature of queue::JobExecutor.
Status jobExecutor(std::stop_token stop, const queue::Job& job,
                   const queue::ProgressFunc& progress);

// Runs a convert job. Refused before anything starts: a job whose map lacks a text
// "inputPath" or "outputPath" ("convert job is missing inputPath"), and a job whose output is,
// at the moment ffmpeg would start, the same file as its source or cover picture ("output
// would overwrite the input: <output>"), which ffmpeg's "-y" would truncate while reading it.
// Other failures: "failed to create stdout pipe: …", "failed to start ffmpeg: …" and "ffmpeg
// failed: <exit status or signal>". Standard error is discarded; the output is not deleted.
Status executeConvertJob(std::stop_token stop, const queue::Job& job,
                         const queue::ProgressFunc& progress);

}  // namespace reelcraft
