/*
 * Estimates remaining time in two steps: CountTotals folds job records into QueueTotals, and
 * queueSecondsLeft turns those totals into seconds. The span overload chains both, while a caller
 * that already holds totals skips the walk over the jobs. No state is kept between calls, and the
 * current time is passed in.
 */
#include "core/queue/queue_eta.h"

#include <chrono>
#include <cmath>

namespace reelcraft::queue {
namespace {

double secondsBetween(Time from, Time to) {
  return std::chrono::duration<double>(to - from).count();
}

// Percentages a time left can be worked out from.
bool measurable(double percent) {
  // Zero would make jobSecondsLeft divide by zero, and NaN or infinity would spread into the
  // results.
  return std::isfinite(percent) && percent > 0 && percent < 100;
}

}  // namespace

double jobSourceSeconds(const JobRecord& job) {
  const std::optional<double> seconds = job.Config.Real(SourceDurationKey);
  // Missing, non-finite and non-positive durations all become 0, so one bad value cannot spoil the
  // waiting sum.
  return seconds && std::isfinite(*seconds) && *seconds > 0 ? *seconds : 0;
}

std::optional<double> jobSpeed(const JobRecord& job, Time now) {
  const double duration = jobSourceSeconds(job);
  if (duration <= 0 || !job.StartedAt) {
    return std::nullopt;
  }
  // Both stay 0 for a job in another state, which the check below turns into nullopt. A running
  // 600 s source at 25 percent after 50 s gives 150 / 50 = 3.
  double processed = 0;
  double wall = 0;
  if (job.Status == JobStatus::Running && measurable(job.Progress)) {
    processed = duration * job.Progress / 100;
    wall = secondsBetween(*job.StartedAt, now);
  } else if (job.Status == JobStatus::Completed && job.CompletedAt) {
    processed = duration;
    wall = secondsBetween(*job.StartedAt, *job.CompletedAt);
  }
  if (processed <= 0 || wall <= 0) {
    return std::nullopt;
  }
  return processed / wall;
}

std::optional<double> jobSecondsLeft(const JobRecord& job, Time now) {
  if (job.Status != JobStatus::Running || !job.StartedAt || !measurable(job.Progress)) {
    return std::nullopt;
  }
  const double elapsed = secondsBetween(*job.StartedAt, now);
  if (elapsed <= 0) {
    return std::nullopt;
  }
  // At 25 percent after 50 s this is 50 * 75 / 25 = 150 s; the source duration is not needed.
  return elapsed * (100 - job.Progress) / job.Progress;
}

QueueTotals CountTotals(std::span<const JobRef> jobs) {
  QueueTotals totals;
  std::optional<Time> lastCompleted;
  for (const JobRef& ref : jobs) {
    if (!ref) {
      continue;
    }
    ++totals.jobs;
    const JobRecord& job = *ref;
    switch (job.Status) {
      case JobStatus::Pending:
        ++totals.stats.pending;
        ++totals.waiting;
        totals.waitingSeconds += jobSourceSeconds(job);
        break;
      case JobStatus::Paused:
        ++totals.stats.pending;
        break;
      case JobStatus::Running:
        ++totals.stats.running;
        if (!totals.firstRunning) {
          totals.firstRunning = ref;
        }
        totals.lastRunning = ref;
        break;
      case JobStatus::Completed:
        ++totals.stats.completed;
        // The strict comparison keeps the job nearer the top on equal times. lastCompleted moves
        // only together with a speed, so a later job without one does not hide an earlier
        // measurement.
        if (job.CompletedAt && (!lastCompleted || *job.CompletedAt > *lastCompleted)) {
          if (const std::optional<double> speed = jobSpeed(job, Time{})) {
            totals.lastSpeed = speed;
            lastCompleted = job.CompletedAt;
          }
        }
        break;
      case JobStatus::Failed:
      case JobStatus::Cancelled:
        ++totals.stats.failed;
        break;
      case JobStatus::Empty:
        break;
    }
  }
  return totals;
}

std::optional<double> queueSecondsLeft(std::span<const JobRef> jobs, Time now) {
  return queueSecondsLeft(CountTotals(jobs), now);
}

std::optional<double> queueSecondsLeft(const QueueTotals& totals, Time now) {
  const JobRecord* running = totals.lastRunning ? totals.lastRunning.get() : nullptr;
  if (running == nullptr && totals.waiting == 0) {
    return std::nullopt;
  }
  std::optional<double> speed = totals.lastSpeed;
  std::optional<double> runningLeft;
  if (running != nullptr) {
    if (const std::optional<double> s = jobSpeed(*running, now)) {
      speed = s;
    }
    runningLeft = jobSecondsLeft(*running, now);
  }
  const double pendingSeconds = totals.waitingSeconds;
  if (!speed) {
    // Without a speed only a running job's own time left is known, and only when nothing waits.
    return pendingSeconds > 0 ? std::nullopt : runningLeft;
  }
  double total = pendingSeconds / *speed;
  if (running != nullptr) {
    const double done = measurable(running->Progress) ? running->Progress / 100 : 0;
    // Before the first progress report runningLeft is empty, so the source duration is costed at
    // the last completed job's speed: 600 s at speed 3 adds 200 s.
    total += runningLeft ? *runningLeft : jobSourceSeconds(*running) * (1 - done) / *speed;
  }
  return total;
}

}  // namespace reelcraft::queue
