/*
 * Press, move and release form one drag: a press resets the sum, each move adds its step, and the
 * release adds the last step and decides on the reorder. Events that are not part of a left-button
 * drag are ignored, which lets Qt offer them to the parent widget.
 */
#include "gui/ui/draggable_job_item.h"

#include <utility>

#include <QMouseEvent>
#include <QVBoxLayout>

namespace reelcraft::ui {

draggableJobItem::draggableJobItem(std::string jobID, QWidget* content, ReorderFunc onReorder,
                                   QWidget* parent)
    : QWidget(parent),
      jobID_(std::move(jobID)),
      content_(content),
      onReorder_(std::move(onReorder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The layout makes this row the content's parent, which is how the row comes to own it.
  layout->addWidget(content_);
}

void draggableJobItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  dragging_ = true;
  accumY_ = 0;
  lastY_ = event->globalPosition().y();
  event->accept();
}

void draggableJobItem::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    event->ignore();
    return;
  }
  const qreal y = event->globalPosition().y();
  dragged(static_cast<float>(y - lastY_));
  // Moved on after each step, so that no stretch is counted twice.
  lastY_ = y;
  event->accept();
}

void draggableJobItem::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The last stretch counts even when no move event reported it.
  dragged(static_cast<float>(event->globalPosition().y() - lastY_));
  event->accept();
  dragEnd();
}

void draggableJobItem::dragged(float dy) {
  accumY_ += dy;
}

// Only the net distance counts: 40 down and then 30 up leaves 10, below the threshold of 25, so
// nothing moves. The drag state is cleared before the callback, which therefore sees an idle row,
// and no member is used after it.
void draggableJobItem::dragEnd() {
  const float distance = accumY_;
  accumY_ = 0;
  dragging_ = false;
  int direction = 0;
  if (distance <= -ReorderDistance) {
    direction = -1;
  } else if (distance >= ReorderDistance) {
    direction = +1;
  }
  if (direction != 0 && onReorder_) {
    // A copy runs: the move may update the screen that holds this row.
    const ReorderFunc run = onReorder_;
    const std::string id = jobID_;
    run(id, direction);
  }
}

draggableJobItem* newDraggableJobItem(std::string jobID, QWidget* content,
                                      draggableJobItem::ReorderFunc onReorder, QWidget* parent) {
  return new draggableJobItem(std::move(jobID), content, std::move(onReorder), parent);
}

}  // namespace reelcraft::ui
