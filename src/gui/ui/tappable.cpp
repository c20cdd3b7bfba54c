/*
 * Mouse taps and key taps end in the same stored action, and each handler checks anew whether one
 * is set, so a later setOnTapped counts from the next event on.
 */
#include "gui/ui/tappable.h"

#include <utility>

#include <QKeyEvent>
#include <QVBoxLayout>

namespace reelcraft::ui {

Tappable::Tappable(QWidget* content, std::function<void()> onTapped, QWidget* parent)
    : QWidget(parent), content_(content), onTapped_(std::move(onTapped)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content_);
}

void Tappable::mousePressEvent(QMouseEvent* event) {
  tap_.press(event, static_cast<bool>(onTapped_));
}

void Tappable::mouseReleaseEvent(QMouseEvent* event) {
  if (tap_.release(event, rect(), static_cast<bool>(onTapped_))) {
    // Nothing may touch a member after this call, since the action may have deleted this widget.
    TapGesture::Run(onTapped_);
  }
}

void Tappable::keyPressEvent(QKeyEvent* event) {
  if (onTapped_ && isTapKey(*event)) {
    TapGesture::Run(onTapped_);
    // Returning here also keeps QWidget's handler from running on a widget the action may have
    // deleted.
    return;
  }
  QWidget::keyPressEvent(event);
}

Tappable* NewTappable(QWidget* content, std::function<void()> action, QWidget* parent) {
  return new Tappable(content, std::move(action), parent);
}

}  // namespace reelcraft::ui
