/*
 * Shows the queue as a list whose full height is reserved while cards exist just around the
 * visible part. New jobs enter through setJobs, which replaces jobs_ and resizes the list; sync
 * then works out the wanted range from the scroll position and reuses, builds or drops rows to
 * match. Scrolling and resizing call sync alone, on the jobs already held. Positions follow from a
 * row's index times pitch_, so pitch_ has to be measured before the first setJobs. The callbacks
 * are shared by the header buttons and the cards.
 */
#include "gui/ui/queue_view.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/convert/progress_reader.h"
#include "core/queue/queue_eta.h"
#include "gui/ui/buttons.h"
#include "gui/ui/control_names.h"
#include "gui/ui/draggable_job_item.h"
#include "gui/ui/keyboard.h"
#include "gui/ui/palette.h"
#include "gui/ui/theme.h"

namespace reelcraft::ui {

namespace {

// A header button that runs one of the queue-wide callbacks.
QPushButton* headerButton(const QString& text, Emphasis emphasis,
                          const std::shared_ptr<const QueueCallbacks>& callbacks,
                          std::function<void()> QueueCallbacks::*action, QWidget* parent) {
  // The click handler shares ownership of the callbacks rather than pointing into the view. A
  // callback that was not set makes the click do nothing.
  return MakeButton(
      text, emphasis,
      [callbacks, action] {
        if (const std::function<void()>& run = (*callbacks).*action) {
          run();
        }
      },
      parent);
}

}  // namespace

// The list's own widget: its rows are placed by hand, so it tells the view when its size
// changes.
class QueueView::List : public QWidget {
 public:
  explicit List(QueueView* view) : view_(view) {}

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The label is in no layout, so its width has to follow the list's by hand for its text to
    // stay centred.
    QLabel* empty = view_->emptyLabel_;
    empty->setGeometry(0, 0, width(), empty->sizeHint().height());
    // The slots take their width from the list, so the rows have to be placed again.
    view_->sync(std::chrono::system_clock::now());
  }

 private:
  QueueView* view_;
};

QueueView::QueueView(const std::vector<queue::JobRef>& jobs, QueueCallbacks callbacks,
                     utils::Color titleColor, utils::Color bgColor, QWidget* parent)
    : QueueView(jobs, nullptr, std::move(callbacks), titleColor, bgColor, parent) {}

// The totals are read through the pointer during construction and copied, so the snapshot need not
// outlive the call.
QueueView::QueueView(const queue::QueueSnapshot& snapshot, QueueCallbacks callbacks,
                     utils::Color titleColor, utils::Color bgColor, QWidget* parent)
    : QueueView(snapshot.jobs, &snapshot.totals, std::move(callbacks), titleColor, bgColor,
                parent) {}

