#pragma once

// Keeps the convert screen's action bar in step with the direct conversion: every 200 ms, on
// the GUI thread, it reads whether a conversion is busy and its status, and updates the status
// line (while a conversion runs and once more when it has ended), the buttons, the activity
// indicator and the queue status bar. It lives as long as its screen and never stops on its
// own, so a second conversion started from the same screen is followed like the first.
//
// Thread contract: GUI thread only. The busy flag and status it reads are safe to read from
// any thread; reading them here needs no task of its own.

#include <QObject>

#include "gui/convert/action_bar.h"

class QTimer;

namespace reelcraft {

class convertScreenState;

class conversionWatcher : public QObject {
 public:
  // Starts ticking at once; `parent` is the screen, whose death stops the watcher.
  conversionWatcher(convertScreenState& state, const actionBar& bar, QObject* parent);

  static constexpr int tickMilliseconds = 200;

  // One look at the conversion; the timer calls it.
  void tick();

 private:
  convertScreenState& state_;
  actionBar bar_;
  QTimer* timer_;
  bool lastBusy_;
};

}  // namespace reelcraft
