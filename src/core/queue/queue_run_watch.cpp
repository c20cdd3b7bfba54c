/*
 * Sums up a queue run once no job is pending or running; paused jobs do not hold the summary back.
 * The snapshot overload returns early on the totals and otherwise leaves the counting to the list
 * overload. IDs kept in counted_ between calls stop a finished job from entering a second summary.
 */
#include "core/queue/queue_run_watch.h"

#include <fmt/format.h>

namespace reelcraft::queue {

queueRunWatch::queueRunWatch(Time since) : since_(since) {}

std::optional<std::string> queueRunWatch::Update(const QueueSnapshot& snapshot) {
  if (snapshot.totals.waiting > 0 || snapshot.totals.stats.running > 0) {
    return std::nullopt;  // still working
  }
  return Update(snapshot.jobs);
}

std::optional<std::string> queueRunWatch::Update(const std::vector<JobRef>& jobs) {
  for (const JobRef& job : jobs) {
    if (job->Status == JobStatus::Pending || job->Status == JobStatus::Running) {
      return std::nullopt;  // still working
    }
  }
  int completed = 0;
  int failed = 0;
  for (const JobRef& job : jobs) {
    const bool finished = job->Status == JobStatus::Completed || job->Status == JobStatus::Failed;
    // The insert comes last, so an ID is recorded only for a job that passed the other checks.
    if (!finished || !job->CompletedAt || *job->CompletedAt < since_ ||
        !counted_.insert(job->ID).second) {
      continue;
    }
    ++(job->Status == JobStatus::Completed ? completed : failed);
  }
  if (completed == 0 && failed == 0) {
    return std::nullopt;
  }
  return fmt::format("Queue finished: {} completed, {} failed", completed, failed);
}

}  // namespace reelcraft::queue
