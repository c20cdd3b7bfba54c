#pragma once

// A stand-in for the GUI thread of the direct conversion tests: steps posted from any thread
// are queued and run, in order, on the thread that calls RunUntil (the test's own thread),
// as the toolkit's event loop would run them. A harness around directConversion records
// every dialog and every status text the steps leave behind.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/convert/direct_run.h"
#include "test_support.h"

namespace reelcraft::testing {

class GuiLoop {
 public:
  PostFunc poster() {
    return [this](GuiStep step) {
      std::lock_guard lock(mu_);
      steps_.push_back(std::move(step));
      wake_.notify_all();
    };
  }

  // Runs posted steps until `done` holds (checked before waiting and after every step);
  // false when it still does not after a minute.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      GuiStep step;
      {
        std::unique_lock lock(mu_);
        if (!wake_.wait_until(lock, deadline, [this] { return !steps_.empty(); })) {
          return false;
        }
        step = std::move(steps_.front());
        steps_.pop_front();
      }
      step();
    }
    return true;
  }

  // Runs every step posted so far.
  void Drain() {
    for (;;) {
      GuiStep step;
      {
        std::lock_guard lock(mu_);
        if (steps_.empty()) {
          return;
        }
        step = std::move(steps_.front());
        steps_.pop_front();
      }
      step();
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<GuiStep> steps_;
};

// The GUI's side of a direct conversion. Members are used on the test's thread only, apart
// from the poster, which queues steps from the run tasks.
struct DirectHarness {
  GuiLoop loop;
  std::vector<dialogRequest> dialogs;
  std::vector<std::string> statuses;  // every distinct text in the order it was seen
  std::vector<double> progress;       // every distinct convertProgress, likewise
  directConversion engine{loop.poster(), [this](const dialogRequest& d) { dialogs.push_back(d); }};

  void Note() {
    std::string status = engine.convertStatus();
    if (statuses.empty() || statuses.back() != status) {
      statuses.push_back(std::move(status));
    }
    const double percent = engine.convertProgress();
    if (progress.empty() || progress.back() != percent) {
      progress.push_back(percent);
    }
  }

  bool Start(const convertConfig& settings, const videoSource* source) {
    const bool started = engine.startConvert(settings, source);
    Note();
    return started;
  }

  void Cancel() {
    engine.cancelConvert();
    Note();
  }

  // Runs the GUI steps until the run has released the busy flag.
  bool RunToEnd() {
    return loop.RunUntil([this] {
      Note();
      return !engine.convertBusy();
    });
  }

  bool RunUntilStatusStartsWith(const std::string& prefix) {
    return loop.RunUntil([&] {
      Note();
      return engine.convertStatus().starts_with(prefix);
    });
  }
};

}  // namespace reelcraft::testing
