#pragma once

// The progress of the work under way as one figure, for the application's launcher icon: the
// queue's current stretch of work and the direct conversion together. The jobs a stretch
// counts are those seen waiting or running while the queue's worker works; each finished one
// counts whole, the running one by its percentage, the waiting ones not yet; a busy direct
// conversion is one more item, by its percentage. The count is the jobs still to do. Nothing
// shows while nothing runs.
//
// Thread contract: a plain value, used by one thread (the GUI's refresh).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/queue/queue.h"

namespace reelcraft {

struct launcherProgress {
  bool progressVisible = false;
  double progress = 0;  // 0 to 1
  bool countVisible = false;
  std::int64_t count = 0;

  bool operator==(const launcherProgress&) const = default;
};

class workProgress {
 public:
  // One look at the work: the queue's jobs (List), whether its worker runs (IsRunning), and
  // the direct conversion's busy flag and percentage.
  launcherProgress Update(const std::vector<queue::JobRef>& jobs, bool queueRunning,
                          bool directBusy, double directPercent);

 private:
  std::set<std::string, std::less<>> stretch_;  // IDs of the jobs the queue's stretch counts
};

}  // namespace reelcraft
