/*
 * A timer advances a phase counter and each paint turns that phase into the block's position, so
 * between ticks the animation asks for no repaints. Showing the bar starts the timer and hiding it
 * stops it; the phase is kept, so the block resumes where it was.
 */
#include "gui/ui/activity_bar.h"

#include <QPainter>
#include <QTimer>

#include "gui/ui/palette.h"

namespace reelcraft::ui {
namespace {

// The block's share of the track, and the steps of one pass.
constexpr double BlockShare = 0.3;
constexpr int StepsPerPass = 20;

}  // namespace

ActivityBar::ActivityBar(QWidget* parent) : QProgressBar(parent), timer_(new QTimer(this)) {
  setTextVisible(false);
  timer_->setInterval(StepMilliseconds);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (endless()) {
      // Runs 0 to 39: at 100 ms a step, out and home takes 4 seconds.
      phase_ = (phase_ + 1) % (2 * StepsPerPass);
      update();
    }
  });
}

void ActivityBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = track.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(ToQColor(gridColor));
  painter.drawRoundedRect(track, radius, radius);

  QRectF fill = track;
  if (endless()) {
    // Back and forth: out for one pass, home for the next.
    const int step = phase_ < StepsPerPass ? phase_ : 2 * StepsPerPass - phase_;
    const double width = track.width() * BlockShare;
    fill.setWidth(width);
    // The block travels only the width it leaves free: on a track 100 wide it is 30 wide, and step
    // 10 puts its left edge 70 * 10 / 20 = 35 from the track's.
    fill.moveLeft(track.left() + (track.width() - width) * step / StepsPerPass);
  } else if (maximum() > minimum()) {
    fill.setWidth(track.width() * (value() - minimum()) / (maximum() - minimum()));
  } else {
    return;
  }
  painter.setBrush(palette().color(QPalette::Highlight));
  painter.drawRoundedRect(fill, radius, radius);
}

void ActivityBar::showEvent(QShowEvent* event) {
  QProgressBar::showEvent(event);
  timer_->start();
}

void ActivityBar::hideEvent(QHideEvent* event) {
  timer_->stop();
  QProgressBar::hideEvent(event);
}

}  // namespace reelcraft::ui
