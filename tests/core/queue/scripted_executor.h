#pragma once

// Test helpers for the job queue: an executor whose runs the test steers.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/queue/queue.h"
#include "test_support.h"

namespace reelcraft::queue::testkit {

// The listed job with that ID, or an empty record.
inline Job Find(const Queue& queue, const std::string& id) {
  for (const JobRef& job : queue.List()) {
    if (job->ID == id) return job.ToJob();
  }
  return {};
}

inline JobStatus StatusOf(const Queue& queue, const std::string& id) {
  return Find(queue, id).Status;
}

// Each run is recorded when it starts, then waits until the test finishes it with Finish
// (reporting the given progress values first) or until its stop token fires, when it returns
// the error "killed". A run marked with IgnoreCancel waits for Finish even when cancelled.
//
// Thread contract: all members are guarded by mu_; the executor runs on the queue's worker.
class ScriptedExecutor {
 public:
  JobExecutor executor() {
    return [this](std::stop_token stop, const Job& job, const ProgressFunc& progress) {
      return run(std::move(stop), job, progress);
    };
  }

  // Lets the next (or current) run of that job return `result` after reporting `progress`.
  void Finish(const std::string& id, Status result = {}, std::vector<double> progress = {}) {
    std::lock_guard lock(mu_);
    finish_[id] = Script{std::move(result), std::move(progress)};
    wake_.notify_all();
  }

  void IgnoreCancel(const std::string& id) {
    std::lock_guard lock(mu_);
    ignoreCancel_.push_back(id);
  }

  // The job ID of the n-th run (counting from 0) once it has started; "" after ten seconds.
  std::string WaitStarted(std::size_t n) {
    std::unique_lock lock(mu_);
    wake_.wait_for(lock, std::chrono::seconds(10), [&] { return started_.size() > n; });
    return started_.size() > n ? started_[n] : std::string();
  }

  // True once `count` runs have returned; false after ten seconds.
  bool WaitReturned(int count) {
    std::unique_lock lock(mu_);
    return wake_.wait_for(lock, std::chrono::seconds(10), [&] { return returned_ >= count; });
  }

  std::vector<std::string> Started() {
    std::lock_guard lock(mu_);
    return started_;
  }
  int Returned() {
    std::lock_guard lock(mu_);
    return returned_;
  }
  int MaxActive() {
    std::lock_guard lock(mu_);
    return maxActive_;
  }
  // The progress callback of the latest run, kept beyond its run.
  ProgressFunc LastProgress() {
    std::lock_guard lock(mu_);
    return lastProgress_;
  }
  // The Config the latest run was handed.
  ConfigMap LastConfig() {
    std::lock_guard lock(mu_);
    return lastConfig_;
  }

 private:
  struct Script {
    Status result;
    std::vector<double> progress;
  };

  Status run(std::stop_token stop, const Job& job, const ProgressFunc& progress) {
    std::unique_lock lock(mu_);
    started_.push_back(job.ID);
    maxActive_ = std::max(maxActive_, ++active_);
    lastProgress_ = progress;
    lastConfig_ = job.Config;
    wake_.notify_all();

    auto scripted = [&] { return finish_.count(job.ID) > 0; };
    const bool ignore =
        std::find(ignoreCancel_.begin(), ignoreCancel_.end(), job.ID) != ignoreCancel_.end();
    if (ignore) {
      wake_.wait(lock, scripted);
    } else {
      wake_.wait(lock, stop, scripted);
    }

    Status result = Error{"killed"};
    if (scripted()) {
      Script script = std::move(finish_[job.ID]);
      finish_.erase(job.ID);
      lock.unlock();  // the progress callback takes the queue's lock
      for (double percent : script.progress) progress(percent);
      lock.lock();
      result = std::move(script.result);
    }
    --active_;
    ++returned_;
    wake_.notify_all();
    return result;
  }

  std::mutex mu_;
  std::condition_variable_any wake_;
  std::map<std::string, Script> finish_;
  std::vector<std::string> ignoreCancel_;
  std::vector<std::string> started_;
  int active_ = 0;
  int maxActive_ = 0;
  int returned_ = 0;
  ProgressFunc lastProgress_;
  ConfigMap lastConfig_;
};

}  // namespace reelcraft::queue::testkit
