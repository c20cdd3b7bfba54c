#include "core/queue/queue.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/queue/queue_eta.h"

namespace reelcraft::queue {

namespace {

using std::chrono::system_clock;

Error notFound(std::string_view id) {
  return Error{"job not found: " + std::string(id)};
}

std::size_t statusIndex(JobStatus status) {
  return static_cast<std::size_t>(status);
}

}  // namespace

JobRef::JobRef(const Job& job)
    : record_(std::make_shared<const JobRecord>(static_cast<const JobRecord&>(job))),
      priority_(job.Priority) {}

Job JobRef::ToJob() const {
  Job job;
  if (record_) {
    static_cast<JobRecord&>(job) = *record_;
  }
  job.Priority = priority_;
  return job;
}

Queue::Queue(JobExecutor executor)
    : executor_(std::move(executor)),
      notifier_([this](const std::stop_token& stop) { runNotifier(stop); }) {}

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
  // The slots and the durations the totals need are made before the lock is taken: reading
  // each job's configuration is the slow part of a large batch.
  std::vector<std::shared_ptr<Slot>> slots;
  slots.reserve(jobs.size());
  for (Job& job : jobs) {
    auto slot = std::make_shared<Slot>();
    slot->sourceSeconds = jobSourceSeconds(job);
    slot->job = std::move(job);
    slots.push_back(std::move(slot));
  }
  {
    std::unique_lock lock(mu_);
    // Grown geometrically: one Add after another must not reallocate the list each time.
    const std::size_t needed = jobs_.size() + jobs.size();
    if (needed > jobs_.capacity()) {
      jobs_.reserve(std::max(needed, 2 * jobs_.capacity()));
    }
    for (std::shared_ptr<Slot>& slot : slots) {
      Job& added = slot->job;
      if (added.ID.empty()) {
        added.ID = generateIDLocked();
      }
      if (added.CreatedAt == Time{}) {
        added.CreatedAt = system_clock::now();
      }
      if (added.Status == JobStatus::Empty) {
        added.Status = JobStatus::Pending;
      }
      ids.push_back(added.ID);
      slot->index = jobs_.size();
      retallyLocked(*slot);
      jobs_.push_back(Entry{std::move(slot), nullptr});
    }
    // Nothing else to rewrite: every priority follows from its position when it is read.
  }
  wake_.notify_all();
  notifyChange();
  return ids;
}

Status Queue::Remove(std::string_view id) {
  {
    std::unique_lock lock(mu_);
    auto it = findLocked(id);
    if (it == jobs_.end()) {
      return notFound(id);
    }
    Job& job = it->slot->job;
    // The worker still records the outcome in the record it holds.
    if (job.Status == JobStatus::Running && job.cancel.armed()) {
      job.cancel.source_.request_stop();
    }
    untallyLocked(*it->slot);
    it->slot->index = notListed;
    const auto first = static_cast<std::size_t>(it - jobs_.begin());
    jobs_.erase(it);
    reindexLocked(first);
  }
  notifyChange();
  return {};
}

std::vector<JobRef> Queue::List() const {
  std::shared_lock lock(mu_);
  std::lock_guard snapshots(snapshotMu_);
  return listLocked();
}

QueueSnapshot Queue::Snapshot() const {
  std::shared_lock lock(mu_);
  std::lock_guard snapshots(snapshotMu_);
  QueueSnapshot snapshot;
  snapshot.jobs = listLocked();
  snapshot.totals = totalsLocked(&snapshot.jobs);
  return snapshot;
}

QueueTotals Queue::Totals() const {
  std::shared_lock lock(mu_);
  return totalsLocked(nullptr);
}

std::vector<JobRef> Queue::listLocked() const {
  std::vector<JobRef> records;
  records.reserve(jobs_.size());
  // Jobs that changed since the previous call get their records here, made after the pass.
  std::vector<std::size_t> changed;
  auto priority = static_cast<std::int64_t>(jobs_.size());
  for (const Entry& entry : jobs_) {
    if (!entry.snapshot) {
      changed.push_back(records.size());
    }
    records.emplace_back(entry.snapshot, priority--);
  }
  // New records are made in blocks of neighbours that share one allocation and one use
  // count: handing out a block's records again touches that count, not one per job.
  constexpr std::size_t blockSize = 64;
  for (std::size_t start = 0; start < changed.size(); start += blockSize) {
    const std::size_t end = std::min(changed.size(), start + blockSize);
    auto block = std::make_shared<std::vector<JobRecord>>();
    block->reserve(end - start);
    for (std::size_t k = start; k < end; ++k) {
      block->push_back(static_cast<const JobRecord&>(jobs_[changed[k]].slot->job));
    }
    for (std::size_t k = start; k < end; ++k) {
      const Entry& entry = jobs_[changed[k]];
      entry.snapshot = std::shared_ptr<const JobRecord>(block, &(*block)[k - start]);
      records[changed[k]] = JobRef(entry.snapshot, records[changed[k]].Priority());
    }
  }
  return records;
}

