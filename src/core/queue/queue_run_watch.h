#pragma once

// Notices when the job queue has run dry after working, so the user can be told once per run:
// "Queue finished: N completed, M failed". Snapshots may skip states (a short job can be
// pending in one and completed in the next), so a run is recognised by the jobs that finished
// since the watch began, not by the running ones seen on the way.
//
// Thread contract: a plain value, used by one thread (the GUI's queue-change step).

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/queue/queue.h"

namespace reelcraft::queue {

class queueRunWatch {
 public:
  // Jobs that finished before `since` (restored from an earlier session) never count.
  explicit queueRunWatch(Time since);

  // Looks at a snapshot of the queue. Once no job is pending or running, the jobs that
  // completed or failed since the last summary give one, and are not counted again; a run
  // whose jobs were all cancelled gives none.
  std::optional<std::string> Update(const std::vector<JobRef>& jobs);
  // The same; while the totals show a job pending or running, without reading the jobs.
  std::optional<std::string> Update(const QueueSnapshot& snapshot);

 private:
  Time since_;
  std::set<std::string> counted_;  // IDs of finished jobs already told about
};

}  // namespace reelcraft::queue
