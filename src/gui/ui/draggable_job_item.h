#pragma once

// The row widget of the queue screen: it shows one job card and turns a vertical drag with
// the left button into a move of one place. The vertical movement is summed from press to
// release; at release, -25 pixels or more upwards calls onReorder with -1, 25 or more
// downwards with +1, anything shorter nothing. However far the drag went, the job moves one
// place at most. Presses on the card's buttons stay with the buttons.
//
// Thread contract: GUI thread only.

#include <functional>
#include <string>

#include <QWidget>

namespace reelcraft::ui {

class draggableJobItem : public QWidget {
  Q_OBJECT

 public:
  static constexpr float ReorderDistance = 25;

  using ReorderFunc = std::function<void(const std::string& id, int direction)>;

  // Takes ownership of `content`.
  draggableJobItem(std::string jobID, QWidget* content, ReorderFunc onReorder,
                   QWidget* parent = nullptr);

  const std::string& jobID() const { return jobID_; }
  QWidget* content() const { return content_; }
  // The drag distance summed so far, downwards positive; 0 when no drag is in progress.
  float accumY() const { return accumY_; }
  // A press on the row has not been released yet.
  bool dragging() const { return dragging_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void dragged(float dy);
  void dragEnd();

  std::string jobID_;
  QWidget* content_;
  ReorderFunc onReorder_;
  float accumY_ = 0;
  bool dragging_ = false;
  // The pointer's last vertical position in screen coordinates: the row itself may move
  // while the drag goes on.
  qreal lastY_ = 0;
};

draggableJobItem* newDraggableJobItem(std::string jobID, QWidget* content,
                                      draggableJobItem::ReorderFunc onReorder,
                                      QWidget* parent = nullptr);

}  // namespace reelcraft::ui
