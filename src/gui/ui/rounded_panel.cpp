/*
 * Paints its whole rectangle through DrawPanel on each repaint, using the style copied at
 * construction.
 */
#include "gui/ui/rounded_panel.h"

#include <QPainter>

namespace reelcraft::ui {

RoundedPanel::RoundedPanel(const PanelStyle& style, QWidget* parent)
    : QWidget(parent), style_(style) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawPanel(painter, rect(), style_);
}

}  // namespace reelcraft::ui
