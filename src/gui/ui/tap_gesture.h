#pragma once

// The one definition of a tap, for every widget that reacts to one: a press of the left
// button over the widget, then its release inside the widget. Mouse events the widget does not
// take are ignored, so they pass on to its parent.
//
// Thread contract: GUI thread only, one per widget.

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QRect;

namespace reelcraft::ui {

// Whether a key press taps the focused widget, as a click would: Enter, Return or Space
// without Ctrl, Alt or Meta, and not a repeat.
bool isTapKey(const QKeyEvent& event);

class TapGesture {
 public:
  // From the widget's mousePressEvent; `takesTaps`: whether the widget reacts to taps now.
  void press(QMouseEvent* event, bool takesTaps);
  // From the widget's mouseReleaseEvent: true when this release completes a tap inside `area`
  // (the widget's rect()).
  bool release(QMouseEvent* event, const QRect& area, bool takesTaps);

  // Runs a tap action through a copy: the action may replace the screen the widget is on,
  // and the widget (with the action it holds) with it.
  static void Run(const std::function<void()>& action);

 private:
  bool pressed_ = false;
};

}  // namespace reelcraft::ui
