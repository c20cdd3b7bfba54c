#pragma once

// Time left, for the running job and for the whole queue, worked out from the job records
// alone, as the direct conversion works out its ETA: a job at p percent after e seconds of
// wall time has e × (100 − p) / p seconds to go, the same as its remaining source time at the
// speed ffmpeg has kept so far (source seconds processed per wall second). The rest of the
// queue is its pending jobs' source durations at the last measured speed: the running job's,
// or, between jobs, that of the job completed last.
//
// Pure; safe from any thread.

#include <optional>
#include <span>
#include <string_view>

#include "core/queue/job.h"
#include "core/queue/queue.h"

namespace reelcraft::queue {

// The configuration key of a job's source duration in seconds (a real number).
inline constexpr std::string_view SourceDurationKey = "sourceDuration";

// The source seconds a job works through; 0 when unknown.
double jobSourceSeconds(const JobRecord& job);

// Source seconds per wall-clock second: of a running job so far (once it reports progress),
// or of a completed job over its whole run. nullopt for other jobs and unknown durations.
std::optional<double> jobSpeed(const JobRecord& job, Time now);

// Seconds a running job still needs, by the rule above; nullopt when the job is not running,
// has reported no progress yet, or is at 100 percent.
std::optional<double> jobSecondsLeft(const JobRecord& job, Time now);

// Seconds the queue still needs: the running job's time left plus the pending jobs' durations
// at the last measured speed (a running job still without progress counts its whole duration
// at that speed). nullopt when there is nothing to run, or no speed has been measured yet.
// Of several running jobs the one nearest the bottom counts.
std::optional<double> queueSecondsLeft(const QueueTotals& totals, Time now);
// The same worked out from the jobs themselves (CountTotals).
std::optional<double> queueSecondsLeft(std::span<const JobRef> jobs, Time now);

// The totals of the jobs counted one by one, as the queue keeps them running; null records
// are skipped.
QueueTotals CountTotals(std::span<const JobRef> jobs);

}  // namespace reelcraft::queue