QueueView::QueueView(const std::vector<queue::JobRef>& jobs, const queue::QueueTotals* totals,
                     QueueCallbacks callbacks, utils::Color titleColor, utils::Color bgColor,
                     QWidget* parent)
    : QWidget(parent),
      callbacks_(std::make_shared<const QueueCallbacks>(std::move(callbacks))),
      bgColor_(bgColor) {
  // The screen is always drawn over the dark background: its labels use the light text
  // colour whatever the desktop's palette says.
  QPalette p = palette();
  p.setColor(QPalette::WindowText, ToQColor(textColor));
  setPalette(p);

  auto* body = new QVBoxLayout(this);
  body->setContentsMargins(Padding, Padding, Padding, Padding);
  body->setSpacing(Padding);

  auto* header = new QHBoxLayout();
  header->setSpacing(Padding);
  QPushButton* back = headerButton(QStringLiteral("← Back"), Emphasis::Low, callbacks_,
                                   &QueueCallbacks::onBack, this);
  NameControl(back, QStringLiteral("Back"), QStringLiteral("Back to the main menu"));
  header->addWidget(back);
  title_ = new QLabel(QStringLiteral("JOB QUEUE"), this);
  // Sizes are pixels, as on the main menu, whose title is the larger one.
  QFont titleFont = MonoTheme::Font(0, true);
  titleFont.setPixelSize(24);
  title_->setFont(titleFont);
  title_->setAlignment(Qt::AlignCenter);
  QPalette titlePalette = title_->palette();
  titlePalette.setColor(QPalette::WindowText, ToQColor(titleColor));
  title_->setPalette(titlePalette);
  header->addWidget(title_, 1);
  // Alt+Left goes back as on the convert screen, whose back button has the same keys.
  if (auto* back = qobject_cast<QPushButton*>(header->itemAt(0)->widget())) {
    back->setObjectName(QStringLiteral("queueBackButton"));
    AddShortcut(back, {QKeySequence(Qt::ALT | Qt::Key_Left)});
  }
  timeLeft_ = new QLabel(this);
  timeLeft_->setObjectName(QStringLiteral("queueTimeLeft"));
  header->addWidget(timeLeft_);
  auto* actions = new QHBoxLayout();
  actions->setSpacing(Padding);
  actions->addWidget(headerButton(QStringLiteral("Start Queue"), Emphasis::Medium, callbacks_,
                                  &QueueCallbacks::onStart, this));
  actions->addWidget(headerButton(QStringLiteral("Pause All"), Emphasis::Low, callbacks_,
                                  &QueueCallbacks::onPauseAll, this));
  actions->addWidget(headerButton(QStringLiteral("Resume All"), Emphasis::Low, callbacks_,
                                  &QueueCallbacks::onResumeAll, this));
  actions->addWidget(headerButton(QStringLiteral("Clear All"), Emphasis::Danger, callbacks_,
                                  &QueueCallbacks::onClearAll, this));
  actions->addWidget(headerButton(QStringLiteral("Clear Completed"), Emphasis::Low, callbacks_,
                                  &QueueCallbacks::onClear, this));
  header->addLayout(actions);
  body->addLayout(header);

  // Every card is as high as this one, whatever its job: the text lines and the bar have
  // fixed heights and the buttons are lower than the text column.
  const queue::Time now = std::chrono::system_clock::now();
  queue::Job sample;
  sample.Status = queue::JobStatus::Paused;
  sample.Title = sample.Description = sample.Type = "sample";
  // The card is a temporary, measured and destroyed here. The pitch includes the gap below a card:
  // with a Padding of 10, a 90-pixel card gives 100.
  pitch_ = jobCard(sample, callbacks_, QColor(), now).sizeHint().height() + Padding;

  scroll_ = new QScrollArea(this);
  scroll_->setAccessibleName(QStringLiteral("Job list"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Resizable makes the list follow the viewport's width, while the minimum height set by setJobs
  // makes it long enough to scroll.
  scroll_->setWidgetResizable(true);
  // Three single steps move the list by about one row.
  scroll_->verticalScrollBar()->setSingleStep(pitch_ / 3);
  // The screen's own background shows through the list.
  scroll_->viewport()->setAutoFillBackground(false);
  // The list gets the view as a plain pointer, not as its parent; setWidget below hands its
  // ownership to the scroll area.
  list_ = new List(this);
  emptyLabel_ = new QLabel(QStringLiteral("No jobs in queue"), list_);
  emptyLabel_->setAlignment(Qt::AlignCenter);
  // Needs list_ and emptyLabel_, since it sets the height of one and the visibility of the other.
  setJobs(jobs);
  // Counts jobs_ rather than `jobs`, so null records are already gone.
  totals_ = totals != nullptr ? *totals : queue::CountTotals(jobs_);
  scroll_->setWidget(list_);
  list_->setAutoFillBackground(false);  // setWidget turns it on
  body->addWidget(scroll_, 1);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { sync(std::chrono::system_clock::now()); });
  showTimeLeft(now);
  sync(now);
}

void QueueView::setJobs(std::vector<queue::JobRef> jobs) {
  // Null records go first, because the rest of the view dereferences the records without a check.
  std::erase_if(jobs, [](const queue::JobRef& job) { return !job; });
  // The old snapshot goes after the new one is in place; its records are released in one go.
  std::swap(jobs_, jobs);
  // 1000 jobs at a pitch of 100 need 100000 pixels. Qt allows no widget taller than
  // QWIDGETSIZE_MAX, so the product is limited before it is narrowed to int. jobs_ has to be
  // replaced before this point: raising the minimum can enlarge the list at once, and its
  // resizeEvent runs sync over jobs_.
  const int height =
      static_cast<int>(std::min<std::size_t>(jobs_.size() * pitch_, QWIDGETSIZE_MAX));
  if (list_->minimumHeight() != height) {
    list_->setMinimumHeight(height);
  }
  emptyLabel_->setVisible(jobs_.empty());
}

void QueueView::Update(std::vector<queue::JobRef> jobs) {
  Update(std::move(jobs), std::chrono::system_clock::now());
}

void QueueView::Update(const std::vector<queue::Job>& jobs) {
  Update(JobRefs(jobs));
}

void QueueView::Update(const std::vector<queue::Job>& jobs, queue::Time now) {
  Update(JobRefs(jobs), now);
}

void QueueView::Update(std::vector<queue::JobRef> jobs, queue::Time now) {
  setJobs(std::move(jobs));
  // Has to follow setJobs, as it counts the list just put in place.
  totals_ = queue::CountTotals(jobs_);
  // The estimate follows a new snapshot, not a scroll.
  showTimeLeft(now);
  sync(now);
}

void QueueView::Update(queue::QueueSnapshot snapshot, queue::Time now) {
  setJobs(std::move(snapshot.jobs));
  // Taken as given, without a count over the jobs.
  totals_ = std::move(snapshot.totals);
  showTimeLeft(now);
  sync(now);
}

// Gives a half-open range of indices into jobs_.
std::pair<std::size_t, std::size_t> QueueView::wantedRange() const {
  // A few rows beyond each edge are kept ready, so small scrolls build nothing.
  constexpr std::size_t overscan = 3;
  // Also keeps a pitch of 0 from reaching the divisions below.
  if (jobs_.empty() || pitch_ <= 0) {
    return {0, 0};
  }
  const auto top = static_cast<std::size_t>(std::max(0, scroll_->verticalScrollBar()->value()));
  const auto height = static_cast<std::size_t>(std::max(0, scroll_->viewport()->height()));
  const std::size_t pitch = static_cast<std::size_t>(pitch_);
  const std::size_t first = top / pitch;
  // The + 1 takes in the row cut by the bottom edge. With a pitch of 100, scrolled to 1000 in a
  // viewport 450 high, first is 10 and last is 1450 / 100 + 1 = 15; the overscan widens that to
  // rows 7 up to but not including 18, if there are that many jobs.
  const std::size_t last = (top + height) / pitch + 1;
  return {first > overscan ? first - overscan : 0, std::min(jobs_.size(), last + overscan)};
}

std::string getQueueTimeLeftText(const queue::QueueTotals& totals, queue::Time now) {
  const std::optional<double> left = queue::queueSecondsLeft(totals, now);
  // Without an estimate the text is empty, which blanks the header's label.
  return left ? "Queue time left: ~" + formatShortDuration(*left) + " (estimate)" : std::string();
}

std::string getQueueTimeLeftText(const std::vector<queue::JobRef>& jobs, queue::Time now) {
  return getQueueTimeLeftText(queue::CountTotals(jobs), now);
}

void QueueView::showTimeLeft(queue::Time now) {
  if (const QString text = QString::fromStdString(getQueueTimeLeftText(totals_, now));
      text != timeLeft_->text()) {
    timeLeft_->setText(text);
  }
}

// Works in two passes. The first walks the wanted jobs and claims an existing row with the same
// job ID or builds one; the second drops the rows nobody claimed, apart from one being dragged.
// With rows A, B, C and wanted jobs B, A, D, the cards of B and A are moved, D is built and C is
// dropped.
void QueueView::sync(queue::Time now) {
  const auto [first, last] = wantedRange();
  std::vector<Row> next;
  next.reserve(last - first + 1);
  // Marks the old rows already claimed, so two jobs with the same ID would get a row each instead
  // of sharing one.
  std::vector<bool> kept(rows_.size(), false);
  for (std::size_t i = first; i < last; ++i) {
    const std::string& id = jobs_[i]->ID;
    std::size_t k = 0;
    while (k < rows_.size() && (kept[k] || rows_[k].card->jobID() != id)) {
      ++k;
    }
    if (k < rows_.size()) {
      kept[k] = true;
      next.push_back(rows_[k]);
      // The copied row still holds its old position; place needs the new one.
      next.back().index = i;
      refreshRow(next.back(), jobs_[i], now);
    } else {
      next.push_back(makeRow(i, now));
    }
    place(next.back());
  }
  for (std::size_t k = 0; k < rows_.size(); ++k) {
    if (kept[k]) {
      continue;
    }
    Row row = rows_[k];
    // A row being dragged stays while its job is listed, wherever it has gone.
    if (row.item->dragging()) {
      // Searches the whole queue, not just the wanted range, but runs only for a dragged row
      // outside it. If the job is no longer listed, the row is dropped even in mid-drag.
      const auto found = std::find_if(jobs_.begin(), jobs_.end(), [&](const queue::JobRef& job) {
        return job->ID == row.card->jobID();
      });
      if (found != jobs_.end()) {
        row.index = static_cast<std::size_t>(found - jobs_.begin());
        refreshRow(row, *found, now);
        place(row);
        next.push_back(row);
        continue;
      }
    }
    drop(row);
  }
  // A dragged row was appended after the wanted ones, so the order by index has to be restored.
  std::sort(next.begin(), next.end(), [](const Row& a, const Row& b) { return a.index < b.index; });
  rows_ = std::move(next);
}

QueueView::Row QueueView::makeRow(std::size_t index, queue::Time now) {
  const queue::JobRef& job = jobs_[index];
  draggableJobItem* item = buildJobItem(job.ToJob(), callbacks_, bgColor_, now, list_);
  // A child added to a parent that is already visible stays hidden until it is shown.
  item->show();
  // The cast relies on buildJobItem putting a jobCard inside the item. The record is stored so
  // that refreshRow can later tell whether the card is out of date.
  return Row{item, static_cast<jobCard*>(item->content()), job, index};
}

void QueueView::refreshRow(Row& row, const queue::JobRef& job, queue::Time now) {
  // The same record with the same priority is the same job, unless its elapsed time moves on.
  if (job != row.job || job->Status == queue::JobStatus::Running) {
    row.card->setJob(job.ToJob(), now);
    // Remembers what the card now shows, for the comparison at the next refresh.
    row.job = job;
  }
}

void QueueView::place(const Row& row) const {
  // Row 12 at a pitch of 100 with a Padding of 10 starts at y = 1200 and is 90 high; the remaining
  // 10 pixels are the gap to row 13.
  const QRect slot(0, static_cast<int>(row.index) * pitch_, list_->width(), pitch_ - Padding);
  if (row.item->geometry() != slot) {
    row.item->setGeometry(slot);
  }
}

void QueueView::drop(Row& row) {
  // Deleted later: the change may come from a click on this very row.
  row.item->hide();
  row.item->deleteLater();
}

std::vector<draggableJobItem*> QueueView::rows() const {
  std::vector<draggableJobItem*> items;
  items.reserve(rows_.size());
  for (const Row& row : rows_) {
    items.push_back(row.item);
  }
  return items;
}

// A nullptr does not mean the job has left the queue, since a listed job out of view has no card.
// A card found here may be dropped by a later sync, so the pointer is not one to keep.
jobCard* QueueView::card(const std::string& jobID) const {
  for (const Row& row : rows_) {
    if (row.card->jobID() == jobID) {
      return row.card;
    }
  }
  return nullptr;
}

// Keeps the order and makes one record per job, so an index means the same job in both vectors.
std::vector<queue::JobRef> JobRefs(const std::vector<queue::Job>& jobs) {
  std::vector<queue::JobRef> refs;
  refs.reserve(jobs.size());
  for (const queue::Job& job : jobs) {
    refs.emplace_back(job);
  }
  return refs;
}

QueueView* BuildQueueView(const std::vector<queue::JobRef>& jobs, QueueCallbacks callbacks,
                          utils::Color titleColor, utils::Color bgColor) {
  return new QueueView(jobs, std::move(callbacks), titleColor, bgColor);
}

QueueView* BuildQueueView(const queue::QueueSnapshot& snapshot, QueueCallbacks callbacks,
                          utils::Color titleColor, utils::Color bgColor) {
  return new QueueView(snapshot, std::move(callbacks), titleColor, bgColor);
}

QueueView* BuildQueueView(const std::vector<queue::Job>& jobs, QueueCallbacks callbacks,
                          utils::Color titleColor, utils::Color bgColor) {
  // The temporary vector lasts until the constructor returns, which is long enough because the
  // view copies the records into jobs_.
  return new QueueView(JobRefs(jobs), std::move(callbacks), titleColor, bgColor);
}

}  // namespace reelcraft::ui
