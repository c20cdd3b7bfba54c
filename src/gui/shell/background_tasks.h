#pragma once

// The application's background tasks (loading, probing, batch adds): each runs on its own
// thread with a stop token. Stop() asks every task to stop and waits for all of them, so none
// outlives the window, nor a child process one of them started.
//
// Thread contract: Start and Stop are called on the GUI thread; the tasks run on their own
// threads and may finish in any order. One mutex guards the list of threads.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace reelcraft {

class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  ~BackgroundTasks() { Stop(); }
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  // Runs `task` on a new thread; does nothing after Stop.
  void Start(std::function<void(std::stop_token)> task);
  // Requests every task to stop without waiting for them. Later Starts do nothing.
  void RequestStop();
  // Requests every task to stop and joins them all. Later Starts do nothing.
  void Stop();
  // Number of tasks that have not finished yet.
  int Running() const;

 private:
  struct Task {
    std::atomic<bool> done{false};
    std::jthread thread;
  };
  void reapFinishedLocked();

  mutable std::mutex mu_;
  std::list<std::unique_ptr<Task>> tasks_;  // guarded by mu_
  bool stopped_ = false;                    // guarded by mu_
};

}  // namespace reelcraft
