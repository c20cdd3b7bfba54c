#include "core/convert/work_progress.h"

#include <algorithm>
#include <map>

namespace reelcraft {
namespace {

using queue::JobStatus;

bool toDo(JobStatus status) {
  return status == JobStatus::Pending || status == JobStatus::Running;
}

// How much of a job of the stretch is done, from 0 to 1.
double doneShare(const queue::JobRecord& job) {
  switch (job.Status) {
    case JobStatus::Completed:
    case JobStatus::Failed:
    case JobStatus::Cancelled:
      return 1;
    case JobStatus::Running:
      return std::clamp(job.Progress / 100.0, 0.0, 1.0);
    default:
      return 0;
  }
}

}  // namespace

launcherProgress workProgress::Update(const std::vector<queue::JobRef>& jobs, bool queueRunning,
                                      bool directBusy, double directPercent) {
  std::int64_t left = 0;
  bool running = false;
  for (const queue::JobRef& job : jobs) {
    left += toDo(job->Status) ? 1 : 0;
    running = running || job->Status == JobStatus::Running;
  }
  // A job runs to its end even after the worker was told to stop.
  const bool queueBusy = running || (queueRunning && left > 0);
  if (!queueBusy) {
    stretch_.clear();
    left = 0;
  }
  if (!queueBusy && !directBusy) {
    return {};
  }

  std::map<std::string_view, const queue::JobRecord*> byID;
  for (const queue::JobRef& job : jobs) {
    byID.emplace(job->ID, job.get());
    if (queueBusy && toDo(job->Status)) {
      stretch_.emplace(job->ID);
    }
  }
  double done = 0;
  std::size_t items = 0;
  for (auto id = stretch_.begin(); id != stretch_.end();) {
    const auto found = byID.find(*id);
    if (found == byID.end()) {
      id = stretch_.erase(id);  // removed from the queue: no longer part of the work
      continue;
    }
    done += doneShare(*found->second);
    ++items;
    ++id;
  }
  if (directBusy) {
    done += std::clamp(directPercent / 100.0, 0.0, 1.0);
    ++items;
  }
  return {.progressVisible = true,
          .progress = items > 0 ? done / static_cast<double>(items) : 0,
          .countVisible = left > 0,
          .count = left};
}

}  // namespace reelcraft
