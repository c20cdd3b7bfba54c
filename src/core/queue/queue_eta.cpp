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
  return std::isfinite(percent) && percent > 0 && percent < 100;
}

}  // namespace

double jobSourceSeconds(const JobRecord& job) {
  const std::optional<double> seconds = job.Config.Real(SourceDurationKey);
  return seconds && std::isfinite(*seconds) && *seconds > 0 ? *seconds : 0;
}

std::optional<double> jobSpeed(const JobRecord& job, Time now) {
  const double duration = jobSourceSeconds(job);
  if (duration <= 0 || !job.StartedAt) {
    return std::nullopt;
  }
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
  return elapsed * (100 - job.Progress) / job.Progress;
}

std::optional<double> queueSecondsLeft(std::span<const JobRef> jobs, Time now) {
  std::optional<double> speed;
  std::optional<Time> lastCompleted;
  const JobRecord* running = nullptr;
  double pendingSeconds = 0;
  bool pending = false;
  for (const JobRef& ref : jobs) {
    if (!ref) {
      continue;
    }
    const JobRecord& job = *ref;
    if (job.Status == JobStatus::Running) {
      running = &job;
    } else if (job.Status == JobStatus::Pending) {
      pending = true;
      pendingSeconds += jobSourceSeconds(job);
    } else if (job.Status == JobStatus::Completed && job.CompletedAt &&
               (!lastCompleted || *job.CompletedAt > *lastCompleted)) {
      if (const std::optional<double> s = jobSpeed(job, now)) {
        speed = s;
        lastCompleted = job.CompletedAt;
      }
    }
  }
  if (running == nullptr && !pending) {
    return std::nullopt;
  }
  std::optional<double> runningLeft;
  if (running != nullptr) {
    if (const std::optional<double> s = jobSpeed(*running, now)) {
      speed = s;
    }
    runningLeft = jobSecondsLeft(*running, now);
  }
  if (!speed) {
    // Without a speed only a running job's own time left is known, and only when nothing waits.
    return pendingSeconds > 0 ? std::nullopt : runningLeft;
  }
  double total = pendingSeconds / *speed;
  if (running != nullptr) {
    const double done = measurable(running->Progress) ? running->Progress / 100 : 0;
    total += runningLeft ? *runningLeft : jobSourceSeconds(*running) * (1 - done) / *speed;
  }
  return total;
}

}  // namespace reelcraft::queue
