#pragma once

// The job queue: the application's list of jobs and the single worker that hands them, one
// after another, to the executor.
//
// Thread contract:
// - Every public operation may be called from any thread and takes the queue's one
//   reader/writer lock itself (List, Stats and IsRunning for reading, the rest for writing);
//   none may be called with that lock held, which only the queue itself can do anyway.
// - The lock guards the job list, the worker flag and every field of every queued job. The
//   executor runs without it; its progress callback takes it briefly. The change callback is
//   kept under the notifier's own small lock.
// - The queue keeps running totals of what the counts and the time-left estimate need
//   (jobs per status, the waiting jobs' source seconds, the running jobs, the speed of the
//   job completed last), brought up to date under the lock whenever a job is added, removed
//   or changes, so Stats and Totals cost the same however long the queue is.
// - Priorities are not stored: a job's priority is its place (list length minus index), read
//   off the list by List and by the worker, so adding a job rewrites nothing.
// - Exactly one worker thread exists at a time. A Start or ResumeAll that comes after Stop,
//   PauseAll or ClearAll while the old worker is still finishing a job lets that worker carry
//   on instead of starting a second one, so two workers never take jobs at once.
// - Change notifications run on the queue's own notifier thread, never under the lock and
//   never on the caller's thread. Changes that arrive while the callback runs are folded into
//   one more call after it, so every change is followed by a call that starts after it, calls
//   never overlap, and a call must read the current state (List, Stats) rather than assume
//   which change caused it.
// - Destroying the queue cancels the running job, waits for the executor to return and for a
//   callback in progress to finish; no callback and no executor runs after the destructor.
//   Neither the destructor nor Shutdown may be called from the executor or the callback.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/queue/job.h"

namespace reelcraft::queue {

// Takes the percentage done, 0 to 100.
using ProgressFunc = std::function<void(double)>;

// Runs one job. It must return soon after the stop token is triggered; whether it then
// returns an error does not matter, the queue decides by the token. The progress callback is
// meant for the duration of the call: reports made after the executor returned are ignored,
// and it must not be called once the queue is destroyed.
using JobExecutor = std::function<Status(std::stop_token, const Job&, const ProgressFunc&)>;

using ChangeCallback = std::function<void()>;

// A job as List hands it out: an immutable record of the job's fields at the time of the
// call, and its priority then. Hold and read it on any thread; the queue never changes it.
// The priority sits beside the record because it follows the job's place in the queue:
// adding, removing or moving other jobs changes it without changing the job, whose record
// is then handed out again as it was.
class JobRef {
 public:
  JobRef() = default;
  JobRef(std::shared_ptr<const JobRecord> record, std::int64_t priority)
      : record_(std::move(record)), priority_(priority) {}
  // A record of a copy of the job, with its priority.
  explicit JobRef(const Job& job);

  const JobRecord& operator*() const { return *record_; }
  const JobRecord* operator->() const { return record_.get(); }
  // The record; the same one between two calls of List while the job's fields stay the same.
  const JobRecord* get() const { return record_.get(); }
  explicit operator bool() const { return record_ != nullptr; }
  std::int64_t Priority() const { return priority_; }
  // A plain copy of the job, priority included.
  Job ToJob() const;

  // The same record with the same priority.
  bool operator==(const JobRef&) const = default;

