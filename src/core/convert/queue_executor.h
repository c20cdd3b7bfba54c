#pragma once

// The executor the job queue hands each job to. It dispatches by job type; convert jobs are
// the only kind it carries out: it rebuilds the conversion from the job's configuration map
// alone (never from the live settings), checks that its output is none of the files still to
// be read (its own source and cover picture, and those of the queue's other waiting jobs),
// runs ffmpeg on a staged file, reports progress from ffmpeg's progress lines, and probes the
// staged file before it renames it onto the output and reports success.
//
// Thread contract: stateless. It runs on the queue worker, one job at a time, without the
// queue's lock; the progress callback is the queue's and is called on that thread, and so is
// the queued-jobs function, which may therefore call that queue's List. Cancelling the stop
// token kills ffmpeg (or the probe of its output), so the call returns at once; a killed run
// returns "ffmpeg failed: signal: killed" and the queue decides from the token whether that
// was a cancellation or a pause.

#include <functional>
#include <stop_token>
#include <vector>

#include "core/convert/job_config.h"
#include "core/error.h"
#include "core/queue/job.h"
#include "core/queue/queue.h"

namespace reelcraft {

// The jobs of the queue an executor runs for, in the shape Queue::List hands them out.
using QueuedJobsFunc = std::function<std::vector<queue::JobRef>()>;
// Gives a running job its note (Queue::SetNote): the job's ID, the text.
using JobNoteFunc = std::function<void(const std::string& id, const std::string& note)>;

// Logs "executing job <id>: <title>" under [SYS], then runs a "convert" job, or fails with
// "<type> jobs not yet implemented" for the other known types and "unknown job type: <type>"
// for anything else. Has the signature of queue::JobExecutor.
Status jobExecutor(const std::stop_token& stop, const queue::Job& job,
                   const queue::ProgressFunc& progress);

// Runs a convert job. Refused before anything starts, so nothing is written:
// - a map without a text "inputPath" or "outputPath" ("convert job is missing inputPath");
// - an output that is, when ffmpeg is about to start, the same file as the job's source or
//   cover picture ("output would overwrite the input: <output>"), which ffmpeg's "-y" would
//   truncate while reading it;
// - with `queuedJobs`, an output that is the same file as the source or cover picture of one
//   of the jobs it lists that is pending, paused or running, this job aside ("output would
//   overwrite the input of a queued job: <output>"). Without it that check is left out.
// Other failures: "failed to create stdout pipe: …", "failed to start ffmpeg: …", "ffmpeg
// failed: <exit status or signal>", and, when ffmpeg exited 0 but its output does not probe
// (ffmpeg 5.1 does so on a full disk), "conversion output is invalid: <probe error>"; a stop
// request during that probe kills it ("…: cancelled"). ffmpeg writes a staged file beside
// the output (stagedOutput, "cannot write in <folder>: …" when it cannot be made); only a
// run that succeeded and probes renames it onto the output ("queue convert: renamed <staged>
// to <output>"), but only while the output is still the job's own: nothing there, or the
// very file its user agreed to replace when it was queued (replaceableOutput). Anything else
// there stays as it is, and the job is saved under the next free name ("<name>-2", …),
// logging "output existed when the job ended; saved as <path>" under [FFMPEG] and giving the
// job that note. An output name the final rename could not make (too long for the file
// system, a directory there) fails before ffmpeg starts, with the rename's words ("cannot
// rename <staged> to <output>: File name too long"). A failure, a cancel or a pause removes
// the staged file and leaves the output path as it was. Standard error goes to the log.
Status executeConvertJob(const std::stop_token& stop, const queue::Job& job,
                         const queue::ProgressFunc& progress, const QueuedJobsFunc& queuedJobs = {},
                         const JobNoteFunc& note = {});

// A convert job's map read back as readConvertJobConfig does, completed with what only the
// source itself tells: for a DVD output, whether it has a sound track (probed now, as the
// direct conversion's source was when it was loaded). A source that does not probe counts as
// having one; ffmpeg then reports what is wrong with it. Cancelling the stop token kills the
// probe.
Expected<queuedConversion> prepareConvertJob(const queue::ConfigMap& config,
                                             const std::stop_token& stop = {});

// jobExecutor for the queue whose jobs `queuedJobs` lists (the application passes its own
// queue's List): its convert jobs make the queued-jobs check above, and give their notes
// through `note` (the application passes its queue's SetNote).
queue::JobExecutor queueJobExecutor(QueuedJobsFunc queuedJobs, JobNoteFunc note = {});

}  // namespace reelcraft