QueueStats Queue::Stats() const {
  std::shared_lock lock(mu_);
  return statsLocked();
}

QueueStats Queue::statsLocked() const {
  const auto count = [this](JobStatus status) { return tally_.byStatus[statusIndex(status)]; };
  QueueStats stats;
  stats.pending = count(JobStatus::Pending) + count(JobStatus::Paused);
  stats.running = count(JobStatus::Running);
  stats.completed = count(JobStatus::Completed);
  stats.failed = count(JobStatus::Failed) + count(JobStatus::Cancelled);
  return stats;
}

QueueTotals Queue::totalsLocked(const std::vector<JobRef>* listed) const {
  QueueTotals totals;
  totals.stats = statsLocked();
  totals.jobs = jobs_.size();
  totals.waiting = tally_.byStatus[statusIndex(JobStatus::Pending)];
  totals.waitingSeconds = totals.waiting > 0 ? tally_.waitingSeconds : 0;

  // The record List hands out for a listed slot, or, without a list, a copy of its job.
  const auto record = [this, listed](const Slot& slot) {
    if (listed != nullptr) {
      return (*listed)[slot.index];
    }
    return JobRef(std::make_shared<const JobRecord>(static_cast<const JobRecord&>(slot.job)),
                  static_cast<std::int64_t>(jobs_.size() - slot.index));
  };
  const Slot* first = nullptr;
  const Slot* last = nullptr;
  for (const Slot* slot : tally_.running) {
    if (first == nullptr || slot->index < first->index) {
      first = slot;
    }
    if (last == nullptr || slot->index > last->index) {
      last = slot;
    }
  }
  if (first != nullptr) {
    totals.firstRunning = record(*first);
    totals.lastRunning = last == first ? totals.firstRunning : record(*last);
  }

  if (!tally_.completedSpeeds.empty()) {
    const auto [from, to] =
        tally_.completedSpeeds.equal_range(std::prev(tally_.completedSpeeds.end())->first);
    const SpeedIndex::value_type* best = nullptr;
    for (auto it = from; it != to; ++it) {
      if (best == nullptr || it->second.first->index < best->second.first->index) {
        best = &*it;
      }
    }
    totals.lastSpeed = best->second.second;
  }
  return totals;
}

void Queue::retallyLocked(Slot& slot) {
  untallyLocked(slot);
  if (slot.index == notListed) {
    return;
  }
  const Job& job = slot.job;
  slot.tallied = true;
  slot.talliedStatus = job.Status;
  ++tally_.byStatus[statusIndex(job.Status)];
  switch (job.Status) {
    case JobStatus::Pending:
      tally_.waitingSeconds += slot.sourceSeconds;
      break;
    case JobStatus::Running:
      tally_.running.push_back(&slot);
      break;
    case JobStatus::Completed:
      // A completed job's speed is fixed by its own times, whatever the clock says now.
      if (const std::optional<double> speed = jobSpeed(job, Time{}); speed && job.CompletedAt) {
        slot.speedEntry =
            tally_.completedSpeeds.emplace(*job.CompletedAt, std::pair(&slot, *speed));
        slot.talliedSpeed = true;
      }
      break;
    default:
      break;
  }
}

void Queue::untallyLocked(Slot& slot) {
  if (!slot.tallied) {
    return;
  }
  slot.tallied = false;
  int& count = tally_.byStatus[statusIndex(slot.talliedStatus)];
  --count;
  switch (slot.talliedStatus) {
    case JobStatus::Pending:
      // Back at exactly nothing once no job waits, so rounding never piles up.
      tally_.waitingSeconds = count > 0 ? tally_.waitingSeconds - slot.sourceSeconds : 0;
      break;
    case JobStatus::Running:
      if (auto it = std::find(tally_.running.begin(), tally_.running.end(), &slot);
          it != tally_.running.end()) {
        *it = tally_.running.back();
        tally_.running.pop_back();
      }
      break;
    default:
      break;
  }
  if (slot.talliedSpeed) {
    tally_.completedSpeeds.erase(slot.speedEntry);
    slot.talliedSpeed = false;
  }
}