 private:
  std::shared_ptr<const JobRecord> record_;
  std::int64_t priority_ = 0;
};

// The four counts of Stats: paused jobs count as pending, cancelled ones as failed.
struct QueueStats {
  int pending = 0;
  int running = 0;
  int completed = 0;
  int failed = 0;
  bool operator==(const QueueStats&) const = default;
};

// What the status bar, the queue button and the time-left estimate read of the whole queue,
// kept by the queue as running totals (see queueSecondsLeft in queue_eta.h).
struct QueueTotals {
  QueueStats stats;
  std::size_t jobs = 0;  // jobs listed
  // Jobs whose status is pending (paused ones not included): those the worker will take.
  int waiting = 0;
  double waitingSeconds = 0;  // their source seconds (jobSourceSeconds), summed
  JobRef firstRunning;        // the running job nearest the top, or null
  JobRef lastRunning;         // the running job nearest the bottom, or null
  // The speed (jobSpeed) of the completed job that completed last among those that have one;
  // on equal completion times the one nearer the top.
  std::optional<double> lastSpeed;
};

// A whole queue read under one lock: its jobs as List hands them out and their totals.
struct QueueSnapshot {
  std::vector<JobRef> jobs;
  QueueTotals totals;  // its running jobs are records of `jobs`
};

// How long the idle worker waits before it looks for a pending job again. Add, Resume,
// Start and the stopping operations wake it at once.
inline constexpr std::chrono::milliseconds WorkerIdlePoll{500};

class Queue {
 public:
  // An empty queue with the given executor; the worker is not started.
  explicit Queue(JobExecutor executor);
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  void SetChangeCallback(ChangeCallback callback);

  // Fills an empty ID ("job-<nanoseconds>", increasing within this queue), an unset creation
  // time and an empty status (pending), appends the job and returns its ID. Constant time
  // (amortised): priorities follow from positions and are not rewritten.
  std::string Add(Job job);
  // Add for many jobs in one step: they are appended in order under one lock, ending with the
  // priorities one Add after another would leave, and one change is announced. Returns their
  // IDs in order.
  std::vector<std::string> AddBatch(std::vector<Job> jobs);
  // Removes the first job with that ID, cancelling its run first when it is running.
  Status Remove(std::string_view id);
  // The jobs in queue order, as records of their current fields with their priorities (list
  // length minus index). The records share the immutable Config maps and carry no cancel
  // trigger. A job whose own fields have not changed since the previous call is handed out as
  // the same record again, whatever happened to its place, so a refresh after a progress
  // report or an Add copies one job, not all of them.
  std::vector<JobRef> List() const;
  // Constant time: read off the running totals.
  QueueStats Stats() const;
  // The running totals; constant time (copies at most the records of the running jobs).
  QueueTotals Totals() const;
  // List and Totals from one reading of the queue, so they agree.
  QueueSnapshot Snapshot() const;

  Status Pause(std::string_view id);   // a running job becomes paused
  Status Resume(std::string_view id);  // a paused job becomes pending, its progress back at 0
  Status Cancel(std::string_view id);  // any job becomes cancelled
  // Sets the note of a running job (its executor calls this while it runs); every run starts
  // without one. Fails for a job that is not running.
  Status SetNote(std::string_view id, std::string note);
  // Swap a pending or paused job with its neighbour; nothing happens at either end. These two
  // do not notify: the caller redraws.
  Status MoveUp(std::string_view id);
  Status MoveDown(std::string_view id);

  // Starts the worker unless one is meant to be running. Does not notify.
  void Start();
  // The worker ends after its current job; that job is not cancelled. Does not notify.
  void Stop();
  bool IsRunning() const;
  // Pauses every running job and stops the worker.
  void PauseAll();
  // Start, with a notification first. Paused jobs stay paused.
  void ResumeAll();
  // Cancels the running job and keeps only the pending and paused ones; the worker goes on.
  void Clear();
  // Cancels the running job, empties the queue and stops the worker.
  void ClearAll();

  // For closing the application: stops the worker, cancels the running job's context (the
  // job ends "cancelled") and waits until the worker has finished, so no child process of an
  // executor outlives the call. Afterwards Start and ResumeAll do nothing; the job list stays
  // readable.
  void Shutdown();

