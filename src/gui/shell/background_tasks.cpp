/*
 * Each task gets a list entry with its thread and a done flag that the thread sets last. Start
 * first clears out finished entries, so the list does not grow with every task ever run. Once
 * stopped_ is set it stays set.
 */
#include "gui/shell/background_tasks.h"

#include <utility>

namespace reelcraft {

void BackgroundTasks::Start(std::function<void(std::stop_token)> task) {
  std::lock_guard lock(mu_);
  if (stopped_) {
    return;
  }
  reapFinishedLocked();
  auto entry = std::make_unique<Task>();
  // The thread writes through this pointer, which stays valid because the entry lives on the heap
  // while its owner moves between lists.
  Task* raw = entry.get();
  raw->thread = std::jthread([raw, task = std::move(task)](std::stop_token stop) {
    task(std::move(stop));
    raw->done.store(true, std::memory_order_release);
  });
  tasks_.push_back(std::move(entry));
}

void BackgroundTasks::RequestStop() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  for (auto& task : tasks_) {
    task->thread.request_stop();
  }
}

void BackgroundTasks::Stop() {
  std::list<std::unique_ptr<Task>> all;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    all.swap(tasks_);
  }
  for (auto& task : all) {
    task->thread.request_stop();
  }
  // Joined outside the lock: a task may still be starting another (which is refused).
  all.clear();
}

int BackgroundTasks::Running() const {
  std::lock_guard lock(mu_);
  int running = 0;
  for (const auto& task : tasks_) {
    running += task->done.load(std::memory_order_acquire) ? 0 : 1;
  }
  return running;
}

void BackgroundTasks::reapFinishedLocked() {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    // A set flag means the task has returned, so the join hardly waits under the lock.
    if ((*it)->done.load(std::memory_order_acquire)) {
      (*it)->thread.join();
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace reelcraft
