/*
 * The layout works out the size from the padding and the body, the two hints raise that to the
 * minimum height, and painting fills the whole rect behind the body.
 */
#include "gui/ui/tinted_bar.h"

#include <algorithm>

#include <QPainter>
#include <QVBoxLayout>

#include "gui/ui/palette.h"
#include "gui/ui/theme.h"

namespace reelcraft::ui {

TintedBar::TintedBar(utils::Color color, QWidget* body, QWidget* parent)
    : QWidget(parent), color_(ToQColor(color)), body_(body) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Padding, Padding, Padding, Padding);
  layout->setSpacing(0);
  if (body_) {
    layout->addWidget(body_);
  }
}

QSize TintedBar::sizeHint() const {
  QSize size = QWidget::sizeHint();
  // A body 20 pixels high gives 4 + 20 + 4 = 28, raised to 48; one of 60 gives 68 and stays.
  return {std::max(size.width(), 0), std::max(size.height(), MinHeight)};
}

QSize TintedBar::minimumSizeHint() const {
  QSize size = QWidget::minimumSizeHint();
  return {std::max(size.width(), 0), std::max(size.height(), MinHeight)};
}

void TintedBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color_);
}

}  // namespace reelcraft::ui
