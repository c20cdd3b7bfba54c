#pragma once

// One job of the queue screen as a card: a strip in the status colour, the title with the
// job-type badge, the description, a progress bar, the status line and the buttons that the
// status allows. A card can be refreshed in place from a newer copy of its job, so a screen
// can follow progress reports without rebuilding its rows.
//
// Thread contract: GUI thread only. The cards act on the queue only through the callbacks,
// by job ID; the job records they show are copies.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

#include "core/color.h"
#include "core/queue/job.h"
#include "gui/ui/elided_label.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace reelcraft::ui {

class draggableJobItem;

using JobAction = std::function<void(const std::string& id)>;

// Everything the queue screen can ask of the queue. Unset callbacks do nothing. They may
// rebuild or update the screen that called them, but a screen they replace must be deleted
// with deleteLater: the call comes from inside one of its buttons' click handling.
struct QueueCallbacks {
  std::function<void()> onBack;
  JobAction onPause;
  JobAction onResume;
  JobAction onCancel;
  JobAction onRemove;
  JobAction onMoveUp;
  JobAction onMoveDown;
  std::function<void()> onPauseAll;
  std::function<void()> onResumeAll;
  std::function<void()> onStart;
  std::function<void()> onClear;
  std::function<void()> onClearAll;
};

// The colour of a status strip: grey #808080 for a status without a colour of its own.
utils::Color getStatusColor(queue::JobStatus status);
// The colour of a job-type badge: #B4B4B4 for an unknown type.
utils::Color moduleColor(std::string_view type);

// A duration rounded half away from zero to whole seconds, with leading zero units left out:
// "0s", "45s", "2m5s", "1h0m7s", "-3s".
std::string formatDuration(std::chrono::nanoseconds duration);
// The status line of a card; running and completed jobs measure their times against `now`. A
// completed job's note follows its duration.
std::string getStatusText(const queue::Job& job, queue::Time now);
std::string getStatusText(const queue::Job& job);
// The time left of a running job, beside its status line: "ETA 2m10s" (as the direct
// conversion shows it), "ETA --" before the first progress report; "" for other jobs.
std::string getEtaText(const queue::JobRecord& job, queue::Time now);

// A job type as a rounded label in its badge colour.
class ModuleBadge : public QWidget {
  Q_OBJECT

 public:
  explicit ModuleBadge(const std::string& type, QWidget* parent = nullptr);

  void setType(const std::string& type);
  QString text() const { return text_; }
  QColor color() const { return color_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
};

ModuleBadge* buildModuleBadge(const std::string& type, QWidget* parent = nullptr);

// The card itself, without the drag handling.
class jobCard : public QWidget {
  Q_OBJECT

 public:
  // Shows the job with its times measured against `now`.
  jobCard(const queue::Job& job, std::shared_ptr<const QueueCallbacks> callbacks, QColor bgColor,
          queue::Time now, QWidget* parent = nullptr);

  // Shows a newer copy of the same job, touching only what changed; a change of status shows
  // and hides buttons, each staying in its own place.
  void setJob(const queue::Job& job, queue::Time now);

  const std::string& jobID() const { return id_; }
  queue::JobStatus status() const { return status_; }

  QColor stripColor() const { return stripColor_; }
  // The title and the description show what fits, elided in the middle; the tooltips hold
  // the whole texts.
  ElidedLabel* titleLabel() const { return title_; }
  ElidedLabel* descriptionLabel() const { return description_; }
  QLabel* statusLabel() const { return statusLine_; }
  // getEtaText of the job, right of the status line.
  QLabel* etaLabel() const { return eta_; }
  QProgressBar* progressBar() const { return progress_; }
  ModuleBadge* badge() const { return badge_; }
  // The buttons shown, left to right.
  std::vector<QPushButton*> buttons() const { return buttons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class ButtonSet { None, Running, Paused, Pending, Finished };
  static ButtonSet buttonSetFor(queue::JobStatus status);
  // The title row, the description and the bar with the status line, top to bottom.
  QVBoxLayout* buildColumn(const queue::Job& job);
  // Every button in its place, all hidden.
  QHBoxLayout* buildButtons();
  void showButtons(ButtonSet set);
  std::function<void()> action(JobAction QueueCallbacks::*which);
  void run(JobAction QueueCallbacks::*which) const;

  std::string id_;
  std::shared_ptr<const QueueCallbacks> callbacks_;
  QColor bgColor_;
  QColor stripColor_;

  // What the widgets show now, to skip unchanged updates.
  queue::JobStatus status_ = queue::JobStatus::Empty;
  std::string titleText_;
  std::string descriptionText_;
  std::string type_;
  int progressValue_ = -1;
  std::string statusText_;
  std::string etaText_;
  ButtonSet buttonSet_ = ButtonSet::None;

  ElidedLabel* title_;
  ModuleBadge* badge_;
  ElidedLabel* description_;
  QProgressBar* progress_;
  QLabel* statusLine_;
  QLabel* eta_;
  // The buttons in their places, left to right; each is shown only for the statuses it serves.
  QPushButton* up_;
  QPushButton* down_;
  QPushButton* pauseResume_;
  QPushButton* cancel_;
  QPushButton* remove_;
  std::vector<QPushButton*> buttons_;  // the ones shown, left to right
};

// A card wrapped in its draggable row, moving the job up with onMoveUp and down with
// onMoveDown.
draggableJobItem* buildJobItem(const queue::Job& job,
                               const std::shared_ptr<const QueueCallbacks>& callbacks,
                               utils::Color bgColor, QWidget* parent = nullptr);
draggableJobItem* buildJobItem(const queue::Job& job,
                               const std::shared_ptr<const QueueCallbacks>& callbacks,
                               utils::Color bgColor, queue::Time now, QWidget* parent);

}  // namespace reelcraft::ui
