#pragma once

// The Linux Controller: one ffplay child at a time, restarted for a seek.
//
// Thread contract: mu_ guards every field and is held for each public operation's whole
// length (also across the short waits of a paused start and of a long volume change). Per
// started child two background tasks run: the exit watcher, which alone waits for the child
// and clears the state when the child is still the current one, and under X11 the window
// task, which finds and places the window with the values handed to it and takes no lock.
// The seek worker thread runs the delayed restart of a seek under mu_. The destructor ends
// the child and joins every thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/playback/external_player.h"
#include "core/playback/ffplay_launch.h"

namespace reelcraft::player {

struct PlayerChild;

class ffplayController final : public Controller {
 public:
  ffplayController();
  ~ffplayController() override;
  ffplayController(const ffplayController&) = delete;
  ffplayController& operator=(const ffplayController&) = delete;

  void Close() override;
  Status FullScreen() override;
  Status Load(const std::string& path, double offset) override;
  Status Pause() override;
  Status Play() override;
  Status Seek(double offset) override;
  Status SetVolume(double level) override;
  void SetWindow(int x, int y, int w, int h) override;
  Status Stop() override;

 private:
  using Clock = std::chrono::steady_clock;

  // A background thread and the flag it raises as its very last step, after which joining
  // it never waits for mu_.
  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  Status send(char key);
  Status sendLocked(char key);
  // A player started paused whose window has not shown yet owes it a pause key: Play drops
  // that debt instead of sending a key no window can take yet. True when it was dropped.
  bool dropStartPauseLocked();
  bool runningLocked() const;
  Status startLocked(double offset);
  void stopLocked();
  void clearLocked();
  void startTaskLocked(std::function<void()> body);
  void watchExit(const std::shared_ptr<PlayerChild>& child);
  void runSeeks(const std::stop_token& stop);

  mutable std::mutex mu_;
  std::shared_ptr<PlayerChild> cmd_;  // the running ffplay, with its input and cancellation
  std::string path_;
  bool paused_ = false;
  std::optional<Clock::time_point> seekDue_;  // the pending delayed restart
  double seekAt_ = 0;
  int volume_ = 0;
  WindowTarget window_;
  std::vector<Task> tasks_;
  std::condition_variable_any seekWake_;  // waited on with mu_
  std::jthread seekWorker_;               // last: it uses everything above
};

}  // namespace reelcraft::player
