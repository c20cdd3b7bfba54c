#include "gui/ui/tappable.h"

#include <utility>

#include <QMouseEvent>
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
  if (!onTapped_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  event->accept();
}

void Tappable::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasPressed = std::exchange(pressed_, false);
  if (!onTapped_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (wasPressed && rect().contains(event->position().toPoint())) {
    // A copy runs: the action may replace this widget's screen.
    const std::function<void()> run = onTapped_;
    run();
  }
}

Tappable* NewTappable(QWidget* content, std::function<void()> action, QWidget* parent) {
  return new Tappable(content, std::move(action), parent);
}

}  // namespace reelcraft::ui