Status Queue::Pause(std::string_view id) {
  return changeRunning(id, [this](Slot& slot) {
    Job& job = edit(slot);
    // The worker clears the times once the executor has returned.
    if (job.cancel.armed()) {
      job.cancel.source_.request_stop();
    }
    job.Status = JobStatus::Paused;
    retallyLocked(slot);
  });
}

Status Queue::SetNote(std::string_view id, std::string note) {
  return changeRunning(id, [&](Slot& slot) { edit(slot).Note = std::move(note); });
}

Status Queue::changeRunning(std::string_view id, const std::function<void(Slot&)>& change) {
  {
    std::unique_lock lock(mu_);
    auto it = findLocked(id);
    if (it == jobs_.end()) {
      return notFound(id);
    }
    if (it->slot->job.Status != JobStatus::Running) {
      return Error{"job is not running"};
    }
    change(*it->slot);
  }
  notifyChange();
  return {};
}

Status Queue::Resume(std::string_view id) {
  {
    std::unique_lock lock(mu_);
    auto it = findLocked(id);
    if (it == jobs_.end()) {
      return notFound(id);
    }
    if (it->slot->job.Status != JobStatus::Paused) {
      return Error{"job is not paused"};
    }
    Job& job = edit(*it->slot);
    // The next run starts from the beginning: what the stopped run had done no longer counts.
    job.Status = JobStatus::Pending;
    job.Progress = 0;
    retallyLocked(*it->slot);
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
    if (it == jobs_.end()) {
      return notFound(id);
    }
    Job& job = edit(*it->slot);
    if (job.Status == JobStatus::Running && job.cancel.armed()) {
      job.cancel.source_.request_stop();
    }
    job.Status = JobStatus::Cancelled;
    job.CompletedAt = now;
    retallyLocked(*it->slot);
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
  if (it == jobs_.end()) {
    return notFound(id);
  }
  const JobStatus status = it->slot->job.Status;
  if (status != JobStatus::Pending && status != JobStatus::Paused) {
    return Error{"job must be pending or paused to reorder"};
  }
  const auto index = it - jobs_.begin();
  const auto target = index + delta;
  if (target < 0 || target >= static_cast<std::ptrdiff_t>(jobs_.size())) {
    return {};
  }
  std::swap(jobs_[index], jobs_[target]);
  jobs_[index].slot->index = static_cast<std::size_t>(index);
  jobs_[target].slot->index = static_cast<std::size_t>(target);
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
    if (running_ || shutDown_) {
      return;
    }
    running_ = true;
    // A worker that has not yet looked at the flag again simply carries on.
    spawn = !workerAlive_;
    workerAlive_ = true;
  }
  if (notifyFirst) {
    notifyChange();
  }
  if (!spawn) {
    return;
  }
  // The previous worker, if any, has cleared workerAlive_ and is returning.
  if (worker_.joinable()) {
    worker_.join();
  }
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
      Slot& slot = *entry.slot;
      if (slot.job.Status != JobStatus::Running || !slot.job.cancel.armed()) {
        continue;
      }
      Job& job = edit(slot);
      job.cancel.source_.request_stop();
      job.Status = JobStatus::Paused;
      job.cancel.source_ = std::stop_source(std::nostopstate);
      job.StartedAt.reset();
      job.CompletedAt.reset();
      job.Error.clear();
      job.ErrorDetail.clear();
      retallyLocked(slot);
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
      const JobStatus status = entry.slot->job.Status;
      const bool keep = status == JobStatus::Pending || status == JobStatus::Running ||
                        status == JobStatus::Paused;
      if (!keep) {
        untallyLocked(*entry.slot);
        entry.slot->index = notListed;
      }
      (keep ? kept : dropped).push_back(std::move(entry));
    }
    jobs_ = std::move(kept);
    reindexLocked(0);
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
    for (const Entry& entry : dropped) {
      untallyLocked(*entry.slot);
      entry.slot->index = notListed;
    }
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
    if (current_ && current_->job.cancel.armed()) {
      current_->job.cancel.source_.request_stop();
    }
  }
  wake_.notify_all();
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
    worker_.join();
  }
}