 private:
  static constexpr std::size_t notListed = SIZE_MAX;
  struct Slot;
  // Completed jobs that have a speed, by completion time: the slot and its speed.
  using SpeedIndex = std::multimap<Time, std::pair<Slot*, double>>;
  // One queued job. Held by the job list and, while the job runs, by the worker.
  struct Slot {
    Job job;  // the live record, the one the executor gets
    // Position in jobs_ while listed, notListed once taken out. Guarded by mu_.
    std::size_t index = notListed;
    // The job's source seconds, read once from its immutable Config.
    double sourceSeconds = 0;
    // What the job adds to tally_ while listed; guarded by mu_. `tallied` is false while it
    // adds nothing (before it is listed and after it is taken out).
    bool tallied = false;
    JobStatus talliedStatus = JobStatus::Empty;
    bool talliedSpeed = false;  // speedEntry points into tally_.completedSpeeds
    SpeedIndex::iterator speedEntry;
  };
  // The running totals of the listed jobs. Guarded by mu_.
  struct Tally {
    std::array<int, 7> byStatus{};  // by JobStatus
    double waitingSeconds = 0;      // of the pending jobs
    std::vector<Slot*> running;     // the running jobs, in no order
    SpeedIndex completedSpeeds;
  };
  // A place in the job list. The record List hands out is kept here rather than in the slot,
  // so that a List of an unchanged queue reads one array from end to end.
  struct Entry {
    std::shared_ptr<Slot> slot;
    // The record List handed out last, or null once the job has changed since. Written by
    // List under snapshotMu_ with mu_ held for reading, or by anyone holding mu_ for writing.
    mutable std::shared_ptr<const JobRecord> snapshot;
  };
  using JobList = std::vector<Entry>;

  // The slot's job for changing it, with mu_ held for writing: List copies it again.
  Job& edit(Slot& slot);
  // Sets Slot::index for the places from `first` on.
  void reindexLocked(std::size_t first);
  // Brings the totals up to date with the slot's fields: what it added before is taken out
  // and, while it is listed, what it adds now is put in. Called after every change of a job.
  void retallyLocked(Slot& slot);
  // Takes the slot out of the totals (it leaves the list).
  void untallyLocked(Slot& slot);
  QueueStats statsLocked() const;
  // With `listed` (this queue's List, made under the same lock) the running jobs are its
  // records; without, copies of them.
  QueueTotals totalsLocked(const std::vector<JobRef>* listed) const;
  std::vector<JobRef> listLocked() const;
  JobList::iterator findLocked(std::string_view id);
  std::string generateIDLocked();
  void cancelRunningLocked();
  Status move(std::string_view id, int delta);
  // Makes `change` to a running job with mu_ held for writing, then notifies; a job that is not
  // listed or not running is left alone and the error says which.
  Status changeRunning(std::string_view id, const std::function<void(Slot&)>& change);
  void startWorker(bool notifyFirst);
  void processJobs();
  JobList::const_iterator nextPendingLocked() const;
  void reportProgress(Slot& slot, std::uint64_t run, double percent);
  void notifyChange();
  void runNotifier(const std::stop_token& stop);

  const JobExecutor executor_;

  mutable std::shared_mutex mu_;
  // Guarded by mu_.
  JobList jobs_;
  Tally tally_;
  bool running_ = false;           // a worker is meant to take jobs
  bool workerAlive_ = false;       // a worker thread exists that has not yet seen running_ false
  bool shutDown_ = false;          // Shutdown was called: no worker starts again
  std::shared_ptr<Slot> current_;  // the job the worker is running, listed or not
  std::uint64_t runs_ = 0;         // number of the latest run
  std::int64_t lastIDNanos_ = 0;   // keeps generated IDs increasing
  // Wakes the idle worker; waits on mu_.
  std::condition_variable_any wake_;
  // Lets concurrent List calls, which hold mu_ only for reading, refresh the snapshots.
  mutable std::mutex snapshotMu_;

  // Taken before mu_ by Start, ResumeAll and Shutdown; never by the worker, so they may join
  // it while holding this.
  std::mutex workerMu_;
  std::jthread worker_;  // guarded by workerMu_

  std::mutex notifyMu_;
  std::condition_variable_any notifyWake_;
  // Guarded by notifyMu_, so that the notifier never contends for mu_.
  bool changed_ = false;  // a change waits for its callback
  ChangeCallback onChange_;
  std::jthread notifier_;  // declared last: starts after, and is stopped before, the rest
};

}  // namespace reelcraft::queue
