#pragma once

// An endless progress bar that moves at a calm ten steps a second. The style's own busy
// animation repaints at the display's rate, which costs the GUI thread about 2 % of a core
// for a bar that only says "working"; this one costs a tenth of that.
//
// Thread contract: GUI thread only, like every widget.

#include <QProgressBar>

class QTimer;

namespace reelcraft::ui {

class ActivityBar : public QProgressBar {
 public:
  explicit ActivityBar(QWidget* parent = nullptr);

  static constexpr int StepMilliseconds = 100;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // An empty range (0 to 0) is the endless state; any other shows the value as a fill.
  bool endless() const { return minimum() == 0 && maximum() == 0; }

  QTimer* timer_;
  int phase_ = 0;  // the moving block's step along the track
};

}  // namespace reelcraft::ui
