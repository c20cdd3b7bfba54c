#pragma once

// The queue screen: a header with "← Back", the title and the buttons acting on the whole
// queue, above a scrolling list with one card per job in queue order (or "No jobs in queue").
//
// The screen looks and behaves as if it were rebuilt from every new snapshot of the queue,
// without the cost of that:
// - Cards exist only for the rows in and near the visible part of the list; every card has
//   the same height, so the list's length and the position of each row are known without
//   building the others. Scrolling builds the cards coming into view and drops the ones far
//   out of it, so a queue of a thousand jobs builds a dozen cards.
// - Update keeps the cards of jobs still in view, moving them when the order changed, and
//   refreshes only those whose job changed: a record handed out again by the queue's List with
//   the same priority is the same job, except that a running job's elapsed time moves on. A
//   progress report of the running job therefore touches one card, an added job only the cards
//   in view (their priorities moved), and a drag in progress on a row goes on (the dragged row
//   is kept while its job is listed, even out of view).
// - A dropped card is deleted later, never from inside its own click.
//
// Thread contract: GUI thread only. The view never reads the queue itself; it shows the
// records it is given and acts through the callbacks.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QWidget>

#include "core/color.h"
#include "core/queue/job.h"
#include "core/queue/queue.h"
#include "gui/ui/job_item.h"

class QLabel;
class QScrollArea;

namespace reelcraft::ui {

class QueueView : public QWidget {
  Q_OBJECT

 public:
  // `jobs` as the queue's List hands them out; null records are skipped.
  QueueView(const std::vector<queue::JobRef>& jobs, QueueCallbacks callbacks,
            utils::Color titleColor, utils::Color bgColor, QWidget* parent = nullptr);
  // A snapshot of the queue with its totals, which the header's estimate reads.
  QueueView(const queue::QueueSnapshot& snapshot, QueueCallbacks callbacks, utils::Color titleColor,
            utils::Color bgColor, QWidget* parent = nullptr);

  // Shows a newer snapshot of the queue. A snapshot handed over (moved) is kept as it is, so
  // a refresh costs the rows in view, not the length of the queue.
  void Update(std::vector<queue::JobRef> jobs);
  // The same, with running jobs' elapsed times measured against `now`.
  void Update(std::vector<queue::JobRef> jobs, queue::Time now);
  // A snapshot of the queue with the totals it keeps: the header's estimate reads the
  // totals, so a refresh does not walk the whole list.
  void Update(queue::QueueSnapshot snapshot, queue::Time now);
  // The same from plain copies, which are all compared field by field.
  void Update(const std::vector<queue::Job>& jobs);
  void Update(const std::vector<queue::Job>& jobs, queue::Time now);

  // Number of jobs listed.
  std::size_t jobCount() const { return jobs_.size(); }
  // The rows that exist now (those in and near view), top to bottom.
  std::vector<draggableJobItem*> rows() const;
  // The card of that job when its row exists, or nullptr.
  jobCard* card(const std::string& jobID) const;
  // Distance from the top of one row to the next, in pixels.
  int rowPitch() const { return pitch_; }
  // "No jobs in queue", visible only while the list is empty.
  QLabel* emptyLabel() const { return emptyLabel_; }
  QLabel* titleLabel() const { return title_; }
  // getQueueTimeLeftText of the jobs shown, in the header.
  QLabel* timeLeftLabel() const { return timeLeft_; }
  QScrollArea* scrollArea() const { return scroll_; }

 private:
  struct Row {
    draggableJobItem* item;
    jobCard* card;
    queue::JobRef job;  // the record shown
    std::size_t index;  // position in jobs_
  };
  class List;

  // The jobs' totals are counted when none are given.
  QueueView(const std::vector<queue::JobRef>& jobs, const queue::QueueTotals* totals,
            QueueCallbacks callbacks, utils::Color titleColor, utils::Color bgColor,
            QWidget* parent);

  void setJobs(std::vector<queue::JobRef> jobs);
  // The header's estimate of the time left, from totals_.
  void showTimeLeft(queue::Time now);
  // Makes the rows match jobs_ and the visible part of the list.
  void sync(queue::Time now);
  std::pair<std::size_t, std::size_t> wantedRange() const;
  Row makeRow(std::size_t index, queue::Time now);
  void refreshRow(Row& row, const queue::JobRef& job, queue::Time now);
  void place(const Row& row) const;
  void drop(Row& row);

  std::shared_ptr<const QueueCallbacks> callbacks_;
  utils::Color bgColor_;
  int pitch_ = 0;
  QLabel* title_;
  QLabel* timeLeft_;
  QScrollArea* scroll_;
  QWidget* list_;
  QLabel* emptyLabel_;
  std::vector<queue::JobRef> jobs_;
  queue::QueueTotals totals_;  // of jobs_
  std::vector<Row> rows_;      // sorted by index
};

// The header's estimate of the time the whole queue still needs (queueSecondsLeft):
// "Queue time left: ~3m20s (estimate)"; "" when there is none.
std::string getQueueTimeLeftText(const std::vector<queue::JobRef>& jobs, queue::Time now);
// The same from the queue's totals.
std::string getQueueTimeLeftText(const queue::QueueTotals& totals, queue::Time now);

// Shares the copies as records.
std::vector<queue::JobRef> JobRefs(const std::vector<queue::Job>& jobs);

// A new queue screen for the jobs. Returned without a parent; the caller places it.
QueueView* BuildQueueView(const std::vector<queue::JobRef>& jobs, QueueCallbacks callbacks,
                          utils::Color titleColor, utils::Color bgColor);
QueueView* BuildQueueView(const queue::QueueSnapshot& snapshot, QueueCallbacks callbacks,
                          utils::Color titleColor, utils::Color bgColor);
QueueView* BuildQueueView(const std::vector<queue::Job>& jobs, QueueCallbacks callbacks,
                          utils::Color titleColor, utils::Color bgColor);

}  // namespace reelcraft::ui
