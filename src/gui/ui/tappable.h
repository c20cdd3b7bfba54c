#pragma once

// A wrapper that makes any widget tappable: the content fills the wrapper, and a press and
// release of the left button over it runs the action. Without an action the wrapper lets
// the events pass on to its parent. Its minimum size is its content's. Given the focus (a
// caller sets a focus policy), Enter or Space runs the action as a tap does.
//
// Thread contract: GUI thread only.

#include <functional>

#include <QWidget>

#include "gui/ui/tap_gesture.h"

namespace reelcraft::ui {

class Tappable : public QWidget {
  Q_OBJECT

 public:
  // Takes ownership of `content` (not null).
  Tappable(QWidget* content, std::function<void()> onTapped, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  void setOnTapped(std::function<void()> onTapped) { onTapped_ = std::move(onTapped); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* content_;
  std::function<void()> onTapped_;
  TapGesture tap_;
};

Tappable* NewTappable(QWidget* content, std::function<void()> action, QWidget* parent = nullptr);

}  // namespace reelcraft::ui
