/*
 * Keeps the whole text apart from the label's own text, which is recomputed from it whenever the
 * text, the width or the font changes.
 */
#include "gui/ui/elided_label.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>

namespace reelcraft::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  // A long text is elided rather than widening the screen.
  setMinimumWidth(1);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(full_);
  updateGeometry();
  elide();
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // Measured from the whole text, not the shown one; otherwise a label once shortened would never
  // ask for its width back.
  return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin(),
          QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {1, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    updateGeometry();
    elide();
  }
}

void ElidedLabel::elide() {
  const int width = contentsRect().width() - 2 * margin();
  // The width turns negative when the margins exceed the label, hence the floor of 0.
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width, 0));
  // Setting text makes a label request a new layout, so an unchanged result is not set again from
  // within a resize.
  if (shown != text()) {
    QLabel::setText(shown);
  }
}

}  // namespace reelcraft::ui
