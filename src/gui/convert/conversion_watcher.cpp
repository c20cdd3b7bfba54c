#include "gui/convert/conversion_watcher.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "gui/convert/convert_screen_state.h"
#include "gui/convert/size_estimate_label.h"
#include "gui/ui/elided_label.h"

namespace reelcraft {

conversionWatcher::conversionWatcher(convertScreenState& state, const actionBar& bar,
                                     QObject* parent)
    : QObject(parent),
      state_(state),
      bar_(bar),
      timer_(new QTimer(this)),
      lastBusy_(state.app().convertBusy()) {
  timer_->setInterval(tickMilliseconds);
  connect(timer_, &QTimer::timeout, this, &conversionWatcher::tick);
  timer_->start();
}

void conversionWatcher::tick() {
  const bool busy = state_.app().convertBusy();
  if (busy || lastBusy_) {
    const QString status = QString::fromStdString(state_.app().convertStatus());
    // Only a new text is set, so the line repaints once per progress report at most.
    if (bar_.status->fullText() != status) {
      bar_.status->setFullText(status);
    }
  }
  if (busy) {
    bar_.convertNow->setEnabled(false);
    bar_.cancel->setEnabled(true);
  } else {
    bar_.convertNow->setEnabled(state_.app().source() != nullptr);
    bar_.cancel->setEnabled(false);
  }
  if (bar_.activity->isHidden() == busy) {
    setActivity(bar_.activity, busy);
  }
  state_.app().updateStatsBar();
  // Settings change in many ways (and a snippet may have been measured); the line follows.
  updateSizeEstimate(state_);
  lastBusy_ = busy;
}

}  // namespace reelcraft
