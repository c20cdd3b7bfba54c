#include "core/queue/queue.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace reelcraft::queue {

namespace {

using std::chrono::system_clock;

Error notFound(std::string_view id) {
  return Error{"job not found: " + std::string(id)};
}

bool sameProgress(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// Whether a record List handed out still shows the job: once a job is queued, only these
// fields change (the queue never writes the others, and nobody else can reach the record).
bool upToDate(const Job& record, const Job& job) {
  return record.Status == job.Status && sameProgress(record.Progress, job.Progress) &&
         record.Priority == job.Priority && record.StartedAt == job.StartedAt &&
         record.CompletedAt == job.CompletedAt && record.Error == job.Error;
}

}  // namespace

Queue::Queue(JobExecutor executor)
    : executor_(std::move(executor)),
      notifier_([this](std::stop_token stop) { runNotifier(std::move(stop)); }) {}

Queue::~Queue() {
  Shutdown();
  notifier_.request_stop();
  notifier_.join();
}

void Queue::SetChangeCallback(ChangeCallback callback) {
  std::lock_guard lock(notifyMu_);
  onChange_ = std::move(callback);
}

std::string Queue::Add(Job job) {
  std::vector<Job> one;
  one.push_back(std::move(job));
  return std::move(AddBatch(std::move(one)).front());
}

std::vector<std::string> Queue::AddBatch(std::vector<Job> jobs) {
  std::vector<std::string> ids;
  if (jobs.empty()) {
    return ids;
  }
  ids.reserve(jobs.size());
  {
    std::unique_lock lock(mu_);
    jobs_.reserve(jobs_.size() + jobs.size());
    for (Job& job : jobs) {
      auto record = std::make_shared<Job>(std::move(job));
      if (record->ID.empty()) record->ID = generateIDLocked();
      if (record->CreatedAt == Time{}) record->CreatedAt = system_clock::now();
      if (record->Status == JobStatus::Empty) record->Status = JobStatus::Pending;
      ids.push_back(record->ID);
      jobs_.push_back(Entry{std::move(record), nullptr});
    }
    rebalancePrioritiesLocked();
  }
  wake_.notify_all();
  notifyChange();
  return ids;
}

Status Queue::Remove(std::string_view id) {
  {
    std::unique_lock lock(mu_);
    auto it = findLocked(id);
    if (it == jobs_.end()) return notFound(id);
    Job& job = *it->job;
    // The worker still records the outcome in the record it holds.
    if (job.Status == JobStatus::Running && job.cancel.armed()) job.cancel.source_.request_stop();
    jobs_.erase(it);
    rebalancePrioritiesLocked();
  }
  notifyChange();
  return {};
}

std::vector<JobRef> Queue::List() const {
  std::shared_lock lock(mu_);
  std::lock_guard snapshots(snapshotMu_);
  std::vector<JobRef> records;
  records.reserve(jobs_.size());
  for (const Entry& entry : jobs_) {
    if (!entry.snapshot || !upToDate(*entry.snapshot, *entry.job)) {
      entry.snapshot = std::make_shared<const Job>(*entry.job);
    }
    records.push_back(entry.snapshot);
  }
  return records;
}

QueueStats Queue::Stats() const {
  std::shared_lock lock(mu_);
  QueueStats stats;
  for (const Entry& entry : jobs_) {
    switch (entry.job->Status) {
      case JobStatus::Pending:
      case JobStatus::Paused:
        ++stats.pending;
        break;
      case JobStatus::Running:
        ++stats.running;
        break;
      case JobStatus::Completed:
        ++stats.completed;
        break;
      case JobStatus::Failed:
      case JobStatus::Cancelled:
        ++stats.failed;
        break;
      case JobStatus::Empty:
        break;
    }
  }
  return stats;
}

Status Queue::Pause(std::string_view id) {
  {
    std::unique_lock lock(mu_);
    auto it = findLocked(id);
    if (it == jobs_.end()) return notFound(id);
    Job& job = *it->job;
    if (job.Status != JobStatus::Running) return Error{"job is not running"};
    // The worker clears the times once the executor has returned.
    if (job.cancel.armed()) job.cancel.source_.request_stop();
    job.Status = JobStatus::Paused;
  }
  notifyChange();
  return {};
}

Status Queue::Resume(std::string_view id) {
  {
    std::unique_lock lock(mu_);
    auto it = findLocked(id);
    if (it == jobs_.end()) return notFound(id);
    Job& job = *it->job;
    if (job.Status != JobStatus::Paused) return Error{"job is not paused"};
    job.Status = JobStatus::Pending;  // Progress stays; the next run starts from the beginning
  }
  wake_.notify_all();
  notifyChange();
  return {};
}

Status Queue::Cancel(std::string_view id) {
  {
    std::unique_lock lock(mu_);
    const Time now = system_clock::now();
    auto it = findLocked(id);
    if (it == jobs_.end()) return notFound(id);
    Job& job = *it->job;
    if (job.Status == JobStatus::Running && job.cancel.armed()) job.cancel.source_.request_stop();
    job.Status = JobStatus::Cancelled;
    job.CompletedAt = now;
    rebalancePrioritiesLocked();
  }
  notifyChange();
  return {};
}

Status Queue::MoveUp(std::string_view id) {
  return move(id, -1);
}

Status Queue::MoveDown(std::string_view id) {
  return move(id, +1);
}

Status Queue::move(std::string_view id, int delta) {
  std::unique_lock lock(mu_);
  auto it = findLocked(id);
  if (it == jobs_.end()) return notFound(id);
  const JobStatus status = it->job->Status;
  if (status != JobStatus::Pending && status != JobStatus::Paused) {
    return Error{"job must be pending or paused to reorder"};
  }
  const auto index = it - jobs_.begin();
  const auto target = index + delta;
  if (target < 0 || target >= static_cast<std::ptrdiff_t>(jobs_.size())) return {};
  std::swap(jobs_[index], jobs_[target]);
  rebalancePrioritiesLocked();
  return {};
}

void Queue::Start() {
  startWorker(false);
}

void Queue::ResumeAll() {
  startWorker(true);
}

void Queue::startWorker(bool notifyFirst) {
  std::lock_guard guard(workerMu_);
  bool spawn = false;
  {
    std::unique_lock lock(mu_);
    if (running_ || shutDown_) return;
    running_ = true;
    // A worker that has not yet looked at the flag again simply carries on.
    spawn = !workerAlive_;
    workerAlive_ = true;
  }
  if (notifyFirst) notifyChange();
  if (!spawn) return;
  // The previous worker, if any, has cleared workerAlive_ and is returning.
  if (worker_.joinable()) worker_.join();
  try {
    worker_ = std::jthread([this] { processJobs(); });
  } catch (...) {
    // No thread: leave the queue stopped rather than waiting for a worker that never comes.
    std::unique_lock lock(mu_);
    running_ = false;
    workerAlive_ = false;
    throw;
  }
}

void Queue::Stop() {
  {
    std::unique_lock lock(mu_);
    running_ = false;
  }
  wake_.notify_all();
}

bool Queue::IsRunning() const {
  std::shared_lock lock(mu_);
  return running_;
}

void Queue::PauseAll() {
  {
    std::unique_lock lock(mu_);
    for (const Entry& entry : jobs_) {
      Job* job = entry.job.get();
      if (job->Status != JobStatus::Running || !job->cancel.armed()) continue;
      job->cancel.source_.request_stop();
      job->Status = JobStatus::Paused;
      job->cancel.source_ = std::stop_source(std::nostopstate);
      job->StartedAt.reset();
      job->CompletedAt.reset();
      job->Error.clear();
    }
    running_ = false;
  }
  wake_.notify_all();
  notifyChange();
}

void Queue::Clear() {
  JobList dropped;  // freed after the lock is released
  {
    std::unique_lock lock(mu_);
    cancelRunningLocked();
    JobList kept;
    for (Entry& entry : jobs_) {
      const JobStatus status = entry.job->Status;
      const bool keep = status == JobStatus::Pending || status == JobStatus::Running ||
                        status == JobStatus::Paused;
      (keep ? kept : dropped).push_back(std::move(entry));
    }
    jobs_ = std::move(kept);
    rebalancePrioritiesLocked();
  }
  notifyChange();
}

void Queue::ClearAll() {
  JobList dropped;  // freed after the lock is released
  {
    std::unique_lock lock(mu_);
    cancelRunningLocked();
    running_ = false;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  notifyChange();
}

void Queue::Shutdown() {
  std::lock_guard guard(workerMu_);
  {
    std::unique_lock lock(mu_);
    shutDown_ = true;
    running_ = false;
    // The worker sees the token and records the job as cancelled.
    if (current_ && current_->cancel.armed()) current_->cancel.source_.request_stop();
  }
  wake_.notify_all();
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

Queue::JobList::iterator Queue::findLocked(std::string_view id) {
  return std::find_if(jobs_.begin(), jobs_.end(),
                      [id](const Entry& entry) { return entry.job->ID == id; });
}

std::string Queue::generateIDLocked() {
  std::int64_t nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(system_clock::now().time_since_epoch())
          .count();
  // Two adds within one clock tick, or a clock set back, must not repeat an ID.
  if (nanos <= lastIDNanos_) nanos = lastIDNanos_ + 1;
  lastIDNanos_ = nanos;
  return "job-" + std::to_string(nanos);
}

void Queue::rebalancePrioritiesLocked() {
  const auto count = static_cast<std::int64_t>(jobs_.size());
  for (std::int64_t i = 0; i < count; ++i) jobs_[i].job->Priority = count - i;
}

void Queue::cancelRunningLocked() {
  const Time now = system_clock::now();
  for (const Entry& entry : jobs_) {
    Job& job = *entry.job;
    if (job.Status != JobStatus::Running) continue;
    if (job.cancel.armed()) job.cancel.source_.request_stop();
    job.Status = JobStatus::Cancelled;
    job.CompletedAt = now;
  }
}

std::shared_ptr<Job> Queue::nextPendingLocked() const {
  std::shared_ptr<Job> best;
  std::int64_t bestPriority = -1;
  for (const Entry& entry : jobs_) {
    if (entry.job->Status == JobStatus::Pending && entry.job->Priority > bestPriority) {
      best = entry.job;
      bestPriority = entry.job->Priority;
    }
  }
  return best;
}

void Queue::processJobs() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!running_) {
      workerAlive_ = false;
      return;
    }
    std::shared_ptr<Job> job = nextPendingLocked();
    if (!job) {
      wake_.wait_for(lock, WorkerIdlePoll);
      continue;
    }

    std::stop_source context;
    const std::uint64_t run = ++runs_;
    job->Status = JobStatus::Running;
    job->StartedAt = system_clock::now();
    job->cancel.source_ = context;
    job->cancel.run_ = run;
    current_ = job;
    lock.unlock();
    notifyChange();

    const ProgressFunc progress = [this, job, run](double percent) {
      reportProgress(*job, run, percent);
    };
    Status result;
    try {
      result = executor_(context.get_token(), *job, progress);
    } catch (const std::exception& e) {
      result = Error{e.what()};
    } catch (...) {
      result = Error{"executor failed"};
    }

    lock.lock();
    const Time completed = system_clock::now();
    if (result.ok()) {
      job->Status = JobStatus::Completed;
      job->Progress = 100;
      job->CompletedAt = completed;
    } else if (context.stop_requested()) {
      if (job->Status == JobStatus::Paused) {
        job->StartedAt.reset();
        job->CompletedAt.reset();
      } else {
        job->Status = JobStatus::Cancelled;
        job->CompletedAt = completed;
      }
      job->Error.clear();
    } else {
      job->Status = JobStatus::Failed;
      job->CompletedAt = completed;
      job->Error = result.error().message;
    }
    job->cancel.source_ = std::stop_source(std::nostopstate);
    job->cancel.run_ = 0;
    current_.reset();
    lock.unlock();
    notifyChange();
    lock.lock();
  }
}

void Queue::reportProgress(Job& job, std::uint64_t run, double percent) {
  // A NaN or infinite percentage could neither be shown nor rendered as JSON.
  if (!std::isfinite(percent)) return;
  {
    std::unique_lock lock(mu_);
    if (job.cancel.run_ != run) return;  // that run has ended
    job.Progress = percent;
  }
  notifyChange();
}

void Queue::notifyChange() {
  bool alreadyPending = false;
  {
    std::lock_guard lock(notifyMu_);
    alreadyPending = std::exchange(changed_, true);
  }
  // A pending change has woken the notifier already, or will be seen before it waits again.
  if (!alreadyPending) notifyWake_.notify_one();
}

void Queue::runNotifier(std::stop_token stop) {
  std::unique_lock lock(notifyMu_);
  while (notifyWake_.wait(lock, stop, [this] { return changed_; })) {
    changed_ = false;
    ChangeCallback callback = onChange_;
    lock.unlock();
    if (callback) {
      try {
        callback();
      } catch (...) {
        // A failing callback must not take the notifier, and with it all later calls, down.
      }
    }
    lock.lock();
  }
}

}  // namespace reelcraft::queue