Queue::JobList::iterator Queue::findLocked(std::string_view id) {
  return std::find_if(jobs_.begin(), jobs_.end(),
                      [id](const Entry& entry) { return entry.slot->job.ID == id; });
}

std::string Queue::generateIDLocked() {
  std::int64_t nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(system_clock::now().time_since_epoch())
          .count();
  // Two adds within one clock tick, or a clock set back, must not repeat an ID.
  if (nanos <= lastIDNanos_) {
    nanos = lastIDNanos_ + 1;
  }
  lastIDNanos_ = nanos;
  return "job-" + std::to_string(nanos);
}

Job& Queue::edit(Slot& slot) {
  // A job taken out of the list (removed while running) has no record to drop.
  if (slot.index < jobs_.size()) {
    jobs_[slot.index].snapshot.reset();
  }
  return slot.job;
}

void Queue::reindexLocked(std::size_t first) {
  for (std::size_t i = first; i < jobs_.size(); ++i) {
    jobs_[i].slot->index = i;
  }
}

void Queue::cancelRunningLocked() {
  const Time now = system_clock::now();
  for (const Entry& entry : jobs_) {
    if (entry.slot->job.Status != JobStatus::Running) {
      continue;
    }
    Job& job = edit(*entry.slot);
    if (job.cancel.armed()) {
      job.cancel.source_.request_stop();
    }
    job.Status = JobStatus::Cancelled;
    job.CompletedAt = now;
    retallyLocked(*entry.slot);
  }
}

Queue::JobList::const_iterator Queue::nextPendingLocked() const {
  // Priorities fall from the top of the list down, so the pending job with the highest is
  // the one nearest the top.
  return std::find_if(jobs_.begin(), jobs_.end(), [](const Entry& entry) {
    return entry.slot->job.Status == JobStatus::Pending;
  });
}

void Queue::processJobs() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!running_) {
      workerAlive_ = false;
      return;
    }
    const auto next = nextPendingLocked();
    if (next == jobs_.cend()) {
      wake_.wait_for(lock, WorkerIdlePoll);
      continue;
    }

    const std::shared_ptr<Slot> slot = next->slot;
    std::stop_source context;
    const std::uint64_t run = ++runs_;
    Job& job = edit(*slot);
    job.Status = JobStatus::Running;
    job.Progress = 0;  // every run starts from the beginning
    job.Note.clear();
    job.StartedAt = system_clock::now();
    job.Priority = static_cast<std::int64_t>(jobs_.cend() - next);
    job.cancel.source_ = context;
    job.cancel.run_ = run;
    retallyLocked(*slot);
    current_ = slot;
    lock.unlock();
    notifyChange();

    const ProgressFunc progress = [this, slot, run](double percent) {
      reportProgress(*slot, run, percent);
    };
    Status result;
    try {
      result = executor_(context.get_token(), slot->job, progress);
    } catch (const std::exception& e) {
      result = Error{e.what()};
    } catch (...) {
      result = Error{"executor failed"};
    }

    lock.lock();
    const Time completed = system_clock::now();
    edit(*slot);
    if (result.ok()) {
      job.Status = JobStatus::Completed;
      job.Progress = 100;
      job.CompletedAt = completed;
    } else if (context.stop_requested()) {
      if (job.Status == JobStatus::Paused) {
        job.StartedAt.reset();
        job.CompletedAt.reset();
      } else {
        job.Status = JobStatus::Cancelled;
        job.CompletedAt = completed;
      }
      job.Error.clear();
      job.ErrorDetail.clear();
    } else {
      job.Status = JobStatus::Failed;
      job.CompletedAt = completed;
      job.Error = result.error().message;
      job.ErrorDetail = result.error().detail;
    }
    job.cancel.source_ = std::stop_source(std::nostopstate);
    job.cancel.run_ = 0;
    retallyLocked(*slot);
    current_.reset();
    lock.unlock();
    notifyChange();
    lock.lock();
  }
}

void Queue::reportProgress(Slot& slot, std::uint64_t run, double percent) {
  // A NaN or infinite percentage could neither be shown nor rendered as JSON.
  if (!std::isfinite(percent)) {
    return;
  }
  {
    std::unique_lock lock(mu_);
    if (slot.job.cancel.run_ != run) {
      return;  // that run has ended
    }
    edit(slot).Progress = percent;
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
  if (!alreadyPending) {
    notifyWake_.notify_one();
  }
}

void Queue::runNotifier(const std::stop_token& stop) {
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
