#pragma once

// The one-line summary of the job queue shown at the bottom of every screen: what runs and how
// far it is, how many jobs wait, or how many have finished. Tapping it runs its action (the
// application opens the queue screen). While a conversion outside the queue runs, its status
// line follows the summary, with a "Cancel" at the right end that stops it. A short notice
// (what a drop left out) can show at its right end for a while.
//
// Thread contract: GUI thread only. The application owns the one bar and moves it between
// screens; values change only through UpdateStats and ShowRun.

#include <functional>
#include <string>
#include <string_view>

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

#include "gui/ui/tap_gesture.h"

class QProgressBar;
class QPushButton;
class QTimer;

namespace reelcraft::ui {

// "3 queued".
std::string formatCount(int count, std::string_view label);
// "37.4%".
std::string formatProgress(double progress);
// The title as the bar shows it: "Processing" for an empty one; one longer than 30 bytes is
// cut to at most 27 bytes, never inside a UTF-8 sequence, followed by "...".
std::string statsBarTitle(std::string_view jobTitle);

class ConversionStatsBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int MinHeight = 32;
  static constexpr int TextInset = 8;
  static constexpr int BarWidth = 120;
  static constexpr int BarHeight = 14;

  explicit ConversionStatsBar(std::function<void()> onTapped = {}, QWidget* parent = nullptr);

  // Stores the counts of the queue, the first running job's percentage (0..100) and title,
  // and redraws; values equal to the stored ones change and redraw nothing.
  void UpdateStats(int running, int pending, int completed, int failed, double progress,
                   const std::string& jobTitle);

  void setOnTapped(std::function<void()> onTapped) { onTapped_ = std::move(onTapped); }

  // The status line of the conversion running outside the queue, shown after the summary with
  // the "Cancel" (enabled when `cancellable`); an empty one takes both away. Unchanged values
  // redraw nothing.
  void ShowRun(const QString& status, bool cancellable);
  // Run by the "Cancel" beside the run's line.
  void setOnCancelRun(std::function<void()> onCancel) { onCancelRun_ = std::move(onCancel); }
  // The run's line showing now, or "".
  QString runStatus() const { return runStatus_; }

  // How long a notice stays.
  static constexpr int NoticeMilliseconds = 10000;
  // Shows `notice` at the right end, in place of the one showing, for NoticeMilliseconds;
  // an empty one takes the notice away at once.
  void ShowNotice(const QString& notice);
  // The notice showing now, or "".
  QString notice() const { return notice_; }

  // What the bar shows, for the application and its tests.
  QString text() const { return text_; }
  QColor textColor() const { return textColor_; }
  QProgressBar* progressBar() const { return progressBar_; }
  QPushButton* cancelRunButton() const { return cancelRun_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void refresh();
  void layoutBar();
  // The left edge of the run's line, just after the summary.
  int runLeft() const;

  int running_ = 0;
  int pending_ = 0;
  int completed_ = 0;
  int failed_ = 0;
  double progress_ = 0;
  std::string jobTitle_;
  std::function<void()> onTapped_;

  QString text_;
  QColor textColor_;
  QProgressBar* progressBar_;
  QString runStatus_;
  std::function<void()> onCancelRun_;
  QPushButton* cancelRun_;
  QString notice_;
  QTimer* noticeTimer_;
  TapGesture tap_;
};

}  // namespace reelcraft::ui
